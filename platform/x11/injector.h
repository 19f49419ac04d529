// Playing events into the server with XTEST, and keeping the person's own input out of a playback:
// while a macro plays, the person's devices are grabbed (Escape on them still reaches the backend),
// autorepeat is off so that a key the macro holds gives what the recording had, and everything the
// player holds is released when it stops.
#pragma once

#include <X11/Xlib.h>

#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/input/route.h"
#include "platform/x11/devices.h"
#include "platform/x11/guardian.h"
#include "platform/x11/keymap.h"
#include "platform/x11/keystate.h"

namespace plat::x11 {

class Injector {
 public:
  Injector(Display *display, const Keymap &keymap, const Devices &devices, Guardian &guardian,
           KeyState &keys)
      : display_(display), keymap_(keymap), devices_(devices), guardian_(guardian), keys_(keys) {}

  void play(const input::EventRecord &event);

  // A playback starts: grabs the person's devices and turns autorepeat off.
  void begin();
  // A playback has stopped: releases what it holds and turns autorepeat on again. The person's
  // devices stay grabbed while the person holds Escape, so that neither its repeats nor its release
  // reach an application; release_devices() lets them go.
  void end();
  bool devices_grabbed() const { return !grabbed_.empty(); }
  void release_devices();
  // Devices that appeared during a playback are grabbed as well.
  void grab_new_devices();

  // Played keys that no key of this keyboard makes, since the start.
  unsigned missing() const { return missing_; }

 private:
  void key(unsigned keycode, bool down);
  void button(unsigned button, bool down, int x, int y);
  void move(int x, int y);
  void grab(int deviceid);
  bool repeat_enabled(unsigned device);
  void set_repeat(unsigned device, bool on);

  Display *display_;
  const Keymap &keymap_;
  const Devices &devices_;
  Guardian &guardian_;
  KeyState &keys_;
  std::bitset<256> held_keys_;
  std::bitset<8> held_buttons_;
  bool pointer_known_ = false;
  int pointer_x_ = 0, pointer_y_ = 0;
  std::vector<int> grabbed_;
  std::vector<unsigned> repeat_restore_;
  unsigned missing_ = 0;
};

}  // namespace plat::x11
