// The X11 desktop: the window layer's backend for a real X display. Device input of every program
// enters the system queue, hotkeys are grabbed before applications see them, played events go to
// the server, and the focus, the windows' programs, the key state and the clipboard are the
// display's. The hooks engine runs on it unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat::x11 {

// False when the platform was built without the X11 backend, or its module (platform/x11/module.h)
// cannot be loaded; the first call loads it.
bool available();

// Starts the backend on the display (empty: $DISPLAY), replacing the window layer's backend; the
// clock becomes the real one. False with *error naming the display or the extension it lacks.
bool start(const std::string &display, std::string *error);
// Starts only the window layer's windows on the display (empty: $DISPLAY), for a program that
// records and plays nothing: no hotkeys, no input of other programs. False with *error naming the
// display, or saying that no font could be opened.
bool start_windows(const std::string &display, std::string *error);
// Releases everything the backend holds on the display and goes back to the headless backend.
void stop();

// A key combination to grab: a virtual key with Shift, Ctrl and Alt.
struct Hotkey {
  uint16_t vk = 0;
  bool shift = false, ctrl = false, alt = false;
};
// Grabs exactly these keys (each key that makes the virtual key, with CapsLock and NumLock in any
// state) and lets go of all others. Returns the positions in keys of combinations that another
// program holds, or that no key of the keyboard makes; nothing when the grabs could not be made in
// time (the caller tries again later).
std::optional<std::vector<size_t>> grab_hotkeys(const std::vector<Hotkey> &keys);
// While on, grabbed keys go on to the applications at once, undecided: the program is waiting for
// the person elsewhere (a question on the terminal) and cannot decide them.
void pass_keys(bool on);
// Called from the message loop whenever the keyboard mapping changed, so the hotkeys can be grabbed
// again.
void on_keymap_change(std::function<void()> callback);

// Calls on_ready from the message loop whenever fd is readable (a signalfd, a timerfd).
void watch_fd(int fd, std::function<void()> on_ready);
void unwatch_fd(int fd);

// Takes in the device input that has happened so far (what RECORD still holds too), so that the
// next messages retrieved bring the journal hooks everything up to now.
void catch_up();

// Gives the person's devices back before the program waits for the person elsewhere (a question on
// the terminal): an Escape that interrupted a playback is waited for, up to a few seconds, so that
// its release reaches no application.
void release_devices();

// What a recording could not store, counted since the last call.
struct LeftOut {
  unsigned keys_without_vk = 0;  // keys whose symbols have no virtual key
  unsigned wheel = 0;            // wheel turns (buttons 4 to 7)
  unsigned other_buttons = 0;    // buttons above 7
  unsigned late_hotkeys = 0;     // hotkeys handed on because no decision came in time
};
LeftOut take_left_out();

// Waits, taking in the display's input meanwhile, until the process or one it started shows a
// mapped top-level window: its handle, or 0 when none appeared within timeout_ms.
HWND wait_for_window_of(long pid, int timeout_ms);
// Gives the window the focus (through the window manager when there is one) and waits until it has
// it; false when it did not within timeout_ms.
bool focus_and_wait(HWND window, int timeout_ms);

// Whether the connection to the display broke. The backend has said so on standard error and ended
// the message loop; the program should end with a failure.
bool lost();

// ---- Keyboard layouts ----

// The XKB symbols of the layout in use ("pc+de+inet(evdev)"); empty without the X11 desktop or when
// the server does not name them.
std::string keyboard_layout();
// The layout the macro about to play was recorded on, as keyboard_layout() gave it then (empty: a
// US keyboard's). Keys recorded on another layout than the one in use are typed as the characters
// they made there.
void set_recorded_layout(const std::string &symbols);

// What playbacks could not type, since the last call: each character or key once, with how often.
struct Untyped {
  std::string text;    // the character in UTF-8, when it is one that has a code point here
  std::string keysym;  // its keysym's name, when known
  uint16_t vk = 0;     // the recorded virtual key
  unsigned times = 0;
};
struct PlayReport {
  std::string layout_problem;  // why the recording's layout could not be used; empty when it could
  std::vector<Untyped> untyped;
};
PlayReport take_play_report();

}  // namespace plat::x11
