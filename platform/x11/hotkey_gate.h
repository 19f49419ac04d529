// Hotkeys before applications: passive grabs on the root window for the keys bound to hotkeys and
// macros, held by a thread with a connection of its own. A grabbed press freezes the keyboard until
// it is decided; the gate hands the press to the main thread, which lets the keyboard hook decide,
// and then swallows the key or replays it to the application. The main thread may be busy for a
// while (starting, defining a macro, on a loaded machine): the press waits for it, and only one
// that no decision reaches within five seconds goes to the application, so that a hung program
// cannot keep the keyboard frozen. While the program waits for the person elsewhere (a question on
// the terminal) the gate passes presses on itself, at once.
#pragma once

#include <X11/Xlib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plat::x11 {

struct KeyGrab {
  unsigned keycode = 0;
  unsigned modifiers = 0;  // Shift, Control, Mod1 ...; the gate adds the Lock and NumLock variants
  bool operator==(const KeyGrab &o) const {
    return keycode == o.keycode && modifiers == o.modifiers;
  }
};

struct GrabbedPress {
  uint64_t id = 0;
  unsigned keycode = 0;
  unsigned state = 0;  // modifiers and buttons held
  Time time = 0;
};

class HotkeyGate {
 public:
  static constexpr int kDecisionMs = 5000;

  struct GrabResult {
    bool done = false;             // false: the gate did not apply them in time
    std::vector<KeyGrab> refused;  // held by another client
  };

  ~HotkeyGate();
  bool start(const std::string &display, std::string *error);
  void stop();

  // Grabs exactly these combinations, each also with CapsLock, NumLock (numlock_mask) and both, and
  // lets go of every other grab it holds (with the Num Lock modifier it had then). Tells which of
  // them another client holds.
  GrabResult set_grabs(const std::vector<KeyGrab> &grabs, unsigned numlock_mask);
  // While on, each grabbed press goes on to the application at once, undecided.
  void pass_through(bool on);

  // Readable (an eventfd) while a press waits to be taken.
  int wake_fd() const { return wake_fd_; }
  bool take_press(GrabbedPress *press);
  // The press is about to be decided: false when it is no longer frozen (it went to the application
  // for being late), else its deadline starts again, so that it is not handed on while being
  // decided.
  bool claim(uint64_t id);
  // Swallows the press or replays it. False when it was no longer frozen (replayed for being late).
  bool decide(uint64_t id, bool swallow);
  // Presses replayed because no decision came in time, since the start.
  unsigned late() const;
  // The connection that ends the grabs. The server takes a client's requests in order, so what is
  // played on it after a swallowed press's decision comes after the end of that grab and reaches
  // the application. Another thread may send on it; it then calls take_in(), because a write may
  // have read events from the socket where the gate thread's poll no longer sees them.
  Display *display() const { return display_; }
  void take_in();

 private:
  enum class Keyboard { Free, Frozen };
  void run();
  void apply_grabs();
  void arm_deadline();
  void free_keyboard();
  void expire_if_late();
  void replay_frozen();
  void wake_if_queued();

  Display *display_ = nullptr;
  std::thread thread_;
  int wake_fd_ = -1;      // to the main thread: a press waits
  int command_fd_ = -1;   // to the gate thread: grabs to change, or stop
  int deadline_fd_ = -1;  // a timer: the frozen press has waited kDecisionMs for its decision

  mutable std::mutex mutex_;
  std::condition_variable grabs_done_;
  bool stopping_ = false;
  // Grabs asked for and the outcome, exchanged under mutex_.
  bool grabs_pending_ = false;
  std::vector<KeyGrab> wanted_, refused_;
  unsigned numlock_mask_ = 0;
  // What the server has grabbed for this connection: key and full modifier mask.
  std::vector<std::pair<unsigned, unsigned>> active_;
  bool pass_through_ = false;
  uint64_t grabs_generation_ = 0, grabs_applied_ = 0;
  // The keyboard as the grabs left it.
  Keyboard keyboard_ = Keyboard::Free;
  GrabbedPress frozen_;
  std::deque<GrabbedPress> presses_;
  uint64_t next_id_ = 0;
  unsigned late_ = 0;
};

}  // namespace plat::x11
