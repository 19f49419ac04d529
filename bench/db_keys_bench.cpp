// The keyboard hook's per-keystroke work on keys, and the per-line work of the macro view.
#include <benchmark/benchmark.h>
#include <morix/morixdb.h>

#include <cstdlib>

namespace {

// What the keyboard hook does with every key it sees: snapshot, build, compare with a table key.
void BM_HookKeyPath(benchmark::State &state) {
  const KEY bound{0x41, KEY_CTRL | KEY_SHIFT | KEY_DOWN};
  uint32_t data = 0x001E0001u;
  for (auto _ : state) {
    KEYSTATE ks;
    KEYSTATE_SYNC(&ks);
    KEY k;
    HKMSG_TO_KEY(0x41, data, ks, &k);
    benchmark::DoNotOptimize(KEY_CMP(k, bound));
    data ^= 0x80000000u;
  }
}
BENCHMARK(BM_HookKeyPath);

void BM_KeyToText(benchmark::State &state) {
  const KEY key{0x70, KEY_ALT | KEY_SHIFT};
  char text[65];
  for (auto _ : state) benchmark::DoNotOptimize(KEY_TO_TEXT(key, text, 64));
}
BENCHMARK(BM_KeyToText);

// One line of the macro view: a journal event formatted through SPF.
void BM_SpfEventLine(benchmark::State &state) {
  char line[180];
  morix::SpfArgs args(int16_t(0x0100), int16_t(0x41), int32_t(123456), 12.5);
  for (auto _ : state) {
    SPF(line, "KEY msg %x vk %d time %ld scale %f", args.data());
    benchmark::DoNotOptimize(line[0]);
  }
}
BENCHMARK(BM_SpfEventLine);

void BM_StrToValue(benchmark::State &state) {
  int32_t value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(STR_TO_VALUE("$1,234.50", &value));
    benchmark::DoNotOptimize(STR_TO_VALUE("hello", &value));
  }
}
BENCHMARK(BM_StrToValue);

}  // namespace

int main(int argc, char **argv) {
  setenv("MORIX_INSTANCE", "private", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
