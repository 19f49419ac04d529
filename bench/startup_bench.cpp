// How long `morix --version` takes from exec to exit, beside a C++ hello started the same way: the
// cost of loading morix's libraries and starting them, which a program that only reads macro files
// pays on every run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern char **environ;

namespace {

// Runs the program with its output to /dev/null and waits for it; the seconds it took.
double run(const char *path, const char *argument) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char *argv[] = {const_cast<char *>(path), const_cast<char *>(argument), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, path, &actions, nullptr, argv, environ) != 0) {
    std::perror(path);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", path);
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

void BM_CxxHello(benchmark::State &state) {
  for (auto _ : state) state.SetIterationTime(run(STARTUP_HELLO_PATH, nullptr));
}
BENCHMARK(BM_CxxHello)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MorixVersion(benchmark::State &state) {
  for (auto _ : state) state.SetIterationTime(run(MORIX_PATH, "--version"));
}
BENCHMARK(BM_MorixVersion)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Both in turn, so that the machine's load weighs on each alike: the time of a round (one of each)
// and morix's share as a multiple of the hello's ("ratio", the target: 2 or less).
void BM_MorixVersionBesideHello(benchmark::State &state) {
  double hello = 0, morix = 0;
  for (auto _ : state) {
    const double h = run(STARTUP_HELLO_PATH, nullptr);
    const double m = run(MORIX_PATH, "--version");
    hello += h;
    morix += m;
    state.SetIterationTime(h + m);
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["hello_ms"] = hello / rounds * 1e3;
  state.counters["morix_ms"] = morix / rounds * 1e3;
  state.counters["ratio"] = morix / hello;
}
BENCHMARK(BM_MorixVersionBesideHello)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

}  // namespace

BENCHMARK_MAIN();
