#include "platform/x11/hotkey_gate.h"

#include <X11/XKBlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/say.h"
#include "platform/x11/display.h"

namespace plat::x11 {

namespace {

void signal_fd(int fd) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
}

void clear_fd(int fd) {
  uint64_t v;
  [[maybe_unused]] ssize_t n = read(fd, &v, sizeof v);
}

std::vector<unsigned> lock_variants(unsigned numlock) {
  return {0u, LockMask, numlock, LockMask | numlock};
}

}  // namespace

HotkeyGate::~HotkeyGate() {
  stop();
}

bool HotkeyGate::start(const std::string &display, std::string *error) {
  display_ = open_display(display, error);
  if (!display_) return false;
  // A playback turns autorepeat off over this connection (the Injector): XKB is set up now, so that
  // its first use asks the server nothing.
  int major = XkbMajorVersion, minor = XkbMinorVersion;
  XkbUseExtension(display_, &major, &minor);
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  command_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  deadline_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (wake_fd_ < 0 || command_fd_ < 0 || deadline_fd_ < 0) {
    *error = "cannot create the hotkey thread's event descriptors";
    return false;
  }
  // The grabs' presses come to this connection only: it selects nothing else.
  thread_ = std::thread([this] {
    // Named for whoever looks at the program's threads (top -H, /proc).
    pthread_setname_np(pthread_self(), "morix-hotkeys");
    run();
  });
  return true;
}

void HotkeyGate::stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    signal_fd(command_fd_);
    thread_.join();
  }
  if (display_ && !display_lost()) {
    XUngrabKey(display_, AnyKey, AnyModifier, DefaultRootWindow(display_));
    if (keyboard_ == Keyboard::Frozen) XAllowEvents(display_, ReplayKeyboard, frozen_.time);
    XCloseDisplay(display_);
  }
  display_ = nullptr;
  for (int *fd : {&wake_fd_, &command_fd_, &deadline_fd_})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}

HotkeyGate::GrabResult HotkeyGate::set_grabs(const std::vector<KeyGrab> &grabs,
                                             unsigned numlock_mask) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) return {};
  wanted_ = grabs;
  numlock_mask_ = numlock_mask;
  const uint64_t generation = ++grabs_generation_;
  grabs_pending_ = true;
  signal_fd(command_fd_);
  GrabResult result;
  result.done = grabs_done_.wait_for(lock, std::chrono::seconds(5),
                                     [&] { return grabs_applied_ >= generation; });
  if (result.done) result.refused = refused_;
  return result;
}

void HotkeyGate::pass_through(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  pass_through_ = on;
  if (on && keyboard_ == Keyboard::Frozen) replay_frozen();
}

bool HotkeyGate::take_press(GrabbedPress *press) {
  std::lock_guard<std::mutex> lock(mutex_);
  clear_fd(wake_fd_);
  if (presses_.empty()) return false;
  *press = presses_.front();
  presses_.pop_front();
  if (!presses_.empty()) signal_fd(wake_fd_);
  return true;
}

bool HotkeyGate::claim(uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (keyboard_ != Keyboard::Frozen || frozen_.id != id) return false;
  arm_deadline();
  return true;
}

bool HotkeyGate::decide(uint64_t id, bool swallow) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (keyboard_ != Keyboard::Frozen || frozen_.id != id || display_lost()) return false;
  // Replay hands the press to the window that has the focus. A swallowed press lets the keyboard go
  // on and ends the grab at once: kept until the key's release, it would take whatever the key's
  // macro plays meanwhile. The release then reaches the application, as it does on the system the
  // keyboard hook comes from.
  // What the key's macro plays goes over this connection too (display()), after the ungrab.
  if (swallow) {
    XAllowEvents(display_, AsyncKeyboard, frozen_.time);
    XUngrabKeyboard(display_, CurrentTime);
  } else {
    XAllowEvents(display_, ReplayKeyboard, frozen_.time);
  }
  XFlush(display_);
  free_keyboard();
  wake_if_queued();
  return true;
}

void HotkeyGate::take_in() {
  if (!display_ || display_lost()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  wake_if_queued();
}

// REQUIRES: mutex_ is held.
void HotkeyGate::wake_if_queued() {
  // A flush may have read the next press off the socket; the gate thread takes it from Xlib's
  // queue.
  if (!display_lost() && XEventsQueued(display_, QueuedAfterReading) > 0) signal_fd(command_fd_);
}

unsigned HotkeyGate::late() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return late_;
}

// REQUIRES: mutex_ is held.
void HotkeyGate::replay_frozen() {
  if (keyboard_ != Keyboard::Frozen || display_lost()) return;
  XAllowEvents(display_, ReplayKeyboard, frozen_.time);
  XFlush(display_);
  free_keyboard();
}

// The deadline of a frozen press is a timer of its own, which the decision turns off again from
// whichever thread makes it: the gate thread sleeps without a timeout, and no decided press wakes
// it later for nothing.
// REQUIRES: mutex_ is held.
void HotkeyGate::arm_deadline() {
  const itimerspec once{{0, 0}, {kDecisionMs / 1000, (kDecisionMs % 1000) * 1000000L}};
  timerfd_settime(deadline_fd_, 0, &once, nullptr);
}

// REQUIRES: mutex_ is held.
void HotkeyGate::free_keyboard() {
  keyboard_ = Keyboard::Free;
  const itimerspec off{};
  timerfd_settime(deadline_fd_, 0, &off, nullptr);
}

// REQUIRES: mutex_ is held, so that a claim cannot come between the timer's expiry and its reading
// (a claim sets the timer anew, which forgets an expiry not yet read).
void HotkeyGate::expire_if_late() {
  uint64_t expired = 0;
  if (read(deadline_fd_, &expired, sizeof expired) != static_cast<ssize_t>(sizeof expired) ||
      expired == 0)
    return;
  if (keyboard_ != Keyboard::Frozen || display_lost()) return;
  replay_frozen();
  ++late_;
  // The press may still wait to be taken; the main thread finds it decided.
  plat::say("a hotkey was not decided within %d ms and went to the application\n", kDecisionMs);
}

void HotkeyGate::apply_grabs() {
  // REQUIRES: mutex_ is held.
  // Only what changed is grabbed or let go, so that a key that stays bound is never free meanwhile;
  // one round trip tells which grabs another client holds.
  Window root = DefaultRootWindow(display_);
  std::vector<std::pair<unsigned, unsigned>> wanted;
  std::vector<size_t> owner;  // the position in wanted_ each full grab serves
  for (size_t i = 0; i < wanted_.size(); ++i)
    for (unsigned v : lock_variants(numlock_mask_)) {
      const std::pair<unsigned, unsigned> g{wanted_[i].keycode, wanted_[i].modifiers | v};
      if (std::find(wanted.begin(), wanted.end(), g) != wanted.end()) continue;
      wanted.push_back(g);
      owner.push_back(i);
    }
  for (const auto &[keycode, mods] : active_)
    if (std::find(wanted.begin(), wanted.end(), std::pair{keycode, mods}) == wanted.end())
      XUngrabKey(display_, static_cast<int>(keycode), mods, root);
  std::vector<std::pair<unsigned long, size_t>> asked;  // request serial, position in wanted
  ErrorTrap trap(display_);
  for (size_t j = 0; j < wanted.size(); ++j) {
    if (std::find(active_.begin(), active_.end(), wanted[j]) != active_.end()) continue;
    asked.push_back({NextRequest(display_), j});
    XGrabKey(display_, static_cast<int>(wanted[j].first), wanted[j].second, root, False,
             GrabModeAsync, GrabModeSync);
  }
  trap.finish();
  std::vector<bool> refused(wanted.size(), false);
  for (unsigned long serial : trap.failed_requests())
    for (const auto &[asked_serial, j] : asked)
      if (asked_serial == serial) refused[j] = true;
  active_.clear();
  refused_.clear();
  for (size_t j = 0; j < wanted.size(); ++j) {
    // A refused grab is not held, so it is asked for again next time.
    if (!refused[j])
      active_.push_back(wanted[j]);
    else if (refused_.empty() || !(refused_.back() == wanted_[owner[j]]))
      refused_.push_back(wanted_[owner[j]]);
  }
  grabs_applied_ = grabs_generation_;
  grabs_pending_ = false;
  grabs_done_.notify_all();
}

void HotkeyGate::run() {
  const int xfd = ConnectionNumber(display_);
  for (;;) {
    bool lost = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      lost = display_lost();
      if (grabs_pending_ && lost) {
        refused_ = wanted_;
        grabs_applied_ = grabs_generation_;
        grabs_pending_ = false;
        grabs_done_.notify_all();
      }
      if (grabs_pending_) apply_grabs();
      expire_if_late();
    }
    // A broken connection is touched no more: the thread only waits to be stopped.
    if (lost || XPending(display_) == 0) {
      pollfd fds[3] = {
          {lost ? -1 : xfd, POLLIN, 0}, {command_fd_, POLLIN, 0}, {deadline_fd_, POLLIN, 0}};
      poll(fds, 3, -1);
      if (fds[1].revents & POLLIN) clear_fd(command_fd_);
      if (lost) continue;
    }
    while (!display_lost() && XPending(display_) > 0) {
      XEvent ev;
      XNextEvent(display_, &ev);
      std::lock_guard<std::mutex> lock(mutex_);
      if (ev.type == KeyPress) {
        if (keyboard_ != Keyboard::Free) continue;
        keyboard_ = Keyboard::Frozen;
        frozen_ = GrabbedPress{++next_id_, ev.xkey.keycode, ev.xkey.state, ev.xkey.time};
        if (pass_through_) {
          replay_frozen();
          continue;
        }
        arm_deadline();
        presses_.push_back(frozen_);
        signal_fd(wake_fd_);
      }
    }
  }
}

}  // namespace plat::x11
