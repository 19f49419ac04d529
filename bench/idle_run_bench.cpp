// What an idle morix run costs on a real X server: a private Xvfb, a focused test application and
// morix run on a small macro file in an instance of the bench's own. Once it is up (and, in one
// case, once the person has recorded, played a macro key and handed it a playback through morix
// play), nobody does anything for a while, and every thread of morix and of its guardian process
// is counted: each wake-up is a context switch (voluntary or not) in /proc/PID/task/TID/status.
// An idle program wakes for nothing; its resident memory is read at the end.
//
// IDLE_BENCH_SECONDS sets the window (60 by default); the count is reported per minute whatever
// its length. IDLE_BENCH_MORIX names another morix to run in its place (an older build, to
// compare).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <morix/events.h>
#include <morix/morixdb.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/rig_main.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/messages.h"
#include "platform/vk.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/x11_log.h"
#include "tests/support/xvfb.h"
// X headers after the others: Xlib's None macro.
// clang-format off
#include "tests/support/x11_hardware.h"
#include "tests/support/temp_folder.h"
// clang-format on

namespace {

using namespace std::chrono_literals;
namespace mc = morix::controller;

constexpr double kMaxWakeupsPerMinute = 0;
constexpr double kMaxRssMb = 30;

double window_seconds() {
  const char *s = std::getenv("IDLE_BENCH_SECONDS");
  const double v = s && *s ? std::strtod(s, nullptr) : 60;
  return v > 0 ? v : 60;
}

std::string morix_path() {
  const char *other = std::getenv("IDLE_BENCH_MORIX");
  return other && *other ? other : MORIX_PATH;
}

// The processes whose parent is pid (the guardian that morix forks, and anything it launched).
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  DIR *proc = opendir("/proc");
  if (!proc) return out;
  while (dirent *d = readdir(proc)) {
    if (d->d_name[0] < '1' || d->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + d->d_name + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // pid (comm) state ppid ...: the name may hold blanks and parentheses.
    const size_t close = all.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(all.substr(close + 1));
    char state;
    long parent = 0;
    if (rest >> state >> parent && parent == pid) out.push_back(std::atoi(d->d_name));
  }
  closedir(proc);
  return out;
}

std::string read_line_of(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

long status_field(const std::string &path, const char *name) {
  std::ifstream in(path);
  const size_t n = std::strlen(name);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':')
      return std::atol(line.c_str() + n + 1);
  return -1;
}

// The context switches of every thread of the processes so far, by "pid/tid name".
std::map<std::string, long> switches(const std::vector<pid_t> &pids) {
  std::map<std::string, long> out;
  for (pid_t pid : pids) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir) continue;
    while (dirent *d = readdir(dir)) {
      if (d->d_name[0] == '.') continue;
      const std::string task = tasks + "/" + d->d_name;
      const long voluntary = status_field(task + "/status", "voluntary_ctxt_switches");
      const long forced = status_field(task + "/status", "nonvoluntary_ctxt_switches");
      if (voluntary < 0 || forced < 0) continue;
      out[std::to_string(pid) + "/" + d->d_name + " " + read_line_of(task + "/comm")] =
          voluntary + forced;
    }
    closedir(dir);
  }
  return out;
}

uint16_t key_param(uint16_t vk, uint8_t scan) {
  return static_cast<uint16_t>(vk | (scan << 8));
}

// The server, the person and the focused application, shared by every case.
struct Rig {
  testsupport::Xvfb xvfb;
  testsupport::Hardware hw;
  testsupport::Child app;
  testsupport::TempFolder scratch{"morix-idle-bench"};
  std::string why;  // why the rig is not ready, "" when it is
  unsigned runs = 0;

  bool start() {
    if (testsupport::xvfb_path().empty()) return fail("Xvfb is not installed");
    if (!xvfb.start()) return fail("Xvfb did not start");
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    unsetenv("MORIX_DESKTOP");
    if (!scratch.made()) return fail("cannot make a folder");
    if (!hw.open(xvfb.display())) return fail("cannot open the Xvfb devices");
    const testsupport::XLog log(path("app.log"));
    if (!app.start(MORIX_XLOG_APP, {"--display", xvfb.display(), "--log", log.path()}))
      return fail("cannot start the test application");
    if (!log.wait_for("ready")) return fail("the test application is not ready");
    // The recorded macro is the application's, and what morix plays goes to it.
    const std::string ready = log.find("ready window=");
    const Window window = std::strtoul(ready.c_str() + ready.find('=') + 1, nullptr, 16);
    XSetInputFocus(hw.display(), window, RevertToParent, CurrentTime);
    hw.sync();
    return true;
  }

  void stop() {
    app.stop();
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

struct Case {
  std::vector<std::string> options;  // of morix run
  bool use_first = false;            // a recording, a macro key and a handed playback before
};

// A small macro file of its own for each run, in a folder of its own: two macros with keys.
bool make_file(const std::string &file) {
  if (!mc::begin_file(file, mc::Open::CreateIfMissing)) return false;
  std::vector<mc::Event> greet{mc::mouse_mode(MS_SCREEN_COORDS),
                               mc::journal(WM_KEYDOWN, key_param('O', 0x18), 1, 0),
                               mc::journal(WM_KEYUP, key_param('O', 0x18), 1, 10),
                               mc::journal(WM_KEYDOWN, key_param('K', 0x25), 1, 20),
                               mc::journal(WM_KEYUP, key_param('K', 0x25), 1, 30)};
  KEY f8{}, f7{};
  VK_TO_KEY(VK_F8, &f8);
  VK_TO_KEY(VK_F7, &f7);
  const bool ok = mc::define_macro(greet, f8, "", "Greet", true) != MDEX_NONE &&
                  mc::define_macro(greet, f7, "OTHERAPP", "Elsewhere", false) != MDEX_NONE;
  mc::end_file();
  return ok;
}

// What the person does first: records a macro with Ctrl+Shift+R, plays it with its key, plays
// another with its key, and has morix play hand one to the resident.
std::string use(Rig &rig, const std::string &file, const std::string &err) {
  testsupport::Hardware &hw = rig.hw;
  hw.chord({XK_Control_L, XK_Shift_L}, XK_r);
  if (!testsupport::file_shows(err, "recording started")) return "the recording did not start";
  hw.type("abc");
  hw.chord({XK_Control_L, XK_Shift_L}, XK_r);
  // Without a terminal the recording's end asks in a box; Enter takes "Macro 1" under F9.
  const bool box = testsupport::eventually([&] {
    Window focus = None;
    int revert;
    XGetInputFocus(hw.display(), &focus, &revert);
    char *name = nullptr;
    bool found = false;
    if (focus != None && focus != PointerRoot && XFetchName(hw.display(), focus, &name) && name) {
      found = std::string(name) == "Morix - New macro";
      XFree(name);
    }
    return found;
  });
  if (!box) return "the recording's box did not take the focus";
  hw.tap(XK_Return);
  if (!testsupport::file_shows(err, "defined \"Macro 1\"")) return "the recording was not defined";
  hw.tap(XK_F9);
  if (!testsupport::file_shows(err, "played \"Macro 1\"")) return "the recorded macro did not play";
  hw.tap(XK_F8);
  if (!testsupport::file_shows(err, "played \"Greet\"")) return "the macro key did not play";
  testsupport::Child play;
  if (!play.start(morix_path(), {"play", file, "Greet"}, rig.path("play.out"),
                  rig.path("play.err")))
    return "morix play did not start";
  if (play.wait(30s) != 0)
    return "morix play failed: " + testsupport::read_text(rig.path("play.err"));
  hw.sync();
  return "";
}

void BM_IdleRun(benchmark::State &state, Case c) {
  Rig &rig = *g_rig;
  if (!rig.why.empty()) {
    state.SkipWithError(rig.why.c_str());
    return;
  }
  const std::string tag = "run-" + std::to_string(++rig.runs);
  const std::string folder = rig.path(tag);
  const std::string file = folder + "/macros.mxm", err = rig.path(tag + ".err");
  // The macro file and the instance as the person's would be: shared by the programs of the
  // user (here those of this run alone).
  setenv("MORIX_INSTANCE", "private", 1);
  if (mkdir(folder.c_str(), 0700) != 0 || !make_file(file)) {
    state.SkipWithError("cannot make the macro file");
    return;
  }
  setenv("MORIX_INSTANCE", ("idle-bench-" + std::to_string(getpid()) + "-" + tag).c_str(), 1);
  std::vector<std::string> args{"run", file};
  args.insert(args.end(), c.options.begin(), c.options.end());
  testsupport::Child morix;
  if (!morix.start(morix_path(), args, rig.path(tag + ".out"), err) ||
      !testsupport::file_shows(err, "running on")) {
    state.SkipWithError(("morix run did not start: " + testsupport::read_text(err)).c_str());
    return;
  }
  if (c.use_first) {
    const std::string trouble = use(rig, file, err);
    if (!trouble.empty()) {
      state.SkipWithError((trouble + "\n" + testsupport::read_text(err)).c_str());
      return;
    }
  }
  // What the start or the person's last action set going comes to its end (a key map read again
  // after the keyboard's switch to the played keys and back, the devices given back).
  std::this_thread::sleep_for(1s);

  const double seconds = window_seconds();
  std::vector<pid_t> pids{morix.pid()};
  for (pid_t child : children_of(morix.pid())) pids.push_back(child);
  long woke = 0;
  std::string who;
  long rss_kb = -1, guardian_rss_kb = 0;
  for (auto _ : state) {
    const std::map<std::string, long> before = switches(pids);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    // Looked at four times a second (reading /proc wakes nobody), to tell when each thread woke
    // first.
    std::map<std::string, long> seen = before, after = before;
    std::map<std::string, double> first;
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_until(std::min(end, std::chrono::steady_clock::now() + 250ms));
      after = switches(pids);
      const double at =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      for (const auto &[thread, n] : after)
        if (!first.count(thread) && (!seen.count(thread) || seen[thread] != n)) first[thread] = at;
      seen = after;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    for (const auto &[thread, n] : after) {
      const auto was = before.find(thread);
      const long more = n - (was == before.end() ? 0 : was->second);
      if (more == 0 && was != before.end()) continue;
      woke += more;
      char when[48];
      std::snprintf(when, sizeof when, " (first by %.2f s)", first[thread]);
      who += (who.empty() ? "" : ", ") + thread + (was == before.end() ? " (new)" : "") + ": " +
             std::to_string(more) + when;
    }
    for (const auto &[thread, n] : before)
      if (!after.count(thread)) who += (who.empty() ? "" : ", ") + thread + " ended";
    rss_kb = status_field("/proc/" + std::to_string(morix.pid()) + "/status", "VmRSS");
    for (size_t i = 1; i < pids.size(); ++i)
      guardian_rss_kb +=
          std::max(0L, status_field("/proc/" + std::to_string(pids[i]) + "/status", "VmRSS"));
  }
  const std::map<std::string, long> threads = switches(pids);
  morix.signal(SIGTERM);
  const int code = morix.wait(30s);

  const double per_minute = static_cast<double>(woke) * 60.0 / seconds;
  state.counters["wakeups_per_min"] = per_minute;
  state.counters["window_s"] = seconds;
  state.counters["threads"] = static_cast<double>(threads.size());
  state.counters["rss_MB"] = static_cast<double>(rss_kb) / 1024.0;
  state.counters["children_rss_MB"] = static_cast<double>(guardian_rss_kb) / 1024.0;
  // A failed benchmark shows no counters: its message says what was measured.
  char measured[160];
  std::snprintf(measured, sizeof measured,
                "%ld wake-ups in %.0f s (%.1f per minute), resident memory %.1f MB", woke, seconds,
                per_minute, static_cast<double>(rss_kb) / 1024.0);
  if (code != 0) {
    state.SkipWithError(("morix run failed: " + testsupport::read_text(err)).c_str());
  } else if (rss_kb < 0) {
    state.SkipWithError("the resident memory of morix run could not be read");
  } else if (per_minute > kMaxWakeupsPerMinute || !who.empty()) {
    state.SkipWithError((std::string(measured) + "; woken: " + who).c_str());
  } else if (static_cast<double>(rss_kb) / 1024.0 > kMaxRssMb) {
    state.SkipWithError((std::string(measured) + "; the memory is over " +
                         std::to_string(static_cast<int>(kMaxRssMb)) + " MB")
                            .c_str());
  }
}

BENCHMARK_CAPTURE(BM_IdleRun, started, Case{{}, false})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleRun, window, Case{{"--window"}, false})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleRun, after_use, Case{{}, true})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char **argv) {
  return run_benchmarks_on_rig(argc, argv, "idle_run_bench", &g_rig);
}
