// morix record, play and run on a real X11 display: the person's own typing and clicking are
// recorded, macros play into the application that has the focus, and the hotkeys and macro keys
// work in every application. What happens is said on standard error.
#include <morix/morixdb.h>
#include <morix/morixwh.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "controller/key_names.h"
#include "controller/live_desktops.h"
#include "controller/printable.h"
#include "platform/clock.h"
#include "platform/input/system_hooks.h"
#include "platform/messages.h"
#include "platform/window/window.h"
#include "platform/x11/x11.h"

namespace morix::controller {

namespace {

constexpr uint16_t WM_STOP = WM_USER + 20;  // to the session's window: the stop key was pressed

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
  std::fprintf(stderr, "morix: left out of the recording: %s\n", text.c_str());
}

// The display for one command: the backend, the signals that end the command, and the grabs of the
// keys bound in the macro file.
class X11Desktop {
 public:
  ~X11Desktop() {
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

  bool start(const std::string &display) {
    // SIGINT, SIGTERM and SIGHUP end the command from within the message loop. They are blocked
    // before the backend starts its thread, which inherits the mask and so never takes them.
    sigset_t mask;
    sigemptyset(&mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) sigaddset(&mask, sig);
    pthread_sigmask(SIG_BLOCK, &mask, &old_mask_);
    std::string error;
    if (!plat::x11::start(display, &error)) {
      std::fprintf(stderr, "morix: %s\n", error.c_str());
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

  // Grabs the keys of every hotkey and macro of the file, and extra; reports those another program
  // holds. The entries are read one by one: a search would replace the list of matched entries that
  // another program of the instance (a viewer) may be walking.
  void grab(const std::vector<KEY> &extra = {}) {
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
        std::fprintf(stderr,
                     "morix: %s needs a mouse button held and cannot be grabbed; it works only "
                     "where Morix sees the key itself\n",
                     key_text(k).c_str());
        continue;
      }
      hotkeys.push_back(
          {k.vk, (k.flags & KEY_SHIFT) != 0, (k.flags & KEY_CTRL) != 0, (k.flags & KEY_ALT) != 0});
      grabbable.push_back(k);
    }
    for (size_t i : plat::x11::grab_hotkeys(hotkeys))
      std::fprintf(
          stderr,
          "morix: %s is held by another program (or no key makes it); it does not work here\n",
          key_text(grabbable[i]).c_str());
  }

  // Grabs again once a second if the file's bindings changed (another program may change them too),
  // and whenever the keyboard mapping changes.
  void keep_grabs(LiveSession *session, std::vector<KEY> extra = {}) {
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

  // What a session on the display does before a question and after a recording.
  static void attach(LiveSession &live) {
    live.before_question = free_devices;
    live.after_recording = report_left_out;
  }

  // Retrieves and dispatches messages until the loop is told to end.
  static void loop() {
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
  }

  bool signalled() const { return signalled_; }

  // Ctrl+Z: a stopped program must hold no grab, or the next hotkey would freeze the keyboard until
  // it goes on. The grabs are let go, the program stops, and it grabs again once it is continued.
  void stop_for_job_control() {
    plat::x11::grab_hotkeys({});
    plat::x11::release_devices();
    std::fprintf(stderr, "morix: stopped; the hotkeys work again when it goes on\n");
    raise(SIGSTOP);
    grabbed_.clear();
    grab(extra_);
  }

 private:
  int signal_fd_ = -1, timer_fd_ = -1;
  sigset_t old_mask_{};
  bool signalled_ = false;
  std::vector<KEY> grabbed_, extra_;
};

void report_unplayable() {
  const plat::x11::LeftOut out = plat::x11::take_left_out();
  if (out.unplayable)
    std::fprintf(stderr, "morix: %u played keys were skipped: no key of this keyboard makes them\n",
                 out.unplayable);
}

LiveSession *g_stop_session = nullptr;
KEY g_stop_key{};
HHOOK g_stop_hook = 0;

// The stop key of morix record: the recorder drops its keystrokes, then the session's window hears
// of it.
LRESULT stop_key_hook(int16_t code, WPARAM vk, LPARAM data) {
  const auto d = static_cast<uint32_t>(data);
  if (code == HC_ACTION && g_stop_session && (d & 0x80000000u) == 0) {
    KEYSTATE state;
    KEYSTATE_SYNC(&state);
    KEY k{};
    HKMSG_TO_KEY(static_cast<uint16_t>(vk), d, state, &k);
    if (KEY_CMP(k, g_stop_key) == 0) {
      WRC_SUSPEND(1);
      PostMessage(g_stop_session->window(), WM_STOP, 0, 0);
      return 1;
    }
  }
  return DefHookProc(code, vk, data, &g_stop_hook);
}

}  // namespace

int record_on_x11(const RecordCommand &command) {
  X11Desktop desktop;
  if (!desktop.start(command.display)) return 1;
  LiveSession live(command.live, stderr);
  X11Desktop::attach(live);
  if (!live.begin(Open::CreateIfMissing)) return 1;
  std::vector<KEY> extra;
  if (command.stop_key) extra.push_back(*command.stop_key);
  desktop.keep_grabs(&live, extra);
  // Ctrl+Shift+R ends the recording through the engine (its hotkey asks to define the recording);
  // the stop key and the signals end the message loop.
  if (command.stop_key) {
    g_stop_session = &live;
    g_stop_key = *command.stop_key;
    g_stop_hook = SetWindowsHook(WH_KEYBOARD, stop_key_hook);
  }
  live.set_recording_name(command.name);
  int16_t m = MDEX_NONE;
  if (!live.start_recording()) return 1;
  std::fprintf(stderr, "morix: recording into \"%s\"; Ctrl+Shift+R%s%s or Ctrl+C ends it\n",
               printable(command.name).c_str(), command.stop_key ? ", " : "",
               command.stop_key ? key_text(*command.stop_key).c_str() : "");
  for (;;) {
    MSG msg;
    if (!GetMessage(&msg, 0, 0, 0)) break;
    if (msg.hwnd == live.window() && msg.message == WM_STOP) break;
    DispatchMessage(&msg);
    if (!live.recording()) break;  // the hotkey ended it and the session defined it
  }
  if (g_stop_hook) UnhookWindowsHook(WH_KEYBOARD, stop_key_hook);
  g_stop_session = nullptr;
  if (live.recording()) {
    // Whatever the person did up to the signal or the stop key is recorded; then the keys of the
    // combination that ended it are dropped.
    plat::x11::catch_up();
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
      if (msg.message != WM_STOP && msg.message != WM_QUIT) DispatchMessage(&msg);
    if (desktop.signalled()) WRC_SUSPEND(1);
    m = live.finish_recording(command.name);
  } else
    m = live.last_defined();
  // A recording kept out (its key or name was taken) is a failure too: nothing was defined.
  if (m == MDEX_NONE) return 1;
  ENTRY e{};
  DB_GET_ENTRY(m, &e);
  MACRO_REC rec{};
  DB_GET_MACRO(m, &rec);
  std::printf("recorded \"%s\": %u events, entry %d, %s, key %s\n", printable(command.name).c_str(),
              static_cast<unsigned>(e.evts), m,
              (rec.flags & MACRO_UNIVERSAL) ? "universal" : rec.appl, key_text(rec.key).c_str());
  return 0;
}

int play_on_x11(const PlayCommand &command) {
  X11Desktop desktop;
  if (!desktop.start(command.display)) return 1;
  LiveSession live(command.live, stderr);
  X11Desktop::attach(live);
  live.after_playback = [] { PostQuitMessage(0); };
  if (!live.begin(Open::Existing)) return 1;
  int16_t m = find_macro(command.name);
  if (m == MDEX_NONE) {
    std::fprintf(stderr, "morix: no macro called \"%s\"\n", printable(command.name).c_str());
    return 1;
  }
  if (command.delay_seconds > 0) {
    // Time for the person to focus the window the macro is for, counted down second by second.
    const uint32_t start = GetCurrentTime();
    const auto total = static_cast<uint32_t>(std::lround(command.delay_seconds * 1000));
    long shown = -1;
    for (;;) {
      const uint32_t gone = GetCurrentTime() - start;
      if (gone >= total) break;
      const long left = static_cast<long>((total - gone + 999) / 1000);
      if (left != shown) {
        std::fprintf(stderr, "morix: playing \"%s\" in %ld...\n", printable(command.name).c_str(),
                     left);
        shown = left;
      }
      MSG msg;
      if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return 1;
        DispatchMessage(&msg);
      }
      if (desktop.signalled()) return 1;
      usleep(10000);
    }
  }
  if (!live.play(m)) return 1;
  X11Desktop::loop();
  if (live.playing()) {
    // Ended by a signal: the player lets go of everything.
    WPL_RESUME(0);
    WPL_STOP();
  }
  report_unplayable();
  return live.failed() || desktop.signalled() ? 1 : 0;
}

int run_on_x11(const RunCommand &command) {
  X11Desktop desktop;
  if (!desktop.start(command.display)) return 1;
  LiveSession live(command.live, stderr);
  X11Desktop::attach(live);
  if (!live.begin(Open::CreateIfMissing)) return 1;
  desktop.keep_grabs(&live);
  std::fprintf(stderr,
               "morix: running on \"%s\": the hotkeys and macro keys are live until Ctrl+C\n",
               command.live.file.c_str());
  X11Desktop::loop();
  if (live.recording()) live.discard_recording();
  return live.failed() ? 1 : 0;
}

}  // namespace morix::controller
