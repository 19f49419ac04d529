#include "platform/x11/keystate.h"

#include "platform/vk.h"

namespace plat::x11 {

unsigned KeyState::mask() {
  if (!pointer_known_) {
    if (settle_) settle_();
    Window root, child;
    int rx, ry, wx, wy;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask_);
    pointer_known_ = true;
  }
  return mask_;
}

bool KeyState::key_down(unsigned keycode) {
  if (!keys_known_) {
    if (settle_) settle_();
    XQueryKeymap(display_, keys_);
    keys_known_ = true;
  }
  return keycode < 256 && (keys_[keycode / 8] & (1 << (keycode % 8))) != 0;
}

std::bitset<256> KeyState::keys_down() {
  std::bitset<256> down;
  for (unsigned kc = 0; kc < 256; ++kc)
    if (key_down(kc)) down[kc] = true;
  return down;
}

void KeyState::played_key(unsigned keycode, bool down) {
  if (!tracking_ || keycode >= 256) {
    invalidate();
    return;
  }
  const auto bit = static_cast<char>(1 << (keycode % 8));
  if (down)
    keys_[keycode / 8] = static_cast<char>(keys_[keycode / 8] | bit);
  else
    keys_[keycode / 8] = static_cast<char>(keys_[keycode / 8] & ~bit);
  // The modifiers are the server's to combine (a lock toggles, two keys may make one modifier).
  if (keymap_.is_modifier(keycode)) pointer_known_ = false;
}

int16_t KeyState::key_state(uint16_t vk) {
  constexpr auto kDown = static_cast<int16_t>(0x8000);
  // One query of the pointer answers for the six keys the engine compares.
  unsigned bit = 0;
  switch (vk) {
    case VK_SHIFT:
      bit = ShiftMask;
      break;
    case VK_CONTROL:
      bit = ControlMask;
      break;
    case VK_MENU:
      bit = keymap_.alt_mask();
      break;
    case VK_LBUTTON:
      bit = Button1Mask;
      break;
    case VK_MBUTTON:
      bit = Button2Mask;
      break;
    case VK_RBUTTON:
      bit = Button3Mask;
      break;
    default:
      break;
  }
  if (bit) return (mask() & bit) ? kDown : int16_t{0};
  int16_t v = 0;
  for (unsigned kc = 8; kc < 256; ++kc)
    if (keymap_.vk(kc, 0) == vk || keymap_.vk(kc, keymap_.numlock_mask()) == vk) {
      if (key_down(kc)) v = kDown;
      break;
    }
  if (vk == VK_CAPITAL && (mask() & LockMask)) v = static_cast<int16_t>(v | 1);
  if (vk == VK_NUMLOCK && keymap_.numlock_mask() && (mask() & keymap_.numlock_mask()))
    v = static_cast<int16_t>(v | 1);
  return v;
}

int16_t KeyState::async_key_state(uint16_t vk) {
  Person &p = person_[vk & 0xFF];
  int16_t v = p.down ? static_cast<int16_t>(0x8000) : int16_t{0};
  if (p.pressed_since) v = static_cast<int16_t>(v | 1);
  p.pressed_since = false;
  return v;
}

void KeyState::person_vk(uint16_t vk, bool down) {
  if (vk == 0) return;
  Person &p = person_[vk & 0xFF];
  if (down && !p.down) p.pressed_since = true;
  p.down = down;
}

void KeyState::person_key(unsigned keycode, bool down) {
  person_vk(keymap_.vk(keycode, 0), down);
}

void KeyState::person_button(unsigned button, bool down) {
  const uint16_t vk = button == 1   ? VK_LBUTTON
                      : button == 2 ? VK_MBUTTON
                      : button == 3 ? VK_RBUTTON
                                    : 0;
  person_vk(vk, down);
}

}  // namespace plat::x11
