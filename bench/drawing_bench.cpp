// How fast the window layer's windows reach the screen on a real X server (a private Xvfb): a
// hotkey of morix run to its box drawn, a key to the changed cell of a focused window drawn, and a
// full repaint of an 80 by 25 window. What is on the screen is read back with XGetImage on a
// connection of the bench's own; the person's keys are injected as Xvfb's own keyboard.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <morix/events.h>
#include <morix/morixdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/rig_main.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/window/api.h"
#include "platform/x11/x11.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_log.h"
#include "tests/support/xvfb.h"
// X headers after the others: Xlib's None and Bool macros.
// clang-format off
#include "tests/support/x11_hardware.h"
#include <X11/Xutil.h>
// clang-format on

extern char **environ;

namespace {

using namespace std::chrono_literals;
namespace mc = morix::controller;

int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  const auto k = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// A benchmark that failed shows no counters: they are said on standard error as well.
void say_counters(const benchmark::State &state, const std::string &name) {
  std::string line = name + ":";
  for (const auto &[key, counter] : state.counters) {
    char value[64];
    std::snprintf(value, sizeof value, " %s=%.4g", key.c_str(), counter.value);
    line += value;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

double mean(const std::vector<double> &v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a part of a window shows, as a hash of its pixels; valid is false when the window could not
// be read (not viewable, gone).
struct Picture {
  bool valid = false;
  uint64_t hash = 0;
  bool operator==(const Picture &o) const { return valid == o.valid && hash == o.hash; }
};

// The picture of a part of an image; the part must lie inside it. The pixels of a 32-bit image in
// the machine's byte order are read in place: a poll must cost little beside what it waits for.
Picture picture_in(XImage *image, int x, int y, int width, int height) {
  Picture p;
  p.valid = true;
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the pixel values
  const bool in_place = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  const uint32_t mask = image->depth >= 32 ? ~0u : (1u << image->depth) - 1;
  for (int row = y; row < y + height; ++row) {
    if (in_place) {
      const char *line = image->data + static_cast<ptrdiff_t>(row) * image->bytes_per_line;
      for (int col = x; col < x + width; ++col) {
        uint32_t px;
        std::memcpy(&px, line + static_cast<ptrdiff_t>(col) * 4, sizeof px);
        h = (h ^ (px & mask)) * 1099511628211ull;
      }
    } else {
      for (int col = x; col < x + width; ++col)
        h = (h ^ XGetPixel(image, col, row)) * 1099511628211ull;
    }
  }
  p.hash = h;
  return p;
}

Picture picture_of(Display *d, Window w, int x, int y, unsigned width, unsigned height) {
  XImage *image = XGetImage(d, w, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return Picture{};
  const Picture p = picture_in(image, 0, 0, image->width, image->height);
  XDestroyImage(image);
  return p;
}

Picture picture_of(Display *d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return Picture{};
  return picture_of(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
}

// With DRAWING_BENCH_DUMP=DIR, what a window shows is written to DIR/name.ppm, to look at.
void dump_window(Display *d, Window w, const std::string &name) {
  const char *dir = std::getenv("DRAWING_BENCH_DUMP");
  XWindowAttributes a{};
  if (!dir || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return;
  XImage *image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!image) return;
  std::ofstream f(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
  f << "P6\n" << image->width << ' ' << image->height << "\n255\n";
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long px = XGetPixel(image, x, y);  // TrueColor, 8 bits each
      const char rgb[3] = {static_cast<char>((px >> 16) & 0xFF),
                           static_cast<char>((px >> 8) & 0xFF), static_cast<char>(px & 0xFF)};
      f.write(rgb, 3);
    }
  XDestroyImage(image);
}

bool is_morix_window(Display *d, Window w) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return false;
  const bool ours = hint.res_name && std::string(hint.res_name) == "morix";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return ours;
}

// A top-level window of morix's own whose title is title, or None.
Window morix_window(Display *d, const std::string &title) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = None;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    char *name = nullptr;
    if (is_morix_window(d, children[i]) && XFetchName(d, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// A window may go while it is being read: its errors are expected.
int ignore_x_error(Display *, XErrorEvent *) {
  return 0;
}

// The private server and what every benchmark needs on it: the test application, with the focus
// where a person works when they press a hotkey.
struct Rig {
  testsupport::Xvfb xvfb;
  testsupport::Hardware hw;
  testsupport::TempFolder scratch{"morix-drawing-bench"};
  testsupport::Child app;
  testsupport::XLog log{"/dev/null"};
  Window app_window = None;
  Display *look = nullptr;  // the bench's connection for reading the screen
  std::string why;          // why the rig is not ready, "" when it is

  bool start() {
    if (testsupport::xvfb_path().empty()) return fail("Xvfb is not installed");
    if (!xvfb.start()) return fail("Xvfb did not start");
    if (!scratch.made()) return fail("cannot make a folder");
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("MORIX_INSTANCE", "private", 1);
    unsetenv("MORIX_DESKTOP");
    // The boxes keep their options in the profile: the bench's own, not the person's.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
      setenv(name, scratch.path().c_str(), 1);
    if (!hw.open(xvfb.display())) return fail("cannot open the Xvfb devices");
    look = XOpenDisplay(xvfb.display().c_str());
    if (!look) return fail("cannot open the display");
    log = testsupport::XLog(path("app.log"));
    if (!app.start(MORIX_XLOG_APP, {"--display", xvfb.display(), "--log", log.path()}))
      return fail("cannot start the test application");
    if (!log.wait_for("ready")) return fail("the test application is not ready");
    const std::string ready = log.find("ready window=");
    app_window = std::strtoul(ready.c_str() + ready.find('=') + 1, nullptr, 16);
    return true;
  }

  void focus_app() {
    XSetInputFocus(look, app_window, RevertToParent, CurrentTime);
    XSync(look, False);
  }

  void stop() {
    app.stop();
    if (look) XCloseDisplay(look);
    look = nullptr;
    hw.close();
    xvfb.stop();
  }

  bool fail(const char *text) {
    why = text;
    return false;
  }

  std::string path(const std::string &leaf) const { return scratch.path() + "/" + leaf; }
};

Rig *g_rig = nullptr;

// ---- A hotkey to its box drawn ----

// morix run without a terminal, as a desktop session starts it: standard input /dev/null, a
// session of its own.
class RunSession {
 public:
  ~RunSession() { stop(); }

  bool start(const std::string &file, const std::string &out, const std::string &err) {
    std::vector<std::string> strings{MORIX_PATH, "run", file};
    std::vector<char *> argv;
    for (std::string &s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    const bool ok = posix_spawn(&pid_, MORIX_PATH, &files, &attr, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    if (!ok) pid_ = -1;
    return ok;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 3000; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A macro file as a person has one: the default hotkeys and a dozen universal macros, so that the
// macro list has rows to show.
bool make_macro_file(const std::string &file) {
  if (access(file.c_str(), F_OK) == 0) return true;
  if (!mc::begin_file(file, mc::Open::CreateIfMissing)) return false;
  bool ok = true;
  for (int i = 0; i < 12; ++i) {
    const auto vk = static_cast<uint16_t>('A' + i);
    std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS), mc::journal(WM_KEYDOWN, vk, 1, 0),
                                mc::journal(WM_KEYUP, vk, 1, 10)};
    KEY key{};
    VK_TO_KEY(static_cast<uint16_t>(VK_F2 + i % 8), &key);
    if (i >= 8) key.flags |= KEY_ALT;
    ok = ok && mc::define_macro(body, key, "", "Macro number " + std::to_string(i + 1), true) !=
                   MDEX_NONE;
  }
  mc::end_file();
  return ok;
}

// Waits until the file holds text.
bool wait_for_text(const std::string &path, const std::string &text, std::chrono::seconds timeout) {
  const int64_t deadline = now_ns() + timeout.count() * 1000000000;
  while (read_text(path).find(text) == std::string::npos) {
    if (now_ns() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The next event of the root's children that pred accepts, by deadline.
template <typename Pred>
bool next_root_event(Display *d, int64_t deadline, Pred pred, XEvent *got) {
  for (;;) {
    while (XPending(d) > 0) {
      XNextEvent(d, got);
      if (pred(*got)) return true;
    }
    const int64_t left = deadline - now_ns();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left / 1000000 + 1));
  }
}

struct BoxHotkey {
  KeySym key;        // with Ctrl+Shift
  const char *name;  // of the dump
};

// One press of a box's hotkey, from the press (t0) on: the box's window mapped, its first picture
// on the screen, the picture it settled on; 0 for what did not come. The box is closed again.
struct BoxTimes {
  int64_t mapped = 0, drawn = 0, settled = 0;
  bool closed = true;
};

BoxTimes press_for_box(Rig &rig, KeySym key, const char *dump_name) {
  Display *d = rig.look;
  const Window root = DefaultRootWindow(d);
  rig.focus_app();
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
  }
  rig.hw.key(XK_Control_L, true);
  rig.hw.key(XK_Shift_L, true);
  rig.hw.sync();
  // The screen before the box, to tell its first picture from what lay there.
  XImage *screen = XGetImage(d, root, 0, 0, static_cast<unsigned>(DisplayWidth(d, 0)),
                             static_cast<unsigned>(DisplayHeight(d, 0)), AllPlanes, ZPixmap);
  BoxTimes times;
  const int64_t t0 = now_ns();
  rig.hw.key(key, true);
  // Where the windows made meanwhile lie, from their events: the box is read at once when it maps,
  // with no request before its picture.
  std::map<Window, XRectangle> placed;
  XEvent ev;
  const bool shown = next_root_event(
      d, t0 + 2000000000,
      [&](const XEvent &e) {
        if (e.type == CreateNotify && e.xcreatewindow.parent == root)
          placed[e.xcreatewindow.window] = {static_cast<short>(e.xcreatewindow.x),
                                            static_cast<short>(e.xcreatewindow.y),
                                            static_cast<unsigned short>(e.xcreatewindow.width),
                                            static_cast<unsigned short>(e.xcreatewindow.height)};
        if (e.type == ConfigureNotify && placed.count(e.xconfigure.window))
          placed[e.xconfigure.window] = {static_cast<short>(e.xconfigure.x),
                                         static_cast<short>(e.xconfigure.y),
                                         static_cast<unsigned short>(e.xconfigure.width),
                                         static_cast<unsigned short>(e.xconfigure.height)};
        return e.type == MapNotify && placed.count(e.xmap.window) &&
               is_morix_window(d, e.xmap.window);
      },
      &ev);
  const Window box = shown ? ev.xmap.window : None;
  if (shown) times.mapped = now_ns() - t0;
  const XRectangle r = shown ? placed[box] : XRectangle{};
  if (shown && screen && r.x >= 0 && r.y >= 0 && r.x + r.width <= screen->width &&
      r.y + r.height <= screen->height) {
    // Read until the picture is stable; the first time it showed that picture is when it settled.
    Picture under;  // what the screen showed where the box is, taken after the first picture
    Picture last;
    int64_t last_change = 0;
    std::vector<std::pair<int64_t, Picture>> seen;
    for (;;) {
      const Picture p = picture_of(d, box, 0, 0, r.width, r.height);
      const int64_t at = now_ns();
      if (!under.valid) under = picture_in(screen, r.x, r.y, r.width, r.height);
      if (p.valid && !(p == under) && !times.drawn) times.drawn = at - t0;
      if (!(p == last)) {
        last = p;
        last_change = at;
        seen.emplace_back(at, p);
      }
      if (times.drawn && at - last_change > 60000000) break;
      if (at - t0 > 2000000000) break;
      std::this_thread::sleep_for(200us);  // the server has morix to serve as well
    }
    for (const auto &[at, p] : seen)
      if (times.drawn && p == last) {
        times.settled = at - t0;
        break;
      }
    if (dump_name) dump_window(d, box, dump_name);
  }
  if (screen) XDestroyImage(screen);
  rig.hw.key(key, false);
  rig.hw.key(XK_Shift_L, false);
  rig.hw.key(XK_Control_L, false);
  if (box == None) return times;
  rig.hw.tap(XK_Escape);
  times.closed = next_root_event(
      d, now_ns() + 2000000000,
      [&](const XEvent &e) {
        return (e.type == UnmapNotify && e.xunmap.window == box) ||
               (e.type == DestroyNotify && e.xdestroywindow.window == box);
      },
      &ev);
  return times;
}

// Ctrl+Shift+key pressed in the test application while morix run runs; the time to the box's X
// window mapped, to its first pixels on the screen (the window no longer shows what the screen
// showed there before the press: a window with no background shows that until it is drawn), and
// to the picture it settles on (unchanged for 60 ms afterwards: whatever the box drew after its
// first picture, such as the focus, included). The target is held against the settled picture.
// Each picture is timed as XGetImage returns (a poll of a box costs about 0.5 ms), so the times
// are upper bounds by up to that much. One press before the timed ones makes sure the hotkeys are
// grabbed.
void BM_HotkeyToBoxDrawn(benchmark::State &state, BoxHotkey hotkey) {
  Rig &rig = *g_rig;
  if (!rig.why.empty()) {
    state.SkipWithError(rig.why.c_str());
    return;
  }
  const std::string file = rig.path("boxes.mxm"), out = rig.path("run.out"),
                    err = rig.path("run.err");
  if (!make_macro_file(file)) {
    state.SkipWithError("cannot make the macro file");
    return;
  }
  RunSession morix;
  if (!morix.start(file, out, err) || !wait_for_text(err, "running on", 15s)) {
    state.SkipWithError(("morix run did not start: " + read_text(err)).c_str());
    return;
  }
  Display *d = rig.look;
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  // The pointer where the macro list opens, clear of the screen's edges.
  rig.hw.move(200, 150);
  rig.hw.sync();
  bool ready = false;
  for (int i = 0; i < 10 && !ready; ++i) {
    const BoxTimes first = press_for_box(rig, hotkey.key, hotkey.name);
    ready = first.settled && first.closed;
  }
  std::vector<double> mapped, drawn, settled;
  size_t lost = 0;
  for (auto _ : state) {
    if (!ready) {
      state.SkipWithError("the box never showed");
      break;
    }
    const BoxTimes t = press_for_box(rig, hotkey.key, nullptr);
    if (!t.settled) {
      std::fprintf(stderr, "%s, press %zu: %s\n", hotkey.name, mapped.size() + lost + 1,
                   !t.mapped ? "no box mapped within 2 s" : "the box showed no picture within 2 s");
      ++lost;
      state.SetIterationTime(2.0);
    } else {
      mapped.push_back(static_cast<double>(t.mapped) / 1e6);
      drawn.push_back(static_cast<double>(t.drawn) / 1e6);
      settled.push_back(static_cast<double>(t.settled) / 1e6);
      state.SetIterationTime(static_cast<double>(t.settled) / 1e9);
    }
    if (!t.closed) {
      state.SkipWithError("Escape did not close the box");
      break;
    }
  }
  XSelectInput(d, DefaultRootWindow(d), NoEventMask);
  morix.stop();
  state.counters["map_p50_ms"] = percentile(mapped, 0.5);
  state.counters["map_p99_ms"] = percentile(mapped, 0.99);
  state.counters["drawn_p50_ms"] = percentile(drawn, 0.5);
  state.counters["drawn_p99_ms"] = percentile(drawn, 0.99);
  state.counters["settled_p50_ms"] = percentile(settled, 0.5);
  state.counters["settled_p99_ms"] = percentile(settled, 0.99);
  state.counters["settled_max_ms"] =
      settled.empty() ? 0 : *std::max_element(settled.begin(), settled.end());
  state.counters["lost"] = static_cast<double>(lost);
  say_counters(state, "hotkey to box drawn");
  if (lost)
    state.SkipWithError("a box was not shown");
  else if (percentile(settled, 0.99) > 50.0)
    state.SkipWithError("target missed: the box drawn later than 50 ms at p99");
}

BENCHMARK_CAPTURE(BM_HotkeyToBoxDrawn, macro_list, BoxHotkey{XK_m, "macro-list"})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HotkeyToBoxDrawn, playback_options, BoxHotkey{XK_b, "playback-options"})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- In this process: the layer's windows on the X11 desktop ----

// The X11 desktop started in this process, its windows made by the caller; the layer's message
// loop can be run on a thread of its own (the bench's thread injects and reads the screen), and
// ends when the bench asks.
class Desktop {
 public:
  ~Desktop() { stop(); }

  bool start(std::string *why) {
    if (!plat::x11::start(g_rig->xvfb.display(), why)) return false;
    started_ = true;
    return true;
  }

  void run_loop() {
    quit_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    plat::x11::watch_fd(quit_fd_, [] { PostQuitMessage(0); });
    loop_ = std::thread([] {
      MSG m;
      while (GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    });
  }

  // Takes in and dispatches what has come, on the caller's thread (no loop thread running).
  static void pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }

  void stop() {
    if (loop_.joinable()) {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(quit_fd_, &one, sizeof one);
      loop_.join();
    }
    if (quit_fd_ >= 0) {
      plat::x11::unwatch_fd(quit_fd_);
      close(quit_fd_);
      quit_fd_ = -1;
    }
    if (started_) plat::x11::stop();
    started_ = false;
  }

 private:
  bool started_ = false;
  int quit_fd_ = -1;
  std::thread loop_;
};

// Waits until the morix window titled title is viewable (and, when focused is set, has the
// keyboard focus).
Window wait_for_window(Display *d, const std::string &title, bool focused) {
  const int64_t deadline = now_ns() + 5000000000;
  while (now_ns() < deadline) {
    const Window w = morix_window(d, title);
    XWindowAttributes a{};
    if (w != None && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
      Window focus = None;
      int revert;
      XGetInputFocus(d, &focus, &revert);
      if (!focused || focus == w) return w;
    }
    std::this_thread::sleep_for(2ms);
  }
  return None;
}

// ---- A key to the changed cell drawn ----

char g_typed = ' ';

// A window that shows the last character typed in its first cell.
LRESULT char_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR) {
    g_typed = static_cast<char>(wp);
    InvalidateRect(h, nullptr, FALSE);
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    TextOut(dc, 0, 0, &g_typed, 1);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

struct Typing {
  bool edit;             // an edit control in a box, or the plain window above
  KeySym first, second;  // the keys pressed in turn
};

// A key pressed on the focused window, from the injection to the changed cell on the screen: the
// press through the server to the desktop, the window message, the paint, the present and the
// copy to the window, while the layer's loop waits in GetMessage as a program's does. The cell is
// read on the bench's own connection until it differs.
void BM_KeyToCellDrawn(benchmark::State &state, Typing typing) {
  Rig &rig = *g_rig;
  if (!rig.why.empty()) {
    state.SkipWithError(rig.why.c_str());
    return;
  }
  Desktop desk;
  std::string why;
  if (!desk.start(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const char *title = typing.edit ? "drawbench edit" : "drawbench chars";
  WNDCLASS wc{};
  wc.lpfnWndProc = typing.edit ? DefWindowProc : char_proc;
  wc.lpszClassName = "drawbenchtype";
  RegisterClass(&wc);
  // A box of 40 by 3 cells; the edit control on its middle row from the second column.
  const HWND top =
      CreateWindow("drawbenchtype", title, WS_POPUP | WS_VISIBLE, 4, 4, 40, 3, 0, 0, 0, nullptr);
  int cell_x = 0, cell_y = 0;
  if (typing.edit) {
    const HWND edit = CreateWindow("edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 1, 1, 38, 1,
                                   top, 100, 0, nullptr);
    SetFocus(edit);
    cell_x = cell_y = 1;
  } else {
    SetFocus(top);
  }
  desk.run_loop();
  Display *d = rig.look;
  const Window w = wait_for_window(d, title, true);
  if (w == None) {
    state.SkipWithError("the window did not show with the focus");
    return;
  }
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  const int cw = a.width / 40, ch = a.height / 3;
  auto cell = [&] {
    return picture_of(d, w, cell_x * cw, cell_y * ch, static_cast<unsigned>(cw),
                      static_cast<unsigned>(ch));
  };
  std::vector<double> times;
  size_t lost = 0, i = 0;
  for (auto _ : state) {
    const KeySym key = i++ % 2 ? typing.second : typing.first;
    const Picture before = cell();
    const int64_t t0 = now_ns();
    rig.hw.key(key, true);
    int64_t t1 = 0;
    while (now_ns() - t0 < 1000000000) {
      const Picture p = cell();
      if (p.valid && !(p == before)) {
        t1 = now_ns();
        break;
      }
    }
    rig.hw.key(key, false);
    if (!t1) {
      ++lost;
      state.SetIterationTime(1.0);
    } else {
      times.push_back(static_cast<double>(t1 - t0) / 1e6);
      state.SetIterationTime(static_cast<double>(t1 - t0) / 1e9);
    }
    std::this_thread::sleep_for(3ms);  // the release taken in, as between a person's keys
  }
  desk.stop();
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["p99_ms"] = percentile(times, 0.99);
  state.counters["max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
  state.counters["lost"] = static_cast<double>(lost);
  say_counters(state, "key to cell drawn");
  if (lost)
    state.SkipWithError("a key's cell never changed");
  else if (percentile(times, 0.99) > 16.0)
    state.SkipWithError("target missed: the cell drawn later than 16 ms at p99");
}

BENCHMARK_CAPTURE(BM_KeyToCellDrawn, edit_control, Typing{true, XK_a, XK_BackSpace})
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyToCellDrawn, char_window, Typing{false, XK_a, XK_b})
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- A full repaint of an 80 by 25 window ----

int g_frame = 0;

// Every cell changes from one frame to the next: its character, and its colours every other row.
LRESULT full_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    char row[80];
    for (int y = 0; y < 25; ++y) {
      for (int x = 0; x < 80; ++x) row[x] = static_cast<char>('A' + (x + y + g_frame) % 26);
      SetBkColor(dc, (y + g_frame) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 128));
      SetTextColor(dc, (y + g_frame) % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255));
      TextOut(dc, 0, y, row, 80);
    }
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

// The window's every cell painted anew (not timed), then the loop's present until the server has
// drawn it: the layer's cells of the window compared with what its pixmap holds, the changed runs
// drawn with Xft, the copy to the window, and a round trip on the desktop's connection
// (GetCursorPos asks the server for the pointer), whose reply comes once the server has carried
// out every request before it.
void BM_FullRepaint80x25(benchmark::State &state) {
  Rig &rig = *g_rig;
  if (!rig.why.empty()) {
    state.SkipWithError(rig.why.c_str());
    return;
  }
  Desktop desk;
  std::string why;
  if (!desk.start(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  WNDCLASS wc{};
  wc.lpfnWndProc = full_proc;
  wc.lpszClassName = "drawbenchfull";
  RegisterClass(&wc);
  const HWND h = CreateWindow("drawbenchfull", "drawbench full", WS_POPUP | WS_VISIBLE, 0, 0, 80,
                              25, 0, 0, 0, nullptr);
  RECT r{};
  GetWindowRect(h, &r);
  if (r.right - r.left != 80 || r.bottom - r.top != 25) {
    state.SkipWithError("the window is not 80 by 25");
    return;
  }
  Window w = None;
  for (int i = 0; i < 2500 && w == None; ++i) {
    Desktop::pump();
    XWindowAttributes a{};
    const Window found = morix_window(rig.look, "drawbench full");
    if (found != None && XGetWindowAttributes(rig.look, found, &a) && a.map_state == IsViewable)
      w = found;
    else
      std::this_thread::sleep_for(2ms);
  }
  if (w == None) {
    state.SkipWithError("the window did not show");
    return;
  }
  // The first frames load the glyphs into the server; a program pays that once.
  for (int i = 0; i < 50; ++i) {
    ++g_frame;
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    plat::ui_present();
    Desktop::pump();
  }
  Picture before = picture_of(rig.look, w);
  size_t unchanged = 0;
  std::vector<double> total, client;
  for (auto _ : state) {
    ++g_frame;
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    const int64_t t0 = now_ns();
    plat::ui_present();
    const int64_t t1 = now_ns();
    POINT p;
    GetCursorPos(&p);
    const int64_t t2 = now_ns();
    state.SetIterationTime(static_cast<double>(t2 - t0) / 1e9);
    total.push_back(static_cast<double>(t2 - t0) / 1e3);
    client.push_back(static_cast<double>(t1 - t0) / 1e3);
    // The first frames are checked on the screen: every one must show another picture.
    if (g_frame % 64 == 0 || total.size() <= 8) {
      const Picture now = picture_of(rig.look, w);
      if (now == before) ++unchanged;
      before = now;
    }
    Desktop::pump();  // the events that came meanwhile, as a loop takes them
  }
  dump_window(rig.look, w, "full");
  desk.stop();
  state.counters["p50_us"] = percentile(total, 0.5);
  state.counters["p99_us"] = percentile(total, 0.99);
  state.counters["max_us"] = total.empty() ? 0 : *std::max_element(total.begin(), total.end());
  state.counters["present_call_us"] = mean(client);
  state.counters["mean_us"] = mean(total);
  state.counters["unchanged"] = static_cast<double>(unchanged);
  say_counters(state, "full repaint 80x25");
  if (unchanged)
    state.SkipWithError("a frame did not reach the screen");
  else if (mean(total) > 2000.0)
    state.SkipWithError("target missed: a full repaint took longer than 2 ms (mean)");
}
BENCHMARK(BM_FullRepaint80x25)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  XInitThreads();
  XSetErrorHandler(ignore_x_error);
  return run_benchmarks_on_rig(argc, argv, "drawing_bench", &g_rig);
}
