// One input event as a device reports it: the unit that devices queue, the journal hooks see and
// the window layer turns into messages.
#pragma once

#include <cstdint>

namespace plat {

// Modifier keys held when a device event happened, as a device that knows them reports them.
enum : uint8_t { MOD_SHIFT = 0x01, MOD_CTRL = 0x02, MOD_ALT = 0x04, MOD_KNOWN = 0x80 };

// Modifier keys travel as key events of their own. A turn of the mouse wheel is a MouseMove with
// wheel set: notches, positive away from the user.
struct InputEvent {
  enum Kind : uint8_t { KeyDown, KeyUp, Char, MouseDown, MouseUp, MouseMove } kind;
  uint16_t vk = 0;  // KeyDown/KeyUp: the virtual key; Mouse*: VK_LBUTTON, VK_RBUTTON, VK_MBUTTON
  uint16_t ch = 0;  // Char: a character with no key of its own (it becomes WM_CHAR as it is)
  int16_t x = 0, y = 0;   // Mouse*: screen position (a cell; a pixel on a real display)
  uint32_t time = 0;      // GetCurrentTime when the device reported it
  uint8_t scan = 0;       // Key*: the device's scan code; 0: the US keyboard's code of vk
  bool extended = false;  // Key*: the scan code has the E0 prefix (right Ctrl, the arrow keys ...)
  uint16_t native = 0;    // the device's own code of the key or button (an X keycode), 0: none
  bool device_time = false;  // time is the device's own stamp and is kept as it is
  uint8_t modifiers = 0;     // MOD_KNOWN set: the MOD_ keys held just before the event
  int8_t wheel = 0;          // MouseMove: notches the wheel turned at x, y (0: a plain move)
  // On a real display, an event that the display gave one of the layer's own windows: it goes to
  // that window only; the hooks hear of the person's input through the display's device stream.
  bool own_window = false;
};

// A key or mouse event as a device reports it.
inline InputEvent device_event(InputEvent::Kind kind, uint16_t vk, int x = 0, int y = 0) {
  InputEvent e{};
  e.kind = kind;
  e.vk = vk;
  e.x = static_cast<int16_t>(x);
  e.y = static_cast<int16_t>(y);
  return e;
}

}  // namespace plat
