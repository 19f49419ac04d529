#include "controller/x11_desktop.h"

#include <morix/morixdb.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "controller/key_names.h"
#include "controller/messages.h"
#include "platform/messages.h"
#include "platform/window/window.h"
#include "platform/x11/x11.h"

namespace morix::controller {

namespace {

// Before a question on the terminal the person's devices must be free, or nobody could answer it.
void free_devices() {
  plat::x11::release_devices();
}

void report_left_out() {
  const plat::x11::LeftOut out = plat::x11::take_left_out();
  std::vector<std::string> parts;
  auto add = [&](unsigned n, const char *what) {
    if (n) parts.push_back(std::to_string(n) + " " + what);
  };
  add(out.keys_without_vk, "key presses of keys that have no virtual key");
  add(out.wheel, "wheel turns (the recorder takes buttons 1 to 3)");
  add(out.other_buttons, "presses of buttons above 7");
  add(out.late_hotkeys, "hotkeys that went to the application because they were decided too late");
  if (parts.empty()) return;
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  say("left out of the recording: %s\n", text.c_str());
}

}  // namespace

X11Desktop::~X11Desktop() {
  if (signal_fd_ >= 0) {
    plat::x11::unwatch_fd(signal_fd_);
    close(signal_fd_);
  }
  if (timer_fd_ >= 0) {
    plat::x11::unwatch_fd(timer_fd_);
    close(timer_fd_);
  }
  plat::x11::stop();
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

bool X11Desktop::start(const std::string &display) {
  // SIGINT, SIGTERM and SIGHUP end the command from within the message loop. They are blocked
  // before the backend starts its thread, which inherits the mask and so never takes them.
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&mask, sig);
  pthread_sigmask(SIG_BLOCK, &mask, &old_mask_);
  std::string error;
  if (!plat::x11::start(display, &error)) {
    say("%s\n", error.c_str());
    return false;
  }
  signal_fd_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  plat::x11::watch_fd(signal_fd_, [this] {
    signalfd_siginfo info;
    while (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGTSTP) {
        stop_for_job_control();
        continue;
      }
      signalled_ = true;
      PostQuitMessage(0);
    }
  });
  return true;
}

// The entries are read one by one: a search would replace the list of matched entries that another
// program of the instance (a viewer) may be walking.
void X11Desktop::grab(const std::vector<KEY> &extra) {
  std::vector<KEY> keys = extra;
  const int16_t count = DB_GET_MAX_MDEX();
  for (int16_t m = 0; m < count; ++m) {
    ENTRY e{};
    if (DB_GET_ENTRY(m, &e) && (e.type == ENTRY_HOTKEY || e.type == ENTRY_MACRO) && e.key.vk != 0)
      keys.push_back(e.key);
  }
  auto same_key = [](const KEY &a, const KEY &b) { return a.vk == b.vk && a.flags == b.flags; };
  if (std::equal(keys.begin(), keys.end(), grabbed_.begin(), grabbed_.end(), same_key)) return;
  grabbed_ = keys;
  std::vector<plat::x11::Hotkey> hotkeys;
  std::vector<KEY> grabbable;
  for (const KEY &k : keys) {
    if (k.flags & (KEY_LBUTTON | KEY_MBUTTON | KEY_RBUTTON)) {
      say("%s needs a mouse button held and cannot be grabbed; it works only where Morix sees the "
          "key itself\n",
          key_text(k).c_str());
      continue;
    }
    hotkeys.push_back(
        {k.vk, (k.flags & KEY_SHIFT) != 0, (k.flags & KEY_CTRL) != 0, (k.flags & KEY_ALT) != 0});
    grabbable.push_back(k);
  }
  for (size_t i : plat::x11::grab_hotkeys(hotkeys))
    say("%s is held by another program (or no key makes it); it does not work here\n",
        key_text(grabbable[i]).c_str());
}

void X11Desktop::keep_grabs(LiveSession *session, std::vector<KEY> extra) {
  extra_ = std::move(extra);
  grab(extra_);
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  itimerspec every{{1, 0}, {1, 0}};
  timerfd_settime(timer_fd_, 0, &every, nullptr);
  plat::x11::watch_fd(timer_fd_, [this, session] {
    uint64_t n;
    [[maybe_unused]] ssize_t r = read(timer_fd_, &n, sizeof n);
    if (!session->recording() && !session->playing()) grab(extra_);
  });
  session->on_bindings_changed = [this] { grab(extra_); };
  plat::x11::on_keymap_change([this] {
    grabbed_.clear();
    grab(extra_);
  });
}

void X11Desktop::attach(LiveSession &live) {
  live.before_question = free_devices;
  live.after_recording = report_left_out;
}

void X11Desktop::loop() {
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
}

void X11Desktop::stop_for_job_control() {
  plat::x11::grab_hotkeys({});
  plat::x11::release_devices();
  say("stopped; the hotkeys work again when it goes on\n");
  raise(SIGSTOP);
  grabbed_.clear();
  grab(extra_);
}

}  // namespace morix::controller
