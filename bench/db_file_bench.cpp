// Speed of the macro file's hot paths: a cache hit, DB_BEGIN of the largest blocks the library
// grows (beside the bare reads it cannot do without), the hotkey lookup of the keyboard hook,
// matching and sorting a full index, and morix ls of the file as a whole process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <morix/morixdb.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/macro_file.h"
#include "db/hotkeys.h"
#include "db/match.h"
#include "db/state.h"
#include "platform/clock.h"
#include "tests/support/temp_folder.h"

extern char **environ;

namespace {

using benchfile::kMacros;
using benchfile::macro_key;

std::string folder() {
  static const bool instance_private = setenv("MORIX_INSTANCE", "private", 1) == 0;
  static testsupport::TempFolder folder("morix-bench");
  (void)instance_private;
  return folder.path();
}

const std::string &big_file() {
  static std::string path = [] {
    std::string p = folder() + "/big.mxm";
    benchfile::make_big_file(p);
    return p;
  }();
  return path;
}

void begin_big() {
  DB_SET_FNAME(big_file().c_str());
  if (DB_BEGIN(0, 0, 4096) != 1) std::abort();
}

void BM_ReadCacheHit16(benchmark::State &state) {
  begin_big();
  char buffer[16];
  if (DB_READ_MFILE(buffer, 200, 16) != 16) std::abort();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DB_READ_MFILE(buffer, 200, 16));
    benchmark::ClobberMemory();
  }
  DB_END();
}
BENCHMARK(BM_ReadCacheHit16)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_BeginLargeBlocks(benchmark::State &state) {
  DB_SET_FNAME(big_file().c_str());
  for (auto _ : state) {
    if (DB_BEGIN(0, 0, 4096) != 1) std::abort();
    state.PauseTiming();
    DB_END();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BeginLargeBlocks)->Unit(benchmark::kMicrosecond);

// The least DB_BEGIN of the file can cost: a bare open, a read of the header area and of both
// blocks, and a close (its target is five times this).
void BM_BareOpenThreeReads(benchmark::State &state) {
  const char *path = big_file().c_str();
  int32_t index_at = 0, names_at = 0;
  uint8_t head[128], block[16384];
  {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)) std::abort();
    std::memcpy(&index_at, head + 66, 4);
    std::memcpy(&names_at, head + 98, 4);
    close(fd);
  }
  for (auto _ : state) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(pread(fd, head, sizeof head, 0));
    benchmark::DoNotOptimize(pread(fd, block, sizeof block, index_at));
    benchmark::DoNotOptimize(pread(fd, block, sizeof block, names_at));
    close(fd);
  }
}
BENCHMARK(BM_BareOpenThreeReads)->Unit(benchmark::kMicrosecond);

// DB_BEGIN and DB_END of a program that only reads: nothing written, locked for writing or synced.
void BM_BeginEndReadOnly(benchmark::State &state) {
  DB_SET_FNAME(big_file().c_str());
  for (auto _ : state) {
    if (DB_BEGIN(0, 0, 4096) != 1) std::abort();
    DB_END();
  }
}
BENCHMARK(BM_BeginEndReadOnly)->Unit(benchmark::kMicrosecond);

void BM_HotkeyPressed600(benchmark::State &state) {
  begin_big();
  const KEY k = macro_key(416);  // application-bound to WRITE
  if (DB_HOTKEY(k, "WRITE") < 0) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(DB_HOTKEY(k, "WRITE"));
  DB_END();
}
BENCHMARK(BM_HotkeyPressed600)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HotkeyDefault600(benchmark::State &state) {
  begin_big();
  const KEY k{'C', KEY_CTRL | KEY_SHIFT | KEY_DOWN};
  if (DB_HOTKEY(k, "WRITE") != HK_CONTROL_BOX) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(DB_HOTKEY(k, "WRITE"));
  DB_END();
}
BENCHMARK(BM_HotkeyDefault600)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MatchByName600(benchmark::State &state) {
  begin_big();
  KEY none{};
  for (auto _ : state) benchmark::DoNotOptimize(DB_MATCH(0x022, none, nullptr, "Macro 123"));
  DB_END();
}
BENCHMARK(BM_MatchByName600)->Unit(benchmark::kMicrosecond);

void BM_SortByApplicationAndName600(benchmark::State &state) {
  begin_big();
  KEY none{};
  for (auto _ : state) {
    state.PauseTiming();
    if (DB_MATCH(0x020, none, nullptr, nullptr) < kMacros) std::abort();
    state.ResumeTiming();
    benchmark::DoNotOptimize(DB_SORT(0x006));
  }
  DB_END();
}
BENCHMARK(BM_SortByApplicationAndName600)->Unit(benchmark::kMicrosecond);

int by_application_and_name(const void *a, const void *b) {
  return db::compare_sort_keys(*static_cast<const db::SortKey *>(a),
                               *static_cast<const db::SortKey *>(b), SORT_APPL | SORT_NAME);
}

// DB_SORT against the C library's qsort with the same comparison, of the same 600 entries whose
// keys were taken beforehand. Each iteration times both on the unsorted list; the manual time is
// DB_SORT's, the counters give qsort's and the ratio.
void BM_SortAgainstQsort600(benchmark::State &state) {
  begin_big();
  KEY none{};
  if (DB_MATCH(0x020, none, nullptr, nullptr) < kMacros) std::abort();
  std::vector<db::SortKey> unsorted;
  for (int16_t m; (m = DB_GET_MDEX_NEXT()) != MDEX_NONE;) {
    db::Access a;
    int16_t error = 0;
    unsorted.push_back(db::sort_key(m, SORT_APPL | SORT_NAME, error));
  }
  std::vector<db::SortKey> work;
  using Clock = std::chrono::steady_clock;
  double sort_s = 0, qsort_s = 0;
  for (auto _ : state) {
    if (DB_MATCH(0x020, none, nullptr, nullptr) < kMacros) std::abort();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(DB_SORT(SORT_APPL | SORT_NAME));
    const auto t1 = Clock::now();
    work = unsorted;
    const auto t2 = Clock::now();
    std::qsort(work.data(), work.size(), sizeof(db::SortKey), by_application_and_name);
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(s);
    sort_s += s;
    qsort_s += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["qsort_us"] = qsort_s * 1e6 / double(state.iterations());
  state.counters["x_qsort"] = sort_s / qsort_s;
  DB_END();
}
BENCHMARK(BM_SortAgainstQsort600)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A program run to its end, its standard output to /dev/null.
void run_to_end(const char *program, const std::vector<std::string> &args) {
  std::vector<char *> argv{const_cast<char *>(program)};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, program, &files, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::abort();
}

// morix ls of the file of 600 macros as a whole process (start, listing, end), and the same for
// ls -l of it: its target is 1.5 times ls -l's.
void BM_MorixLsProcess(benchmark::State &state) {
  const std::string file = big_file();
  for (auto _ : state) run_to_end(MORIX_PATH, {"ls", file});
}
BENCHMARK(BM_MorixLsProcess)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
void BM_LsLongProcess(benchmark::State &state) {
  const std::string file = big_file();
  for (auto _ : state) run_to_end("ls", {"-l", file});
}
BENCHMARK(BM_LsLongProcess)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Baselines of the cache hit: an export that only takes the instance lock, and the system clock.
void BM_LockOnly(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(DB_GET_MAX_MDEX());
}
BENCHMARK(BM_LockOnly);
void BM_ClockOnly(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetCurrentTime());
}
BENCHMARK(BM_ClockOnly);

}  // namespace

BENCHMARK_MAIN();
