#include "controller/x11_desktop.h"

#include <morix/morixdb.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "controller/key_names.h"
#include "controller/messages.h"
#include "controller/printable.h"
#include "platform/messages.h"
#include "platform/window/window.h"
#include "platform/x11/x11.h"

namespace morix::controller {

namespace {

// Before a question on the terminal the person's devices must be free, or nobody could answer it,
// and the grabbed keys go on at once: the program cannot decide them while it waits.
void before_question() {
  plat::x11::release_devices();
  plat::x11::pass_keys(true);
}

void after_question() {
  plat::x11::pass_keys(false);
}

// What follows a launch goes to the launched program's window: the playback waits until it is
// mapped and has the focus, up to the given time.
void wait_for_launched(pid_t pid, const std::string &shown, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  const int total_ms = static_cast<int>(std::lround(seconds * 1000));
  const HWND window = plat::x11::wait_for_window_of(pid, total_ms);
  if (!window) {
    say("%s showed no window within %g s; the playback goes on into the window "
        "that has the focus\n",
        shown.c_str(), seconds);
    return;
  }
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const int left_ms = std::max(1000, total_ms - static_cast<int>(spent.count()));
  if (!plat::x11::focus_and_wait(window, left_ms))
    say("the window of %s did not take the focus; the playback goes on into the "
        "window that has it\n",
        shown.c_str());
}

// The answer to a question was typed elsewhere; the rest of the macro goes where it was playing.
void give_focus_back(HWND target) {
  if (!plat::x11::focus_and_wait(target, 2000))
    say("the window the macro was playing into could not be given the focus "
        "again; it goes on into the window that has it\n");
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

X11Desktop *g_ending_desktop = nullptr;  // the desktop whose window hears the end of the session

}  // namespace

LRESULT X11Desktop::ending_proc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ENDSESSION && wParam && g_ending_desktop && g_ending_desktop->ending_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = write(g_ending_desktop->ending_fd_, &one, sizeof one);
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

X11Desktop::~X11Desktop() {
  if (g_ending_desktop == this) g_ending_desktop = nullptr;
  if (ending_window_) DestroyWindow(ending_window_);
  if (ending_fd_ >= 0) {
    plat::x11::unwatch_fd(ending_fd_);
    close(ending_fd_);
  }
  if (signal_fd_ >= 0) {
    plat::x11::unwatch_fd(signal_fd_);
    close(signal_fd_);
  }
  if (retry_fd_ >= 0) {
    plat::x11::unwatch_fd(retry_fd_);
    close(retry_fd_);
  }
  if (changes_.fd() >= 0) plat::x11::unwatch_fd(changes_.fd());
  changes_.stop();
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
  // When the display goes away the desktop posts the loop its WM_QUIT and tells the top-level
  // windows that the session ends. A quit posted while a playback's event was being taken can find
  // the loop about to wait again, and with the display gone nothing else would wake it: this
  // window's descriptor does.
  ending_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (ending_fd_ >= 0) {
    plat::x11::watch_fd(ending_fd_, [this] {
      uint64_t n;
      while (read(ending_fd_, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
      }
    });
    WNDCLASS wc{};
    wc.lpfnWndProc = ending_proc;
    wc.lpszClassName = "MorixX11Ending";
    RegisterClass(&wc);
    ending_window_ = CreateWindow("MorixX11Ending", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
    g_ending_desktop = this;
  }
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
  const std::optional<std::vector<size_t>> refused = plat::x11::grab_hotkeys(hotkeys);
  if (!refused) {
    // The hotkey thread did not get to them in time: asked for again in a while.
    grabbed_.clear();
    if (!plat::x11::lost()) retry_later();
    return;
  }
  for (size_t i : *refused)
    say("%s is held by another program (or no key makes it); it does not work here\n",
        key_text(grabbable[i]).c_str());
}

void X11Desktop::keep_grabs(LiveSession *session, std::vector<KEY> extra) {
  keeping_ = session;
  extra_ = std::move(extra);
  grab(extra_);
  watch_file();
  session->on_bindings_changed = [this] {
    if (keeping_->file() != changes_.path()) watch_file();  // another file was begun
    grab(extra_);
  };
  // What changed during a recording or a playback is grabbed at its end.
  auto recorded = std::move(session->after_recording);
  session->after_recording = [this, recorded] {
    if (recorded) recorded();
    grab_when_idle();
  };
  auto played = std::move(session->after_playback);
  session->after_playback = [this, played] {
    if (played) played();
    grab_when_idle();
  };
  plat::x11::on_keymap_change([this] {
    grabbed_.clear();
    grab(extra_);
  });
}

// Another program of the instance may bind keys too (morix set, import, rm); it writes the file,
// and that is heard here without asking the file anything in between.
void X11Desktop::watch_file() {
  if (changes_.fd() >= 0) plat::x11::unwatch_fd(changes_.fd());
  if (!changes_.watch(keeping_->file())) {
    say("cannot watch %s for changes (%s); keys that other programs bind meanwhile work once morix "
        "starts again\n",
        printable(keeping_->file()).c_str(), std::strerror(errno));
    return;
  }
  plat::x11::watch_fd(changes_.fd(), [this] {
    if (changes_.take()) file_changed();
  });
}

void X11Desktop::file_changed() {
  grab_pending_ = true;
  grab_when_idle();
}

void X11Desktop::grab_when_idle() {
  if (!grab_pending_ || !keeping_ || keeping_->recording() || keeping_->playing()) return;
  grab_pending_ = false;
  grab(extra_);
}

void X11Desktop::retry_later() {
  if (!keeping_) return;
  if (retry_fd_ < 0) {
    retry_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (retry_fd_ < 0) return;
    plat::x11::watch_fd(retry_fd_, [this] {
      uint64_t n;
      [[maybe_unused]] ssize_t r = read(retry_fd_, &n, sizeof n);
      grab_pending_ = true;
      grab_when_idle();
    });
  }
  // Once: a grab that fails again arms it again, one that succeeds leaves it off.
  const itimerspec once{{0, 0}, {1, 0}};
  timerfd_settime(retry_fd_, 0, &once, nullptr);
}

void X11Desktop::attach(LiveSession &live) {
  session_ = &live;
  live.wait_for_launched = wait_for_launched;
  live.give_focus_back = give_focus_back;
  live.before_question = before_question;
  live.after_question = after_question;
  live.after_recording = report_left_out;
}

void X11Desktop::loop() {
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
}

void X11Desktop::stop_for_job_control() {
  // A playback cannot wait for the program: it ends here, letting go of the keys it holds, turning
  // autorepeat on again and giving the person's devices back.
  const bool was_playing = session_ && session_->playing();
  if (was_playing) session_->end_playback("morix was stopped (Ctrl+Z)");
  plat::x11::grab_hotkeys({});
  plat::x11::release_devices();
  say("stopped%s; the hotkeys work again when it goes on\n",
      was_playing ? ", and the playback with it" : "");
  raise(SIGSTOP);
  grabbed_.clear();
  grab(extra_);
}

}  // namespace morix::controller
