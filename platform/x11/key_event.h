// A key or button event of the display as the window layer's input event.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "platform/input/event.h"
#include "platform/x11/keymap.h"

namespace plat::x11 {

// The MOD_ keys that an event state holds.
uint8_t modifiers_of(unsigned state, unsigned alt_mask);
// A key press of the keycode in the event state (a KeyDown; the caller makes a release KeyUp): its
// virtual key on the layout, its scan code, the device's time and the modifiers held.
InputEvent key_event(const Keymap &keymap, unsigned keycode, unsigned state, Time time);

}  // namespace plat::x11
