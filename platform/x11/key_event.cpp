/*
 * Turns a key press's keycode and state into the window layer's input event, with the virtual key
 * and the modifiers taken from the same state.
 */
#include "platform/x11/key_event.h"

namespace plat::x11 {

uint8_t modifiers_of(unsigned state, unsigned alt_mask) {
  uint8_t m = MOD_KNOWN;
  if (state & ShiftMask) m |= MOD_SHIFT;
  if (state & ControlMask) m |= MOD_CTRL;
  if (alt_mask && (state & alt_mask)) m |= MOD_ALT;
  return m;
}

InputEvent key_event(const Keymap &keymap, unsigned keycode, unsigned state, Time time) {
  InputEvent e{};
  e.kind = InputEvent::KeyDown;
  e.vk = keymap.vk(keycode, state);
  const ScanCode scan = scan_of_keycode(keycode);
  e.scan = scan.code;
  e.extended = scan.extended;
  e.native = static_cast<uint16_t>(keycode);
  // Server timestamps are 32 bits wide, so narrowing Xlib's unsigned long loses nothing.
  e.time = static_cast<uint32_t>(time);
  e.device_time = true;
  e.modifiers = modifiers_of(state, keymap.alt_mask());
  return e;
}

}  // namespace plat::x11
