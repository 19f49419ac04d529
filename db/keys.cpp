// The KEY and KEYSTATE records: building, testing and comparing them.
//
// These run inside the keyboard hook for every keystroke: they keep no state, take no lock and call
// nothing but GetKeyState.
#include <morix/morixdb.h>

#include "platform/keystate.h"
#include "platform/messages.h"
#include "platform/vk.h"

namespace {

constexpr uint16_t kStateBits =
    KEY_LBUTTON | KEY_MBUTTON | KEY_RBUTTON | KEY_SHIFT | KEY_CTRL | KEY_ALT;

bool is_state_key(uint16_t vk) {
  return vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_SHIFT ||
         vk == VK_CONTROL || vk == VK_MENU;
}

// The common tail of the converters.
void build(KEY *key, uint16_t vk, KEYSTATE state, bool down) {
  if (key == nullptr) return;
  key->vk = vk;
  key->flags = uint16_t(state & kStateBits);
  if (down) key->flags |= KEY_DOWN;
  if (is_state_key(vk)) key->flags |= KEY_STATE_KEY;
}

bool key_down(uint16_t vk) {
  return GetKeyState(vk) < 0;
}

}  // namespace

extern "C" {

MORIX_API void KEY_NUL(KEY *key) {
  if (key == nullptr) return;
  key->vk = 0;
  key->flags = 0;
}

MORIX_API int16_t IS_KEY(KEY key) {
  return key.vk != 0 ? 1 : 0;
}

MORIX_API int16_t IS_ZAP_KEY(KEY key) {
  return key.vk == VK_BACK && (key.flags & KEY_CTRL) && !(key.flags & (KEY_SHIFT | KEY_ALT)) ? 1
                                                                                             : 0;
}

MORIX_API int16_t KEY_CMP(KEY a, KEY b) {
  if (a.vk != b.vk) return int16_t(uint16_t(a.vk - b.vk));
  // Pressed after released, then Shift, Ctrl, Alt, then the buttons left, middle, right.
  static constexpr int kOrder[] = {6, 3, 4, 5, 0, 1, 2};
  for (int bit : kOrder) {
    const int x = (a.flags >> bit) & 1;
    const int y = (b.flags >> bit) & 1;
    if (x != y) return int16_t(x - y);
  }
  return 0;
}

MORIX_API uint16_t VK_TO_CH(uint16_t vk) {
  return vk >= 0x30 && vk <= 0x5A ? vk : 0;
}

MORIX_API void VK_TO_KEY(uint16_t vk, KEY *key) {
  build(key, vk, 0, true);
}

MORIX_API void HKMSG_TO_KEY(uint16_t vk, uint32_t hook_data, KEYSTATE state, KEY *key) {
  build(key, vk, state, (hook_data & 0x80000000u) == 0);
}

MORIX_API void VKMSG_TO_KEY(uint16_t message, uint16_t vk, uint32_t param, KEYSTATE state,
                            KEY *key) {
  (void)param;
  uint16_t code = 0;
  bool down = false;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      code = vk;
      down = true;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      code = vk;
      break;
    case WM_LBUTTONDOWN:
      code = VK_LBUTTON;
      down = true;
      break;
    case WM_LBUTTONUP:
      code = VK_LBUTTON;
      break;
    case WM_RBUTTONDOWN:
      code = VK_RBUTTON;
      down = true;
      break;
    case WM_RBUTTONUP:
      code = VK_RBUTTON;
      break;
    case WM_MBUTTONDOWN:
      code = VK_MBUTTON;
      down = true;
      break;
    case WM_MBUTTONUP:
      code = VK_MBUTTON;
      break;
    default:
      break;
  }
  build(key, code, state, down);
}

MORIX_API void JRNL_TO_KEY(EVENTMSG event, KEYSTATE state, KEY *key) {
  VKMSG_TO_KEY(event.message, uint16_t(event.paramL & 0xFF), 0, state, key);
}

MORIX_API void KEYSTATE_NUL(KEYSTATE *state) {
  if (state != nullptr) *state = 0;
}

MORIX_API int16_t KEYSTATE_CMP(KEYSTATE a, KEYSTATE b) {
  return int16_t(uint16_t(a - b));
}

MORIX_API void KEYSTATE_SYNC(KEYSTATE *state) {
  if (state == nullptr) return;
  KEYSTATE s = 0;
  if (key_down(VK_LBUTTON)) s |= KEY_LBUTTON;
  if (key_down(VK_MBUTTON)) s |= KEY_MBUTTON;
  if (key_down(VK_RBUTTON)) s |= KEY_RBUTTON;
  if (key_down(VK_SHIFT)) s |= KEY_SHIFT;
  if (key_down(VK_CONTROL)) s |= KEY_CTRL;
  if (key_down(VK_MENU)) s |= KEY_ALT;
  *state = s;
}

MORIX_API int16_t KEYSTATE_QUIET(void) {
  static constexpr uint16_t kKeys[] = {VK_SHIFT,   VK_CONTROL, VK_MENU,
                                       VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};
  for (uint16_t vk : kKeys)
    if (key_down(vk)) return 0;
  return 1;
}

}  // extern "C"
