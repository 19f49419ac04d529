// The hooks engine's callbacks run for every input event of the system.
#include <benchmark/benchmark.h>
#include <morix/morixdb.h>
#include <morix/morixwh.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "hooks/state.h"
#include "platform/input/system_hooks.h"
#include "platform/messages.h"
#include "platform/window/test_desktop.h"
#include "platform/window/window.h"
#include "tests/support/temp_folder.h"

namespace {

// Times three hook callbacks, KEY_HOOK, JOUR_REC and PL_HOOK, by calling them directly against a
// simulated desktop. Each benchmark runs begin_desktop, starts the hook, recording or playback it
// needs, loops over the callback, then stops that and runs end_desktop. Setup and teardown lie
// outside the timed loop, and a setup step that is checked and fails aborts the program.
std::unique_ptr<testsupport::TempFolder> g_folder;
std::string g_path;

// The benchmark library may call a benchmark function several times with different iteration
// counts, so everything is rebuilt here: a reset desktop, a new folder and fresh hook state.
void begin_desktop() {
  setenv("MORIX_INSTANCE", "private", 1);
  plat::desktop::reset();
  g_folder = std::make_unique<testsupport::TempFolder>("morix-hooks-bench");
  if (!g_folder->made()) std::abort();
  g_path = g_folder->file("bench.mxm");
  DB_SET_FNAME(g_path.c_str());
  if (!DB_BEGIN(0, 0, 1024)) std::abort();
  wh::reset_state();
  CN_BEGIN();
  HINSTANCE me = plat::desktop::add_application("C:\\MORIX\\MORIX.EXE");
  HWND hidden = plat::desktop::add_window(me, 0, 0, 4, 1);
  ShowWindow(hidden, SW_HIDE);
  SET_WINDOW(hidden);
  SET_INSTANCE(me);
  HINSTANCE notepad = plat::desktop::add_application("C:\\WINDOWS\\NOTEPAD.EXE");
  plat::desktop::add_window(notepad, 10, 5, 40, 10);
}

// The database ends before its folder goes, since the macro file lives in that folder.
void end_desktop() {
  DB_END();
  g_folder.reset();
}

// No macro is defined in the new file, so the key matches none.
void BM_KeyHookUnboundPress(benchmark::State &state) {
  begin_desktop();
  HOOK_KEYS();
  // Low word 1 is the repeat count, 0x10 above it the scan code; bit 31 clear means a press.
  const LPARAM data = static_cast<LPARAM>(0x00100001u);  // Q pressed
  for (auto _ : state) benchmark::DoNotOptimize(KEY_HOOK(HC_ACTION, 'Q', data));
  UNHOOK_KEYS();
  end_desktop();
}
BENCHMARK(BM_KeyHookUnboundPress);

void BM_JourRecAcceptedEvent(benchmark::State &state) {
  begin_desktop();
  if (!WRC_START(0, 0)) std::abort();
  // 0x1E41 holds the scan code 0x1E in its high byte and the virtual key 0x41, A, in its low byte.
  EVENTMSG down{WM_KEYDOWN, 0x1E41, 1, 0}, up{WM_KEYUP, 0x1E41, 1, 0};
  wh::State &s = wh::state();
  int32_t t = 0;
  for (auto _ : state) {
    // Times keep rising across passes: 0 and 1, then 2 and 3.
    down.time = t++;
    JOUR_REC(HC_ACTION, 0, reinterpret_cast<LPARAM>(&down));
    up.time = t++;
    JOUR_REC(HC_ACTION, 0, reinterpret_cast<LPARAM>(&up));
    // Keep the ring from filling, so that only the ring is measured.
    s.flush_index = s.write_index;
  }
  // Each pass records a press and a release, hence two items.
  state.SetItemsProcessed(state.iterations() * 2);
  WRC_STOP();
  end_desktop();
}
BENCHMARK(BM_JourRecAcceptedEvent);

void BM_PlHookGetNextTimedEvent(benchmark::State &state) {
  begin_desktop();
  DB_PUT_EVENT_START();
  uint8_t mode[2] = {MS_SCREEN_COORDS, 0};
  DB_PUT_EVENT_NEXT(EVT_MOUSE_MODE, 2, mode);
  EVENTMSG a{WM_KEYDOWN, 0x1E41, 1, 0}, b{WM_KEYUP, 0x1E41, 1, 100000};
  DB_PUT_EVENT_NEXT(EVT_JOURNAL, 10, &a);
  DB_PUT_EVENT_NEXT(EVT_JOURNAL, 10, &b);
  DB_PUT_EVENT_STOP();
  MACRO_REC rec{};
  rec.flags = MACRO_UNIVERSAL;
  std::strcpy(rec.name, "Bench");
  int16_t mdex = DB_DEFINE_MACRO(&rec);
  if (mdex < 0 || !WPL_START(mdex, 50, 1, 0)) std::abort();
  EVENTMSG out{};
  PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&out));  // times the first event
  PL_HOOK(HC_SKIP, 0, 0);
  PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&out));  // the second, due in 100 s
  wh::State &s = wh::state();
  for (auto _ : state) {
    // With no HC_SKIP in the loop, each pass asks again for the same pending event.
    benchmark::DoNotOptimize(PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&out)));
    s.getnext_count = 0;  // as if the system moved on now and then: no substitutes
  }
  WPL_STOP();
  end_desktop();
}
BENCHMARK(BM_PlHookGetNextTimedEvent);

}  // namespace

BENCHMARK_MAIN();
