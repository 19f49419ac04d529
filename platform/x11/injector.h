// Playing events into the server with XTEST, and keeping the person's own input out of a playback:
// while a macro plays, the person's devices are grabbed (Escape on them still reaches the backend),
// autorepeat is off so that a key the macro holds gives what the recording had, and everything the
// player holds is released when it stops.
//
// The server's key state follows the person across a playback. A key the person holds when the
// playback starts (the macro key, the Return that answered a question) would stay down in the
// server while the grab takes its release, and repeat there: it is released at once. A modifier the
// person holds stays theirs: when the player's corrections have let it go, it is pressed again
// after the playback, and let go when the person lets go of it.
#pragma once

#include <X11/Xlib.h>

#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/input/route.h"
#include "platform/x11/devices.h"
#include "platform/x11/guardian.h"
#include "platform/x11/hotkey_gate.h"
#include "platform/x11/keymap.h"
#include "platform/x11/keystate.h"

namespace plat::x11 {

// A playback's first events go over the hotkey gate's connection: a macro key's swallowed press
// ends its grab there, and the server takes one client's requests in order, so the macro's first
// key comes after the end of the grab without waiting for the server to confirm it. Once they are
// out, settle() waits for the server to have taken them and the rest goes over the main
// connection, with the device grabs, the keyboard controls and the queries.
class Injector {
 public:
  Injector(Display *display, HotkeyGate &gate, const Keymap &keymap, const Devices &devices,
           Guardian &guardian, KeyState &keys)
      : display_(display),
        inject_(display),
        gate_(gate),
        keymap_(keymap),
        devices_(devices),
        guardian_(guardian),
        keys_(keys) {}

  // Queues the event; send() sends what is queued, so that events due together go out together.
  void play(const input::EventRecord &event);
  // Sends what is queued (nothing when nothing is).
  void send();
  // What is played next goes over the hotkey gate's connection, until settle().
  void play_on_gate();
  // Sends what is queued; when it went over the gate's connection, waits until the server has
  // taken it, and goes back to the main connection, so that a query there sees it.
  void settle();

  // Whether the master keyboard repeats keys: read at the start, then told by the server's notices
  // (the master takes over the controls of the device it follows, and the person may change them).
  void load_repeat();
  void master_repeats(bool on) { master_repeats_ = on; }
  // A playback starts: turns the XTEST keyboard's autorepeat off before its first key (a key that
  // is down when it goes off repeats all the same).
  void begin_input();
  // Its first events are out: grabs the person's devices, turns the master's autorepeat off and
  // lets go of the keys the person held.
  void begin();
  // A playback has stopped: releases what it holds and turns autorepeat on again. The person's
  // devices stay grabbed while the person holds Escape, so that neither its repeats nor its release
  // reach an application; release_devices() lets them go.
  void end();
  bool devices_grabbed() const { return !grabbed_.empty(); }
  void release_devices();
  // Devices that appeared during a playback are grabbed as well.
  void grab_new_devices();
  // A key of the person's devices went down or up (whether or not they are grabbed).
  void person_key(unsigned keycode, bool down);
  // Whether modifiers pressed again for the person are still down: their release must be watched.
  bool restoring() const { return restored_.any(); }

 private:
  // Queue an event; send() flushes them. The guardian knows a key or button is down before its
  // press is queued, and hears of its release only once the release has been sent.
  void key(unsigned keycode, bool down);
  void button(unsigned button, bool down, int x, int y);
  void move(int x, int y);
  // The keys the person's devices hold, as the server has them on those devices.
  std::bitset<256> person_keys();
  void grab(int deviceid);
  bool repeat_enabled(unsigned device);
  void set_repeat(unsigned device, bool on);

  Display *display_;
  Display *inject_;
  HotkeyGate &gate_;
  const Keymap &keymap_;
  const Devices &devices_;
  Guardian &guardian_;
  KeyState &keys_;
  std::bitset<256> held_keys_;
  std::bitset<8> held_buttons_;
  std::bitset<256> restored_;  // modifiers pressed again for the person after a playback
  std::vector<unsigned> released_keys_, released_buttons_;  // queued, not yet sent
  bool queued_ = false;                                     // events wait to be sent
  bool pointer_known_ = false;
  int pointer_x_ = 0, pointer_y_ = 0;
  std::vector<int> grabbed_;
  std::vector<unsigned> repeat_restore_;
  bool master_repeats_ = false;
  bool repeat_master_ = false;  // the master repeated keys when the playback started
};

}  // namespace plat::x11
