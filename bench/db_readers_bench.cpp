// Programs reading macros through one shared instance at once, against one program alone in the
// same run: exports that only read (DB_GET_MACRO here) hold the instance lock together.
//
// Each reader is this program again (--reader), a process of its own as a viewer or a controller
// would be, joined to the instance that the benchmark began the file of 600 macros in. The readers
// start together, call DB_GET_MACRO over every entry for a fixed time, and report their count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <morix/morixdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/macro_file.h"
#include "platform/instance.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kReadMs = 400;

std::string g_self;      // this program, for the readers
std::string g_instance;  // the shared instance of this run
std::string g_file;

// A reader: waits for the start (the end of its input), reads for ms milliseconds, writes the
// number of reads it made to standard output.
int reader_main(int ms) {
  if (DB_GET_MAX_MDEX() <= 0) {
    // A private instance (the reference of one instance each) begins the file itself.
    DB_SET_FNAME(g_file.c_str());
    if (DB_BEGIN(0, 0, 4096) != 1) return 2;
  }
  const int16_t entries = DB_GET_MAX_MDEX();
  if (entries <= 0) return 3;
  char c;
  if (write(3, "r", 1) != 1) return 4;  // ready
  while (read(0, &c, 1) > 0) {
  }
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  uint64_t reads = 0;
  MACRO_REC r{};
  for (int16_t m = 0;; m = int16_t((m + 1) % entries)) {
    benchmark::DoNotOptimize(DB_GET_MACRO(m, &r));
    if ((++reads & 1023) == 0 && Clock::now() >= end) break;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(reads));
  return 0;
}

// Runs n readers on the instance (MORIX_INSTANCE as given) at once; reads per second of them all.
double run_readers(int n, const std::string &instance) {
  int start[2], ready[2];  // close-on-exec: a reader keeps only the ends it is given
  if (pipe2(start, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) std::abort();
  struct Reader {
    pid_t pid;
    int out;
  };
  std::vector<Reader> readers;
  for (int i = 0; i < n; ++i) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(start[0], 0);
      dup2(out[1], 1);
      dup2(ready[1], 3);
      setenv("MORIX_INSTANCE", instance.c_str(), 1);
      const std::string ms = std::to_string(kReadMs);
      execl(g_self.c_str(), g_self.c_str(), "--reader", ms.c_str(), g_file.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    readers.push_back({pid, out[0]});
  }
  close(start[0]);
  close(ready[1]);
  for (int i = 0; i < n; ++i) {
    char c;
    if (read(ready[0], &c, 1) != 1) std::abort();
  }
  close(start[1]);  // everyone starts
  uint64_t total = 0;
  for (const Reader &r : readers) {
    char text[32] = "";
    const ssize_t got = read(r.out, text, sizeof text - 1);
    close(r.out);
    int status = 0;
    waitpid(r.pid, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    total += std::strtoull(text, nullptr, 10);
  }
  close(ready[0]);
  return double(total) / (kReadMs / 1000.0);
}

// 1 and 16 readers on the shared instance, 16 on private instances for scale; the manual time is
// that of the 16 shared readers' run.
void BM_SixteenReadersOfOneSharedInstance(benchmark::State &state) {
  double one = 0, sixteen = 0, apart = 0;
  for (auto _ : state) {
    one = run_readers(1, g_instance);
    sixteen = run_readers(16, g_instance);
    apart = run_readers(16, "private");
    state.SetIterationTime(kReadMs / 1000.0);
  }
  state.counters["one_M_per_s"] = one / 1e6;
  state.counters["sixteen_M_per_s"] = sixteen / 1e6;
  state.counters["x_one"] = sixteen / one;
  state.counters["private16_M_per_s"] = apart / 1e6;
}
BENCHMARK(BM_SixteenReadersOfOneSharedInstance)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--reader") == 0) {
    g_file = argv[3];
    return reader_main(std::atoi(argv[2]));
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  g_self.assign(self, size_t(n));
  // The benchmark is a member of the shared instance of its own and holds the file begun there.
  g_instance = "bench-readers-" + std::to_string(getpid());
  setenv("MORIX_INSTANCE", g_instance.c_str(), 1);
  testsupport::TempFolder folder("morix-readers-bench");
  g_file = folder.file("big.mxm");
  benchfile::make_big_file(g_file);
  DB_SET_FNAME(g_file.c_str());
  if (DB_BEGIN(0, 0, 4096) != 1 || !plat::instance::shared()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DB_END();
  return 0;
}
