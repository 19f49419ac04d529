#include "platform/x11/keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/vk.h"

namespace plat::x11 {
namespace {

// Virtual keys that platform/vk.h leaves out, with Windows' values.
enum : uint16_t {
  kVkLWin = 0x5B,
  kVkRWin = 0x5C,
  kVkApps = 0x5D,
  kVkF13 = 0x7C,
  kVkOem1 = 0xBA,  // ;
  kVkOemPlus = 0xBB,
  kVkOemComma = 0xBC,
  kVkOemMinus = 0xBD,
  kVkOemPeriod = 0xBE,
  kVkOem2 = 0xBF,  // /
  kVkOem3 = 0xC0,  // `
  kVkOem4 = 0xDB,  // [
  kVkOem5 = 0xDC,  // backslash
  kVkOem6 = 0xDD,  // ]
  kVkOem7 = 0xDE,  // '
  kVkOem102 = 0xE2,
};

// ---- Scan codes ----

// Below this the Linux key number is the set-1 make code itself.
constexpr unsigned kLastPlainEvdev = 88;
constexpr unsigned kEvdevOffset = 8;

struct EvdevScan {
  unsigned evdev;
  ScanCode scan;
};
constexpr EvdevScan kEvdevScans[] = {
    {96, {0x1C, true}},    // keypad Enter
    {97, {0x1D, true}},    // right Ctrl
    {98, {0x35, true}},    // keypad /
    {99, {0x37, true}},    // Print Screen
    {100, {0x38, true}},   // right Alt
    {102, {0x47, true}},   // Home
    {103, {0x48, true}},   // Up
    {104, {0x49, true}},   // Page Up
    {105, {0x4B, true}},   // Left
    {106, {0x4D, true}},   // Right
    {107, {0x4F, true}},   // End
    {108, {0x50, true}},   // Down
    {109, {0x51, true}},   // Page Down
    {110, {0x52, true}},   // Insert
    {111, {0x53, true}},   // Delete
    {119, {0x45, true}},   // Pause
    {125, {0x5B, true}},   // left Windows key
    {126, {0x5C, true}},   // right Windows key
    {127, {0x5D, true}},   // Menu
    {183, {0x64, false}},  // F13..F23 follow on
    {184, {0x65, false}}, {185, {0x66, false}}, {186, {0x67, false}}, {187, {0x68, false}},
    {188, {0x69, false}}, {189, {0x6A, false}}, {190, {0x6B, false}}, {191, {0x6C, false}},
    {192, {0x6D, false}}, {193, {0x6E, false}}, {194, {0x76, false}},  // F24 sits apart from the
                                                                       // others
};

// ---- Keysyms ----

struct KeysymVk {
  unsigned long keysym;
  uint16_t vk;
};

// Where several keysyms give one virtual key, the earlier one is on the key made for it: a player
// pressing VK_MENU wants Alt_L, not AltGr, and VK_LEFT wants Left, not the keypad's 4.
constexpr KeysymVk kNamedKeysyms[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_Clear, VK_CLEAR},
    {XK_Return, VK_RETURN},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU},
    {XK_Pause, VK_PAUSE},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_End, VK_END},
    {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_Select, VK_SELECT},
    {XK_Execute, VK_EXECUTE},
    {XK_Print, VK_SNAPSHOT},
    {XK_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE},
    {XK_Help, VK_HELP},
    {XK_Cancel, VK_CANCEL},
    {XK_Super_L, kVkLWin},
    {XK_Super_R, kVkRWin},
    {XK_Menu, kVkApps},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_semicolon, kVkOem1},
    {XK_equal, kVkOemPlus},
    {XK_comma, kVkOemComma},
    {XK_minus, kVkOemMinus},
    {XK_period, kVkOemPeriod},
    {XK_slash, kVkOem2},
    {XK_grave, kVkOem3},
    {XK_bracketleft, kVkOem4},
    {XK_backslash, kVkOem5},
    {XK_bracketright, kVkOem6},
    {XK_apostrophe, kVkOem7},
    {XK_less, kVkOem102},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Separator, VK_SEPARATOR},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    // The keypad without Num Lock, after the keys these stand in for.
    {XK_KP_Enter, VK_RETURN},
    {XK_KP_Home, VK_HOME},
    {XK_KP_Up, VK_UP},
    {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Left, VK_LEFT},
    {XK_KP_Begin, VK_CLEAR},
    {XK_KP_Right, VK_RIGHT},
    {XK_KP_End, VK_END},
    {XK_KP_Down, VK_DOWN},
    {XK_KP_Next, VK_NEXT},
    {XK_KP_Insert, VK_INSERT},
    {XK_KP_Delete, VK_DELETE},
};

constexpr size_t kRangeEntries = 26 * 2 + 10 + 24 + 10;

// Ranges first (they never compete for a virtual key), then the named keysyms in their order; a
// keysym's index here is its rank when choosing the key to play for a virtual key.
constexpr auto kKeysyms = [] {
  std::array<KeysymVk, kRangeEntries + std::size(kNamedKeysyms)> table{};
  size_t n = 0;
  for (unsigned i = 0; i < 26; ++i) {
    table[n++] = {XK_a + i, static_cast<uint16_t>('A' + i)};
    table[n++] = {XK_A + i, static_cast<uint16_t>('A' + i)};
  }
  for (unsigned i = 0; i < 10; ++i) table[n++] = {XK_0 + i, static_cast<uint16_t>('0' + i)};
  for (unsigned i = 0; i < 24; ++i) table[n++] = {XK_F1 + i, static_cast<uint16_t>(VK_F1 + i)};
  for (unsigned i = 0; i < 10; ++i)
    table[n++] = {XK_KP_0 + i, static_cast<uint16_t>(VK_NUMPAD0 + i)};
  for (const KeysymVk &e : kNamedKeysyms) table[n++] = e;
  if (n != table.size()) throw "kRangeEntries does not match the ranges";  // fails the build
  return table;
}();

// Index into kKeysyms, or kKeysyms.size() when the keysym has no virtual key.
size_t keysym_index(unsigned long keysym) {
  if (keysym == NoSymbol) return kKeysyms.size();
  auto it = std::find_if(kKeysyms.begin(), kKeysyms.end(),
                         [keysym](const KeysymVk &e) { return e.keysym == keysym; });
  return static_cast<size_t>(it - kKeysyms.begin());
}

// The layout may leave F13 and up to launcher symbols (XF86Tools on <FK13>); the key's name still
// says what it is.
uint16_t vk_of_key_name(const char (&name)[XkbKeyNameLength]) {
  if (name[0] != 'F' || name[1] != 'K') return 0;
  if (name[2] < '0' || name[2] > '9' || name[3] < '0' || name[3] > '9') return 0;
  const int n = (name[2] - '0') * 10 + (name[3] - '0');
  if (n < 13 || n > 24) return 0;
  return static_cast<uint16_t>(kVkF13 + (n - 13));
}

// What load() reads from the server, per keycode.
struct ServerKey {
  unsigned long level[2] = {NoSymbol, NoSymbol};  // group 1, levels 1 and 2
  uint16_t named_vk = 0;
};
using ServerKeys = std::array<ServerKey, 256>;

// Reads through XKB into a description of our own: Xlib's cached copy, which XkbKeycodeToKeysym
// consults, is only brought up to date as the client reads the notify events.
bool read_xkb(Display *display, ServerKeys &keys) {
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  if (!xkb) return false;
  const bool named =
      XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys;
  for (unsigned kc = xkb->min_key_code; kc <= xkb->max_key_code && kc < keys.size(); ++kc) {
    ServerKey &key = keys[kc];
    const auto code = static_cast<KeyCode>(kc);
    if (XkbKeyNumGroups(xkb, code) > 0) {
      const int width = XkbKeyGroupWidth(xkb, code, 0);
      for (int level = 0; level < 2 && level < width; ++level)
        key.level[level] = XkbKeySymEntry(xkb, code, level, 0);
    }
    if (named) key.named_vk = vk_of_key_name(xkb->names->keys[kc].name);
  }
  XkbFreeKeyboard(xkb, 0, True);
  return true;
}

// Without XKB (a server without it, or Xlib told to leave it alone by XKB_DISABLE) the core mapping
// has the same first two levels of group 1.
void read_core(Display *display, ServerKeys &keys) {
  int min_kc = 0, max_kc = 0;
  XDisplayKeycodes(display, &min_kc, &max_kc);
  if (min_kc <= 0 || max_kc < min_kc) return;
  int per_key = 0;
  KeySym *syms =
      XGetKeyboardMapping(display, static_cast<KeyCode>(min_kc), max_kc - min_kc + 1, &per_key);
  if (!syms) return;
  for (int kc = min_kc; kc <= max_kc && kc < static_cast<int>(keys.size()); ++kc)
    for (int level = 0; level < 2 && level < per_key; ++level)
      keys[static_cast<size_t>(kc)].level[level] = syms[(kc - min_kc) * per_key + level];
  XFree(syms);
}

// The modifier bit holding a key with this keysym on its first level, else on its second.
unsigned modifier_mask(const XModifierKeymap *map, const ServerKeys &keys, unsigned long keysym) {
  for (int level = 0; level < 2; ++level)
    for (int mod = 0; mod < 8; ++mod)
      for (int i = 0; i < map->max_keypermod; ++i) {
        const KeyCode kc = map->modifiermap[mod * map->max_keypermod + i];
        if (kc != 0 && keys[kc].level[level] == keysym) return 1u << mod;
      }
  return 0;
}

}  // namespace

ScanCode scan_of_keycode(unsigned keycode) {
  if (keycode <= kEvdevOffset) return {};
  const unsigned evdev = keycode - kEvdevOffset;
  if (evdev <= kLastPlainEvdev) return {static_cast<uint8_t>(evdev), false};
  for (const EvdevScan &e : kEvdevScans)
    if (e.evdev == evdev) return e.scan;
  return {};
}

unsigned keycode_of_scan(ScanCode scan) {
  if (scan.code == 0) return 0;
  if (!scan.extended && scan.code <= kLastPlainEvdev) return scan.code + kEvdevOffset;
  for (const EvdevScan &e : kEvdevScans)
    if (e.scan == scan) return e.evdev + kEvdevOffset;
  return 0;
}

uint16_t vk_of_keysym(unsigned long keysym) {
  const size_t i = keysym_index(keysym);
  return i < kKeysyms.size() ? kKeysyms[i].vk : 0;
}

void Keymap::load(Display *display) {
  ServerKeys server{};
  if (!read_xkb(display, server)) read_core(display, server);

  *this = Keymap{};
  // Rank of the key chosen so far for each virtual key, lower is better: the key's name, then its
  // first level by keysym rank, then the keypad's Num Lock level. Ties go to the lower keycode.
  constexpr size_t kNoRank = SIZE_MAX;
  std::array<size_t, 256> best{};
  best.fill(kNoRank);
  auto offer = [&](uint16_t vk, unsigned kc, size_t rank) {
    if (vk == 0 || vk >= best.size() || rank >= best[vk]) return;
    best[vk] = rank;
    keycode_of_vk_[vk] = static_cast<uint8_t>(kc);
  };

  for (unsigned kc = 0; kc < server.size(); ++kc) {
    const ServerKey &s = server[kc];
    Key &key = keys_[kc];
    if (s.named_vk != 0) {
      key.vk = s.named_vk;
      offer(key.vk, kc, 0);
    } else {
      const size_t i = keysym_index(s.level[0]);
      if (i < kKeysyms.size()) {
        key.vk = kKeysyms[i].vk;
        offer(key.vk, kc, 1 + i);
      }
    }
    // As the core protocol has it: Num Lock selects the second level when that is a keypad keysym.
    if (IsKeypadKey(s.level[1])) {
      const size_t i = keysym_index(s.level[1]);
      if (i < kKeysyms.size()) {
        key.numlock_vk = kKeysyms[i].vk;
        offer(key.numlock_vk, kc, 1 + kKeysyms.size() + i);
      }
    }
  }

  if (XModifierKeymap *map = XGetModifierMapping(display)) {
    numlock_mask_ = modifier_mask(map, server, XK_Num_Lock);
    alt_mask_ = modifier_mask(map, server, XK_Alt_L);
    for (int mod = 0; mod < 8; ++mod)
      for (int i = 0; i < map->max_keypermod; ++i)
        if (const KeyCode kc = map->modifiermap[mod * map->max_keypermod + i])
          modifiers_of_key_[kc] = static_cast<uint8_t>(modifiers_of_key_[kc] | (1u << mod));
    XFreeModifiermap(map);
  }
}

uint16_t Keymap::vk(unsigned keycode, unsigned state) const {
  if (keycode >= keys_.size()) return 0;
  const Key &key = keys_[keycode];
  const bool numlock = (state & numlock_mask_) != 0 && (state & ShiftMask) == 0;
  return numlock && key.numlock_vk != 0 ? key.numlock_vk : key.vk;
}

bool Keymap::makes(unsigned keycode, uint16_t vk) const {
  if (keycode >= keys_.size() || vk == 0) return false;
  return keys_[keycode].vk == vk || keys_[keycode].numlock_vk == vk;
}

unsigned Keymap::keycode_of_vk(uint16_t vk) const {
  return vk < keycode_of_vk_.size() ? keycode_of_vk_[vk] : 0;
}

unsigned Keymap::keycode_for(uint16_t vk, ScanCode scan) const {
  const unsigned kc = keycode_of_scan(scan);
  return makes(kc, vk) ? kc : keycode_of_vk(vk);
}

}  // namespace plat::x11
