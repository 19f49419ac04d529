// morix record, play and run on a real X server, measured from outside. A private Xvfb runs the
// test application with the focus; the person's input is injected as Xvfb's own keyboard and mouse
// at fixed spacing; a RECORD client of the bench's own sees every device event with the slave
// device it came from, so that the person's events at recording and the XTEST events that morix
// plays are told apart. Each replay is compared event by event with what the person did. The
// hotkey latency is timed in a window the bench owns, on the bench's own clock.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <morix/events.h>
#include <morix/morixdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/rig_main.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/messages.h"
#include "platform/vk.h"
#include "tests/support/x11_log.h"
#include "tests/support/xvfb.h"
// X headers after the others: Xlib's None macro.
// clang-format off
#include "tests/support/x11_hardware.h"
#include "tests/support/temp_folder.h"
#include <X11/extensions/record.h>
// clang-format on

namespace {

using namespace std::chrono_literals;
namespace mc = morix::controller;

int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void sleep_until_ns(int64_t t) {
  const timespec ts{static_cast<time_t>(t / 1000000000), static_cast<long>(t % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t count_text(const std::string &path, const std::string &text) {
  const std::string all = read_text(path);
  size_t n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

bool wait_for_count(const std::string &path, const std::string &text, size_t n,
                    std::chrono::milliseconds timeout) {
  const int64_t deadline = now_ns() + timeout.count() * 1000000;
  while (count_text(path, text) < n) {
    if (now_ns() > deadline) return false;
    std::this_thread::sleep_for(200us);
  }
  return true;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  const auto k = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// CPU time of every thread of a running process so far, from the scheduler's nanosecond count.
int64_t process_cpu_ns(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR *dir = opendir(tasks.c_str());
  if (!dir) return -1;
  int64_t sum = 0;
  while (dirent *d = readdir(dir)) {
    if (d->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + d->d_name + "/schedstat");
    long long run = 0;
    if (in >> run) sum += run;
  }
  closedir(dir);
  return sum;
}

// The morix to run: X11_BENCH_MORIX names another program to run in its place, such as a script
// that runs it under a profiler.
std::string morix_path() {
  const char *other = std::getenv("X11_BENCH_MORIX");
  return other && *other ? other : MORIX_PATH;
}

// One device event as the server processed it.
struct Seen {
  int type = 0;  // KeyPress, KeyRelease, ButtonPress, ButtonRelease or MotionNotify
  unsigned detail = 0;
  int x = 0, y = 0;
  uint32_t time = 0;       // the server's milliseconds
  int source = 0;          // the slave device, 0 when unknown
  int64_t arrival_ns = 0;  // when the watcher had it, on CLOCK_MONOTONIC
};

// XI1 device event types, relative to the extension's first event (XIproto.h, whose BYTE and BOOL
// clash with the platform's).
constexpr int kDeviceKeyPress = 1, kDeviceMotionNotify = 5;

// Every device event of every client: a RECORD context on the core device events and on the XI1
// device events (whose device id names the slave an input came from), on connections of its own,
// read by a thread. RECORD hands its data over only when the server flushes its clients; a
// raw-event listener that does a round trip per raw event makes it do so at once.
class Watcher {
 public:
  ~Watcher() { close(); }

  bool open(const std::string &display, std::string *why) {
    ctrl_ = XOpenDisplay(display.c_str());
    data_ = XOpenDisplay(display.c_str());
    if (!ctrl_ || !data_) return fail(why, "cannot open the display twice");
    int error, major = 0, minor = 0;
    if (!XQueryExtension(ctrl_, "XInputExtension", &xi_opcode_, &xi_event_, &error))
      return fail(why, "no XInputExtension");
    if (!XRecordQueryVersion(ctrl_, &major, &minor)) return fail(why, "no RECORD extension");
    major = 2;
    minor = 2;
    if (XIQueryVersion(ctrl_, &major, &minor) != Success) return fail(why, "no XI 2.2");
    int count = 0;
    XIDeviceInfo *info = XIQueryDevice(ctrl_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      const XIDeviceInfo &d = info[i];
      if (d.use != XISlaveKeyboard && d.use != XISlavePointer) continue;
      const std::string name = d.name;
      if (name.find("XTEST") != std::string::npos) xtest_.push_back(d.deviceid);
      if (name == "Xvfb keyboard" || name == "Xvfb mouse") person_.push_back(d.deviceid);
    }
    XIFreeDeviceInfo(info);
    if (person_.size() != 2 || xtest_.empty())
      return fail(why, "the Xvfb or XTEST devices are missing");

    unsigned char raw[XIMaskLen(XI_LASTEVENT)] = {};
    for (int type :
         {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease, XI_RawMotion})
      XISetMask(raw, type);
    XIEventMask masters{XIAllMasterDevices, static_cast<int>(sizeof raw), raw};
    XISelectEvents(ctrl_, DefaultRootWindow(ctrl_), &masters, 1);

    XRecordRange *ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
    ranges[0]->device_events.first = KeyPress;
    ranges[0]->device_events.last = MotionNotify;
    ranges[1]->device_events.first = static_cast<unsigned char>(xi_event_ + kDeviceKeyPress);
    ranges[1]->device_events.last = static_cast<unsigned char>(xi_event_ + kDeviceMotionNotify);
    unsigned long clients = XRecordAllClients;
    context_ = XRecordCreateContext(ctrl_, 0, &clients, 1, ranges, 2);
    XFree(ranges[0]);
    XFree(ranges[1]);
    XSync(ctrl_, False);
    if (!context_) return fail(why, "cannot create the RECORD context");
    if (!XRecordEnableContextAsync(data_, context_, intercept, reinterpret_cast<XPointer>(this)))
      return fail(why, "cannot enable the RECORD context");
    XFlush(data_);
    for (int tries = 0; tries < 500 && !started_; ++tries) {
      pollfd p{ConnectionNumber(data_), POLLIN, 0};
      poll(&p, 1, 10);
      XRecordProcessReplies(data_);
    }
    if (!started_) return fail(why, "RECORD did not start");
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void close() {
    if (thread_.joinable()) {
      stop_ = true;
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
      thread_.join();
    }
    if (context_) {
      XRecordDisableContext(ctrl_, context_);
      XSync(ctrl_, False);
      XRecordProcessReplies(data_);
      XRecordFreeContext(ctrl_, context_);
      XSync(ctrl_, False);
      context_ = 0;
    }
    if (data_) XCloseDisplay(data_);
    if (ctrl_) XCloseDisplay(ctrl_);
    data_ = ctrl_ = nullptr;
    if (wake_fd_ >= 0) ::close(wake_fd_);
    wake_fd_ = -1;
  }

  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
  }
  std::vector<Seen> since(size_t from) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (from >= seen_.size()) return {};
    return std::vector<Seen>(seen_.begin() + static_cast<std::ptrdiff_t>(from), seen_.end());
  }
  bool is_person(int source) const {
    return std::find(person_.begin(), person_.end(), source) != person_.end();
  }
  bool is_xtest(int source) const {
    return std::find(xtest_.begin(), xtest_.end(), source) != xtest_.end();
  }
  std::vector<Seen> person_since(size_t from) const { return filter(from, true); }

  std::vector<Seen> xtest_since(size_t from) const { return filter(from, false); }

  // The watcher thread's own CPU time so far: what one wake-up, one round trip and the RECORD data
  // cost per event on this machine, a floor for a recorder built the same way.
  int64_t cpu_ns() {
    clockid_t id;
    timespec ts{};
    if (!thread_.joinable() || pthread_getcpuclockid(thread_.native_handle(), &id) != 0 ||
        clock_gettime(id, &ts) != 0)
      return -1;
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
  }

  // Waits until at least n events of the person (or of XTEST) have been seen since from.
  bool wait_for(size_t from, bool person, size_t n, std::chrono::milliseconds timeout) const {
    const int64_t deadline = now_ns() + timeout.count() * 1000000;
    while (filter(from, person).size() < n) {
      if (now_ns() > deadline) return false;
      std::this_thread::sleep_for(500us);
    }
    return true;
  }

 private:
  static bool fail(std::string *why, const char *text) {
    *why = text;
    return false;
  }

  std::vector<Seen> filter(size_t from, bool person) const {
    std::vector<Seen> out;
    for (const Seen &s : since(from))
      if (person ? is_person(s.source) : is_xtest(s.source)) out.push_back(s);
    return out;
  }

  void run() {
    while (!stop_) {
      pollfd fds[3] = {{ConnectionNumber(ctrl_), POLLIN, 0},
                       {ConnectionNumber(data_), POLLIN, 0},
                       {wake_fd_, POLLIN, 0}};
      if (XEventsQueued(ctrl_, QueuedAlready) == 0) poll(fds, 3, 100);
      XRecordProcessReplies(data_);
      int raw = 0;
      while (XPending(ctrl_) > 0) {
        XEvent ev;
        XNextEvent(ctrl_, &ev);
        if (ev.type == GenericEvent && ev.xcookie.extension == xi_opcode_) ++raw;
      }
      for (int i = 0; i < raw; ++i) XSync(ctrl_, False);
      if (raw) XRecordProcessReplies(data_);
    }
  }

  static void intercept(XPointer self, XRecordInterceptData *data) {
    auto *w = reinterpret_cast<Watcher *>(self);
    if (data->category == XRecordStartOfData) w->started_ = true;
    if (data->category == XRecordFromServer && data->data_len * 4 >= 32) w->take(data->data);
    XRecordFreeData(data);
  }

  template <typename T>
  static T field(const unsigned char *wire, size_t offset) {
    T v;
    std::memcpy(&v, wire + offset, sizeof v);
    return v;
  }

  void take(const unsigned char *wire) {
    const int type = wire[0] & 0x7F;
    if (type >= xi_event_ + kDeviceKeyPress && type <= xi_event_ + kDeviceMotionNotify) {
      // The slave's XI1 event comes before the core event, the master's after it; the device id is
      // the last byte, its top bit says more events follow.
      const int id = wire[31] & 0x7F;
      if (is_person(id) || is_xtest(id)) pending_source_ = id;
      return;
    }
    if (type < KeyPress || type > MotionNotify) return;
    Seen s;
    s.type = type;
    s.detail = wire[1];
    s.time = field<uint32_t>(wire, 4);
    s.x = field<int16_t>(wire, 20);
    s.y = field<int16_t>(wire, 22);
    s.source = pending_source_;
    s.arrival_ns = now_ns();
    pending_source_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(s);
  }

  Display *ctrl_ = nullptr;
  Display *data_ = nullptr;
  int xi_opcode_ = 0, xi_event_ = 0;
  XRecordContext context_ = 0;
  bool started_ = false;
  int pending_source_ = 0;
  std::vector<int> person_, xtest_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  int wake_fd_ = -1;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

// What the person does: one key, button or move per step.
struct Step {
  enum Kind { Key, Button, Move } kind = Key;
  bool down = false;
  KeySym sym = 0;
  unsigned button = 0;
  int x = 0, y = 0;
};

// Letter taps, every fifth with Shift around it; exactly n events (n even).
std::vector<Step> key_steps(size_t n) {
  const std::string letters = "morixrecordsandplaysbackwhatyoutypeandclickquietly";
  std::vector<Step> steps;
  for (size_t i = 0; steps.size() < n; ++i) {
    const KeySym sym = static_cast<KeySym>(letters[i % letters.size()]);
    const bool shift = i % 5 == 4 && steps.size() + 4 <= n;
    if (shift) steps.push_back({Step::Key, true, XK_Shift_L, 0, 0, 0});
    steps.push_back({Step::Key, true, sym, 0, 0, 0});
    steps.push_back({Step::Key, false, sym, 0, 0, 0});
    if (shift) steps.push_back({Step::Key, false, XK_Shift_L, 0, 0, 0});
  }
  return steps;
}

constexpr int kMouseStartX = 140, kMouseStartY = 130;

// Moves inside the test application's window (400x300+100+100), with a click of button 1 or 3 in
// every ten events; exactly n events.
std::vector<Step> mouse_steps(size_t n) {
  std::vector<Step> steps;
  int x = kMouseStartX, y = kMouseStartY;
  unsigned clicks = 0, moves = 0;
  while (steps.size() < n) {
    const size_t slot = steps.size() % 10;
    if (slot == 8 && steps.size() + 2 <= n) {
      const unsigned b = clicks++ % 3 == 2 ? 3 : 1;
      steps.push_back({Step::Button, true, 0, b, x, y});
      steps.push_back({Step::Button, false, 0, b, x, y});
      continue;
    }
    ++moves;
    x = 120 + static_cast<int>((moves * 37) % 360);
    y = 120 + static_cast<int>((moves * 23) % 260);
    steps.push_back({Step::Move, false, 0, 0, x, y});
  }
  return steps;
}

void inject(testsupport::Hardware &hw, const Step &s) {
  switch (s.kind) {
    case Step::Key:
      hw.key(s.sym, s.down);
      break;
    case Step::Button:
      hw.button(static_cast<int>(s.button), s.down);
      break;
    case Step::Move:
      hw.move(s.x, s.y);
      break;
  }
}

bool as_injected(const Step &s, const Seen &e) {
  switch (s.kind) {
    case Step::Key:
      return e.type == (s.down ? KeyPress : KeyRelease);
    case Step::Button:
      return e.type == (s.down ? ButtonPress : ButtonRelease) && e.detail == s.button &&
             e.x == s.x && e.y == s.y;
    case Step::Move:
      return e.type == MotionNotify && e.x == s.x && e.y == s.y;
  }
  return false;
}

// The bare reference player: the person's events played with XTEST on a connection of its own, in a
// thread of the bench, at the spacing the server gave them. One clock_nanosleep to each due time
// (absolute, CLOCK_MONOTONIC), what is due then sent together and flushed once. Returns the
// thread's CPU time for the playing (the connection's opening and closing left out), -1 when it
// could not play.
int64_t bare_play(const std::string &display, const std::vector<Seen> &events) {
  int64_t cpu = -1;
  std::thread player([&] {
    Display *d = XOpenDisplay(display.c_str());
    if (!d) return;
    XSync(d, False);
    timespec c0{}, c1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    const int64_t start = now_ns() + 20000000;
    int x = -1, y = -1;
    for (size_t i = 0; i < events.size();) {
      const uint32_t at = events[i].time - events[0].time;
      sleep_until_ns(start + int64_t{at} * 1000000);
      for (; i < events.size() && events[i].time - events[0].time == at; ++i) {
        const Seen &e = events[i];
        if (e.type == KeyPress || e.type == KeyRelease) {
          XTestFakeKeyEvent(d, e.detail, e.type == KeyPress, CurrentTime);
          continue;
        }
        if (e.type == MotionNotify || e.x != x || e.y != y) {
          XTestFakeMotionEvent(d, -1, e.x, e.y, CurrentTime);
          x = e.x;
          y = e.y;
        }
        if (e.type != MotionNotify)
          XTestFakeButtonEvent(d, e.detail, e.type == ButtonPress, CurrentTime);
      }
      XFlush(d);
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    cpu = (int64_t{c1.tv_sec} - c0.tv_sec) * 1000000000 + (c1.tv_nsec - c0.tv_nsec);
    XSync(d, False);
    XCloseDisplay(d);
  });
  player.join();
  return cpu;
}

// A replay set against the person's events: LCS alignment on kind and key or button.
struct Comparison {
  size_t missing = 0, extra = 0, misplaced = 0, matched = 0;
  std::vector<double> interval_error_ms;    // server timestamps
  std::vector<double> interval_error_fine;  // watcher's clock, microseconds
  double original_ms = 0, replay_ms = 0;    // first to last matched event, server time
  double original_fine = 0, replay_fine = 0;
};

bool same_kind(const Seen &a, const Seen &b) {
  return a.type == b.type && (a.type == MotionNotify || a.detail == b.detail);
}

Comparison compare(const std::vector<Seen> &orig, const std::vector<Seen> &replay) {
  const size_t n = orig.size(), m = replay.size();
  std::vector<uint16_t> dp((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> uint16_t & { return dp[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      at(i, j) = same_kind(orig[i], replay[j]) ? static_cast<uint16_t>(at(i + 1, j + 1) + 1)
                                               : std::max(at(i + 1, j), at(i, j + 1));
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (same_kind(orig[i], replay[j]) && at(i, j) == at(i + 1, j + 1) + 1) {
      pairs.emplace_back(i++, j++);
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  Comparison c;
  c.matched = pairs.size();
  c.missing = n - pairs.size();
  c.extra = m - pairs.size();
  for (size_t k = 0; k < pairs.size(); ++k) {
    const Seen &o = orig[pairs[k].first], &r = replay[pairs[k].second];
    if (o.type >= ButtonPress && (o.x != r.x || o.y != r.y)) ++c.misplaced;
    if (k == 0) continue;
    const Seen &po = orig[pairs[k - 1].first], &pr = replay[pairs[k - 1].second];
    const double dor = static_cast<int32_t>(o.time - po.time);
    const double drp = static_cast<int32_t>(r.time - pr.time);
    c.interval_error_ms.push_back(std::abs(drp - dor));
    c.interval_error_fine.push_back(std::abs(static_cast<double>((r.arrival_ns - pr.arrival_ns) -
                                                                 (o.arrival_ns - po.arrival_ns))) /
                                    1000.0);
  }
  if (pairs.size() >= 2) {
    const Seen &o0 = orig[pairs.front().first], &o1 = orig[pairs.back().first];
    const Seen &r0 = replay[pairs.front().second], &r1 = replay[pairs.back().second];
    c.original_ms = static_cast<int32_t>(o1.time - o0.time);
    c.replay_ms = static_cast<int32_t>(r1.time - r0.time);
    c.original_fine = static_cast<double>(o1.arrival_ns - o0.arrival_ns) / 1e6;
    c.replay_fine = static_cast<double>(r1.arrival_ns - r0.arrival_ns) / 1e6;
  }
  return c;
}

// The journal events of a macro as stored in its file, read through the data base.
long stored_events(const std::string &file, const std::string &name) {
  if (!mc::begin_file(file, mc::Open::Existing)) return -1;
  long n = -1;
  const int16_t m = mc::find_macro(name);
  if (m != MDEX_NONE && DB_GET_EVENT_START(m, 1)) {
    n = 0;
    for (;;) {
      int16_t count = 0;
      const int16_t type = DB_GET_EVENT_TYPE(&count);
      if (type < 0 || type == EVT_END) break;
      unsigned char data[EVT_DATA_MAX] = {};
      if (DB_GET_EVENT_NEXT(data) < 0) break;
      if (type == EVT_JOURNAL) ++n;
    }
    DB_GET_EVENT_STOP();
  }
  mc::end_file();
  return n;
}

uint16_t key_param(uint16_t vk, uint8_t scan) {
  return static_cast<uint16_t>(vk | (scan << 8));
}

// The server, the person, the focused application and the watcher, shared by every benchmark.
struct Rig {
  testsupport::Xvfb xvfb;
  testsupport::Hardware hw;
  testsupport::Child app;
  testsupport::XLog log{"/dev/null"};
  Watcher watcher;
  testsupport::TempFolder scratch{"morix-x11-bench"};
  std::string folder;
  Window app_window = 0;
  std::string why;  // why the rig is not ready, "" when it is
  unsigned runs = 0;
  int64_t empty_record_ns = -1, empty_play_ns = -1;
  double macro_key_p50_us = 0;  // the swallowed macro key's press to its first key, this run

  bool start() {
    if (testsupport::xvfb_path().empty()) return fail("Xvfb is not installed");
    if (!xvfb.start()) return fail("Xvfb did not start");
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("MORIX_INSTANCE", "private", 1);
    unsetenv("MORIX_DESKTOP");
    if (!scratch.made()) return fail("cannot make a folder");
    folder = scratch.path();
    if (!hw.open(xvfb.display())) return fail("cannot open the Xvfb devices");
    log = testsupport::XLog(folder + "/app.log");
    if (!app.start(MORIX_XLOG_APP, {"--display", xvfb.display(), "--log", log.path()}))
      return fail("cannot start the test application");
    if (!log.wait_for("ready")) return fail("the test application is not ready");
    const std::string ready = log.find("ready window=");
    app_window = std::strtoul(ready.c_str() + ready.find('=') + 1, nullptr, 16);
    if (!watcher.open(xvfb.display(), &why)) return false;
    return true;
  }

  void stop() {
    watcher.close();
    app.stop();
    hw.close();
    xvfb.stop();
  }

  bool fail(const char *text) {
    why = text;
    return false;
  }

  void focus(Window w) {
    XSetInputFocus(hw.display(), w, RevertToParent, CurrentTime);
    hw.sync();
  }

  std::string path(const std::string &leaf) const { return folder + "/" + leaf; }

  // CPU of a morix record that records nothing: start-up, the grabs, the stop key, the end.
  int64_t empty_record() {
    const std::string file = path("empty-rec-" + std::to_string(++runs) + ".mxm");
    testsupport::Child m;
    if (!m.start(morix_path(), {"record", file, "Empty", "--stop-key", "F12"}, path("er.out"),
                 path("er.err")))
      return -1;
    if (!wait_for_count(path("er.err"), "recording into", 1, 15s)) return -1;
    std::this_thread::sleep_for(80ms);
    hw.tap(XK_F12);
    hw.sync();
    int64_t cpu = -1;
    m.wait(30s, &cpu);
    return cpu;
  }

  // CPU of a morix play of a macro without events.
  int64_t empty_play() {
    const std::string file = path("empty-play.mxm");
    if (access(file.c_str(), F_OK) != 0) {
      if (!mc::begin_file(file, mc::Open::CreateIfMissing)) return -1;
      const int16_t m =
          mc::define_macro({mc::mouse_mode(MS_SCREEN_COORDS)}, KEY{}, "", "Empty", true);
      mc::end_file();
      if (m == MDEX_NONE) return -1;
    }
    testsupport::Child m;
    if (!m.start(morix_path(), {"play", file, "Empty"}, path("ep.out"), path("ep.err"))) return -1;
    int64_t cpu = -1;
    return m.wait(30s, &cpu) == 0 ? cpu : -1;
  }

  // The median of three of each, measured once.
  void measure_start_up() {
    if (empty_record_ns >= 0) return;
    std::vector<double> rec, play;
    for (int i = 0; i < 3; ++i) {
      rec.push_back(static_cast<double>(empty_record()));
      play.push_back(static_cast<double>(empty_play()));
    }
    empty_record_ns = static_cast<int64_t>(percentile(rec, 0.5));
    empty_play_ns = static_cast<int64_t>(percentile(play, 0.5));
  }
};

Rig *g_rig = nullptr;

struct Sequence {
  const char *name;
  bool mouse;
  size_t events;
  int spacing_ms;
};

// Records the person's sequence with morix record (ended by the stop key), plays it back with
// morix play, and sets the counters.
void BM_RecordAndReplay(benchmark::State &state, Sequence seq) {
  Rig &rig = *g_rig;
  if (!rig.why.empty()) {
    state.SkipWithError(rig.why.c_str());
    return;
  }
  rig.measure_start_up();
  const std::vector<Step> steps = seq.mouse ? mouse_steps(seq.events) : key_steps(seq.events);
  const std::string tag = std::string(seq.name) + "-" + std::to_string(++rig.runs);
  const std::string file = rig.path(tag + ".mxm"), name = seq.name;
  const std::string out = rig.path(tag + ".out"), err = rig.path(tag + ".err");
  std::vector<std::string> moves;
  if (seq.mouse) moves.push_back("--moves");

  for (auto _ : state) {
    rig.focus(rig.app_window);
    rig.hw.move(kMouseStartX, kMouseStartY);
    rig.hw.sync();
    std::this_thread::sleep_for(30ms);

    // Recording.
    testsupport::Child rec;
    std::vector<std::string> args{"record", file, name, "--stop-key", "F12"};
    args.insert(args.end(), moves.begin(), moves.end());
    if (!rec.start(morix_path(), args, out, err) ||
        !wait_for_count(err, "recording into", 1, 15s)) {
      state.SkipWithError(("morix record did not start: " + read_text(err)).c_str());
      return;
    }
    std::this_thread::sleep_for(50ms);
    const size_t mark = rig.watcher.size();
    const int64_t cpu_before = process_cpu_ns(rec.pid()), watch_before = rig.watcher.cpu_ns();
    const int64_t t0 = now_ns() + 20000000;
    const int64_t spacing = int64_t{seq.spacing_ms} * 1000000;
    std::vector<int64_t> sent(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      sleep_until_ns(t0 + static_cast<int64_t>(i) * spacing);
      inject(rig.hw, steps[i]);
      sent[i] = now_ns();
    }
    rig.hw.sync();
    const bool all_seen = rig.watcher.wait_for(mark, true, steps.size(), 5s);
    std::this_thread::sleep_for(30ms);  // morix takes them in as the watcher does
    const int64_t cpu_after = process_cpu_ns(rec.pid()), watch_after = rig.watcher.cpu_ns();
    rig.hw.tap(XK_F12);
    rig.hw.sync();
    int64_t rec_cpu = -1;
    const int rec_rc = rec.wait(30s, &rec_cpu);
    if (!all_seen || rec_rc != 0) {
      state.SkipWithError(("recording failed: " + read_text(err) + read_text(out)).c_str());
      return;
    }
    std::vector<Seen> person = rig.watcher.person_since(mark);
    person.resize(steps.size());  // the stop key comes after
    // The watcher must have seen exactly what was injected; how late it saw it is the noise in
    // its own clock's figures.
    std::vector<double> watch_delay;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (!as_injected(steps[i], person[i])) {
        state.SkipWithError("the watcher saw other events than the person made");
        return;
      }
      watch_delay.push_back(static_cast<double>(person[i].arrival_ns - sent[i]) / 1000.0);
    }
    const long stored = stored_events(file, name);

    // Replay.
    rig.hw.move(kMouseStartX, kMouseStartY);
    rig.hw.sync();
    std::this_thread::sleep_for(50ms);
    const size_t mark2 = rig.watcher.size();
    testsupport::Child play;
    args = {"play", file, name};
    args.insert(args.end(), moves.begin(), moves.end());
    if (!play.start(morix_path(), args, out, err)) {
      state.SkipWithError("morix play did not start");
      return;
    }
    int64_t play_cpu = -1;
    const int play_rc = play.wait(30s, &play_cpu);
    rig.watcher.wait_for(mark2, false, steps.size(), 1s);
    std::this_thread::sleep_for(50ms);  // whatever comes late is extra
    if (play_rc != 0) {
      state.SkipWithError(("morix play failed: " + read_text(err)).c_str());
      return;
    }
    const std::vector<Seen> replay = rig.watcher.xtest_since(mark2);
    const Comparison c = compare(person, replay);

    // The bare player on the same sequence, right after: its CPU is the floor for a player that
    // wakes once per due time.
    rig.hw.move(kMouseStartX, kMouseStartY);
    rig.hw.sync();
    std::this_thread::sleep_for(50ms);
    const size_t mark3 = rig.watcher.size();
    const int64_t bare_cpu = bare_play(rig.xvfb.display(), person);
    rig.watcher.wait_for(mark3, false, steps.size(), 1s);
    std::this_thread::sleep_for(50ms);
    const Comparison bare = compare(person, rig.watcher.xtest_since(mark3));
    if (const char *dump = std::getenv("X11_BENCH_DUMP")) {
      // One line per event: sent (person only), server ms, watcher's arrival, source, kind.
      std::ofstream f(std::string(dump) + "/" + tag + ".txt");
      for (size_t i = 0; i < person.size(); ++i)
        f << "P " << sent[i] << ' ' << person[i].time << ' ' << person[i].arrival_ns << ' '
          << person[i].source << ' ' << person[i].type << ' ' << person[i].detail << '\n';
      for (const Seen &r : replay)
        f << "R 0 " << r.time << ' ' << r.arrival_ns << ' ' << r.source << ' ' << r.type << ' '
          << r.detail << '\n';
    }
    state.SetIterationTime(c.replay_ms / 1000.0);

    const auto n = static_cast<double>(steps.size());
    state.counters["stored/inj"] = static_cast<double>(stored) / n;
    state.counters["missing"] = static_cast<double>(c.missing);
    state.counters["extra"] = static_cast<double>(c.extra);
    state.counters["misplaced"] = static_cast<double>(c.misplaced);
    state.counters["ierr_p50_ms"] = percentile(c.interval_error_ms, 0.5);
    state.counters["ierr_p99_ms"] = percentile(c.interval_error_ms, 0.99);
    state.counters["ierr_fine_p50_us"] = percentile(c.interval_error_fine, 0.5);
    state.counters["ierr_fine_p99_us"] = percentile(c.interval_error_fine, 0.99);
    state.counters["dur_err_%"] = c.original_ms > 0 ? (c.replay_ms / c.original_ms - 1) * 100 : 0;
    state.counters["dur_fine_err_%"] =
        c.original_fine > 0 ? (c.replay_fine / c.original_fine - 1) * 100 : 0;
    state.counters["rec_cpu_us/ev"] =
        static_cast<double>(rec_cpu - rig.empty_record_ns) / 1000.0 / n;
    state.counters["rec_win_cpu_us/ev"] = static_cast<double>(cpu_after - cpu_before) / 1000.0 / n;
    state.counters["watch_cpu_us/ev"] =
        static_cast<double>(watch_after - watch_before) / 1000.0 / n;
    state.counters["watch_delay_p99_us"] = percentile(watch_delay, 0.99);
    state.counters["rec_startup_ms"] = static_cast<double>(rig.empty_record_ns) / 1e6;
    state.counters["play_startup_ms"] = static_cast<double>(rig.empty_play_ns) / 1e6;
    const double play_us = static_cast<double>(play_cpu - rig.empty_play_ns) / 1000.0 / n;
    const double bare_us = static_cast<double>(bare_cpu) / 1000.0 / n;
    state.counters["play_cpu_us/ev"] = play_us;
    state.counters["bare_cpu_us/ev"] = bare_us;
    state.counters["play/bare"] = bare_us > 0 ? play_us / bare_us : 0;
    state.counters["bare_lost"] = static_cast<double>(bare.missing + bare.extra);
  }
}

BENCHMARK_CAPTURE(BM_RecordAndReplay, keys_5ms, Sequence{"keys5", false, 400, 5})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordAndReplay, keys_20ms, Sequence{"keys20", false, 400, 20})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordAndReplay, mouse_5ms, Sequence{"mouse5", true, 240, 5})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A focused top-level window of the bench's own, whose key and focus events are timed as they are
// read from its connection.
class FocusWindow {
 public:
  struct Got {
    int type = 0;
    unsigned keycode = 0;
    int mode = 0;  // focus events: NotifyNormal, NotifyGrab, NotifyUngrab
    int64_t at_ns = 0;
  };

  ~FocusWindow() { close(); }

  bool open(const std::string &display) {
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) return false;
    const int screen = DefaultScreen(dpy_);
    win_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 600, 100, 300, 200, 0,
                               BlackPixel(dpy_, screen), WhitePixel(dpy_, screen));
    XStoreName(dpy_, win_, "x11_bench");
    XSelectInput(dpy_, win_, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
    XMapWindow(dpy_, win_);
    for (;;) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type == MapNotify) break;
    }
    XSetInputFocus(dpy_, win_, RevertToParent, CurrentTime);
    XSync(dpy_, False);
    drain();
    return true;
  }

  void close() {
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }

  // Forgets what has come so far.
  void drain() {
    XSync(dpy_, False);
    while (XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
    }
  }

  // The next event that pred accepts, by deadline; the others are passed to seen (when given).
  bool wait(const std::function<bool(const Got &)> &pred, int64_t deadline, Got *got,
            const std::function<void(const Got &)> &seen = nullptr) {
    for (;;) {
      while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        Got g;
        g.at_ns = now_ns();
        g.type = ev.type;
        if (ev.type == KeyPress || ev.type == KeyRelease) g.keycode = ev.xkey.keycode;
        if (ev.type == FocusIn || ev.type == FocusOut) g.mode = ev.xfocus.mode;
        if (pred(g)) {
          *got = g;
          return true;
        }
        if (seen) seen(g);
      }
      const int64_t left = deadline - now_ns();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left / 1000000 + 1));
    }
  }

  Window window() const { return win_; }
  unsigned keycode(KeySym sym) const { return XKeysymToKeycode(dpy_, sym); }

 private:
  Display *dpy_ = nullptr;
  Window win_ = 0;
};

// morix run on a file with a macro key bound to another application (F7: decided, replayed), a
// universal macro key (F8: swallowed, plays X); F6 is bound to nothing.
bool start_run(Rig &rig, testsupport::Child &morix, std::string *err_path) {
  const std::string file = rig.path("latency.mxm");
  if (access(file.c_str(), F_OK) != 0) {
    if (!mc::begin_file(file, mc::Open::CreateIfMissing)) return false;
    std::vector<mc::Event> other{mc::mouse_mode(MS_SCREEN_COORDS),
                                 mc::journal(WM_KEYDOWN, key_param('Q', 0x10), 1, 0),
                                 mc::journal(WM_KEYUP, key_param('Q', 0x10), 1, 1)};
    std::vector<mc::Event> greet{mc::mouse_mode(MS_SCREEN_COORDS),
                                 mc::journal(WM_KEYDOWN, key_param('X', 0x2D), 1, 0),
                                 mc::journal(WM_KEYUP, key_param('X', 0x2D), 1, 1)};
    KEY f7{}, f8{};
    VK_TO_KEY(VK_F7, &f7);
    VK_TO_KEY(VK_F8, &f8);
    const bool ok = mc::define_macro(other, f7, "OTHERAPP", "Elsewhere", false) != MDEX_NONE &&
                    mc::define_macro(greet, f8, "", "Greet", true) != MDEX_NONE;
    mc::end_file();
    if (!ok) return false;
  }
  const std::string tag = "run-" + std::to_string(++rig.runs);
  *err_path = rig.path(tag + ".err");
  return morix.start(morix_path(), {"run", file}, rig.path(tag + ".out"), *err_path) &&
         wait_for_count(*err_path, "running on", 1, 15s);
}

// The bare reference for a macro key: a client that grabs a key with the keyboard frozen at its
// press and, when the press comes, lets the keyboard go on, ends the grab and sends its key with
// XTEST, all on the one connection, from a thread of the bench.
class Relay {
 public:
  ~Relay() { stop(); }

  bool start(const std::string &display, KeySym key, KeySym plays) {
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) return false;
    key_ = XKeysymToKeycode(dpy_, key);
    plays_ = XKeysymToKeycode(dpy_, plays);
    XGrabKey(dpy_, static_cast<int>(key_), 0, DefaultRootWindow(dpy_), False, GrabModeAsync,
             GrabModeSync);
    XSync(dpy_, False);
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void stop() {
    if (thread_.joinable()) {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(stop_fd_, &one, sizeof one);
      thread_.join();
    }
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    if (stop_fd_ >= 0) ::close(stop_fd_);
    stop_fd_ = -1;
  }

 private:
  void run() {
    for (;;) {
      while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type != KeyPress || ev.xkey.keycode != key_) continue;
        XAllowEvents(dpy_, AsyncKeyboard, ev.xkey.time);
        XUngrabKeyboard(dpy_, CurrentTime);
        XTestFakeKeyEvent(dpy_, plays_, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, plays_, False, CurrentTime);
        XFlush(dpy_);
      }
      pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      poll(fds, 2, -1);
      if (fds[1].revents & POLLIN) return;
    }
  }

  Display *dpy_ = nullptr;
  unsigned key_ = 0, plays_ = 0;
  int stop_fd_ = -1;
  std::thread thread_;
};

enum class Press { Unbound, Replayed, Swallowed, Relay };

// The time from the person's press to what the focused window gets, per press: the key itself
// (unbound or replayed), the end of the grab (FocusIn NotifyUngrab: the key decided and swallowed
// or replayed), and for a swallowed macro key the macro's first played key. A played press that
// never arrives, its release arriving alone, is counted as a first key lost; its time is left out.
void BM_HotkeyLatency(benchmark::State &state, Press kind) {
  Rig &rig = *g_rig;
  if (!rig.why.empty()) {
    state.SkipWithError(rig.why.c_str());
    return;
  }
  FocusWindow window;
  if (!window.open(rig.xvfb.display())) {
    state.SkipWithError("cannot open the bench's window");
    return;
  }
  testsupport::Child morix;
  Relay relay;
  std::string err;
  if (kind == Press::Relay) {
    if (!relay.start(rig.xvfb.display(), XK_F9, XK_x)) {
      state.SkipWithError("the relay did not start");
      return;
    }
  } else if (!start_run(rig, morix, &err)) {
    state.SkipWithError("morix run did not start");
    return;
  }
  const KeySym sym = kind == Press::Unbound    ? XK_F6
                     : kind == Press::Replayed ? XK_F7
                     : kind == Press::Relay    ? XK_F9
                                               : XK_F8;
  const unsigned code = window.keycode(sym);
  // What arrives for the press: the key, or the macro's (or the relay's) X.
  const bool plays = kind == Press::Swallowed || kind == Press::Relay;
  const unsigned expect = plays ? window.keycode(XK_x) : code;
  std::vector<double> arrive, ungrab;
  size_t played = 0, lost = 0, first_key_lost = 0;
  for (auto _ : state) {
    window.drain();
    int64_t ungrab_at = 0;
    auto note = [&](const FocusWindow::Got &e) {
      if (e.type == FocusIn && e.mode == NotifyUngrab && !ungrab_at) ungrab_at = e.at_ns;
    };
    auto ours = [&](const FocusWindow::Got &e) {
      return (e.type == KeyPress || e.type == KeyRelease) && e.keycode == expect;
    };
    FocusWindow::Got got;
    const int64_t t0 = now_ns();
    rig.hw.key(sym, true);
    const bool ok = window.wait(ours, t0 + 1000000000, &got, note);
    rig.hw.key(sym, false);
    if (!ok) {
      ++lost;
      state.SetIterationTime(1.0);
    } else {
      if (got.type == KeyRelease) {
        ++first_key_lost;
      } else {
        arrive.push_back(static_cast<double>(got.at_ns - t0) / 1000.0);
        window.wait([&](const FocusWindow::Got &e) { return ours(e) && e.type == KeyRelease; },
                    now_ns() + 1000000000, &got);
      }
      if (ungrab_at) ungrab.push_back(static_cast<double>(ungrab_at - t0) / 1000.0);
      const int64_t decided = kind != Press::Unbound && ungrab_at ? ungrab_at : got.at_ns;
      state.SetIterationTime(static_cast<double>(decided - t0) / 1e9);
    }
    // The next press must find the playback over and the person's devices free again.
    if (kind == Press::Swallowed) wait_for_count(err, "played \"Greet\"", ++played, 2s);
    std::this_thread::sleep_for(plays || !ok ? 3ms : 0ms);
  }
  if (kind == Press::Relay) {
    relay.stop();
  } else {
    morix.signal(SIGTERM);
    morix.wait(30s);
  }
  state.counters["arrive_p50_us"] = percentile(arrive, 0.5);
  state.counters["arrive_p99_us"] = percentile(arrive, 0.99);
  if (kind != Press::Unbound) {
    state.counters["ungrab_p50_us"] = percentile(ungrab, 0.5);
    state.counters["ungrab_p99_us"] = percentile(ungrab, 0.99);
  }
  if (plays) state.counters["first_key_lost"] = static_cast<double>(first_key_lost);
  if (kind == Press::Swallowed) rig.macro_key_p50_us = percentile(arrive, 0.5);
  if (kind == Press::Relay && rig.macro_key_p50_us > 0)
    state.counters["macro_key/relay"] = rig.macro_key_p50_us / percentile(arrive, 0.5);
  state.counters["lost"] = static_cast<double>(lost);
  if (const char *dump = std::getenv("X11_BENCH_DUMP")) {
    std::ofstream f(std::string(dump) + "/latency-" + std::to_string(static_cast<int>(kind)) +
                    ".txt");
    for (size_t i = 0; i < arrive.size(); ++i)
      f << arrive[i] << ' ' << (i < ungrab.size() ? ungrab[i] : 0) << '\n';
  }
  rig.focus(rig.app_window);
}

BENCHMARK_CAPTURE(BM_HotkeyLatency, unbound_key, Press::Unbound)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HotkeyLatency, replayed_hotkey, Press::Replayed)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HotkeyLatency, swallowed_macro_key, Press::Swallowed)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HotkeyLatency, bare_relay, Press::Relay)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  XInitThreads();
  return run_benchmarks_on_rig(argc, argv, "x11_bench", &g_rig);
}
