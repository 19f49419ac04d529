// The main of a benchmark that runs against a rig of its own (a private X server, programs): the
// counters as a table unless asked otherwise, the rig started once for all benchmarks, and why it
// did not start said on standard error (each benchmark then reports the reason as its error).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

template <class Rig>
int run_benchmarks_on_rig(int argc, char **argv, const char *program, Rig **current) {
  std::vector<char *> args(argv, argv + argc);
  char tabular[] = "--benchmark_counters_tabular=true";
  bool asked = false;
  for (int i = 1; i < argc; ++i) asked = asked || std::strstr(argv[i], "counters_tabular");
  if (!asked) args.insert(args.begin() + 1, tabular);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  Rig rig;
  *current = &rig;
  if (!rig.start() && rig.why.empty()) rig.why = "the rig did not start";
  if (!rig.why.empty()) std::fprintf(stderr, "%s: %s\n", program, rig.why.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  *current = nullptr;
  rig.stop();
  return 0;
}
