// Speed of the macro file's hot paths: a cache hit, DB_BEGIN of the largest blocks the library
// grows, the hotkey lookup of the keyboard hook, matching and sorting a full index.
#include <benchmark/benchmark.h>
#include <morix/morixdb.h>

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
