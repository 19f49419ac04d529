// The viewer's screens, headless: the list of a 600-entry file built and painted, a 10,000-event
// macro view opened (read and laid out), and one page of scrolling in each window.
#include <benchmark/benchmark.h>
#include <morix/events.h>
#include <morix/morixdb.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/api.h"
#include "platform/window/ui.h"
#include "tests/support/temp_folder.h"
#include "viewer/viewer.h"

namespace {

std::unique_ptr<testsupport::TempFolder> g_folder;
std::string g_dir;
HWND g_main = 0;
// Each macro that record defines overwrites this, so after set_up it holds the last one, "Big",
// which both macro view benchmarks open.
int16_t g_big = MDEX_NONE;
int g_entries = 0;

// The events go in one by one between start and stop, and DB_DEFINE_MACRO then makes a macro of
// what was put. A step that fails returns false and leaves g_big as it was.
bool record(const std::vector<std::pair<int16_t, std::vector<uint8_t>>> &events, const char *name) {
  if (!DB_PUT_EVENT_START()) return false;
  for (const auto &[type, data] : events)
    if (!DB_PUT_EVENT_NEXT(type, static_cast<int16_t>(data.size()), data.data())) return false;
  if (!DB_PUT_EVENT_STOP()) return false;
  MACRO_REC rec{};
  std::snprintf(rec.appl, sizeof rec.appl, "APP%d", static_cast<int>(std::strlen(name)) % 7);
  std::snprintf(rec.name, sizeof rec.name, "%s", name);
  int16_t m = DB_DEFINE_MACRO(&rec);
  if (m != MDEX_NONE) g_big = m;
  return m != MDEX_NONE;
}

// One file for all benchmarks: 600 entries (590 macros and the 10 default hotkeys), then one macro
// of 10,000 events.
void set_up() {
  // Each benchmark calls this first, so a filter may pick any of them; a window that already
  // exists means the work is done.
  if (g_main != 0) return;
  setenv("MORIX_INSTANCE", "private", 1);
  g_folder = std::make_unique<testsupport::TempFolder>("morixfv-bench");
  g_dir = g_folder->path();
  setenv("MORIX_PROFILE", (g_dir + "/win.ini").c_str(), 1);
  std::string file = g_dir + "/bench.mxm";
  DB_SET_FNAME(file.c_str());
  DB_BEGIN(0, 0, 4096);
  std::vector<std::pair<int16_t, std::vector<uint8_t>>> small{{EVT_MOUSE_MODE, {1, 0}}};
  for (int i = 0; i < 5; ++i) small.push_back({EVT_SP, std::vector<uint8_t>(120, 0x5a)});
  // 7919 and 9000 share no factor, so the 590 names differ and come unsorted: 1000, 8919, 7838 and
  // so on, each with four digits.
  for (int i = 0; i < 590; ++i)
    record(small, ("Macro " + std::to_string(1000 + i * 7919 % 9000)).c_str());
  std::vector<std::pair<int16_t, std::vector<uint8_t>>> big{{EVT_MOUSE_MODE, {1, 0}}};
  for (int i = 0; i < 9998; ++i) {
    // Every third event is a mouse move and the others are key presses, with times rising by 1.
    // For i = 4 that is a press of 'E' with 4 as both its second parameter and its time.
    EVENTMSG m{static_cast<uint16_t>(i % 3 == 0 ? WM_MOUSEMOVE : WM_KEYDOWN),
               static_cast<uint16_t>('A' + i % 26), static_cast<uint16_t>(i % 480), i};
    std::vector<uint8_t> data(sizeof m);
    std::memcpy(data.data(), &m, sizeof m);
    big.push_back({EVT_JOURNAL, data});
  }
  record(big, "Big");
  g_entries = DB_GET_MAX_MDEX();
  char discard[2048];
  MERR_TEXT(discard, sizeof discard);

  // The screen must exist before start_up makes the main window, and its 50 rows limit how much
  // one page of scrolling covers.
  plat::ui_start_headless(160, 50);
  fv::register_resources();
  fv::main_state().select_mask = 0x0870;  // every type
  g_main = fv::start_up(fv::module());
  // This first paint happens here so that it stays out of the timings.
  UpdateWindow(g_main);
}

void BM_BuildListAndPaint(benchmark::State &state) {
  set_up();
  for (auto _ : state) {
    // Without this reset the later passes would paint the list already built, and only the
    // painting would be timed.
    fv::main_state().list_built = 0;
    InvalidateRect(g_main, nullptr, TRUE);
    UpdateWindow(g_main);
    benchmark::DoNotOptimize(plat::screen_cells());
  }
  state.counters["entries"] = fv::main_state().entry_count;
}
BENCHMARK(BM_BuildListAndPaint)->Unit(benchmark::kMillisecond);

void BM_PageScrollList(benchmark::State &state) {
  set_up();
  UpdateWindow(g_main);
  bool down = true;
  for (auto _ : state) {
    SendMessage(g_main, WM_VSCROLL, down ? SB_PAGEDOWN : SB_PAGEUP, 0);
    UpdateWindow(g_main);
    benchmark::DoNotOptimize(plat::screen_cells());
    if (fv::main_state().top_line == 0 ||
        fv::main_state().top_line + fv::main_state().list_rows >= fv::main_state().entry_count)
      down = !down;
  }
}
BENCHMARK(BM_PageScrollList)->Unit(benchmark::kMicrosecond);

void BM_OpenMacroView(benchmark::State &state) {
  set_up();
  for (auto _ : state) {
    fv::open_macro_view(g_big);
    HWND view = fv::macro_view_window(0);
    UpdateWindow(view);  // the first paint lays the text out
    // Closing is kept out of the time, but it must happen in each pass so that the next view
    // opened is number 0 again.
    state.PauseTiming();
    fv::close_macro_views();
    state.ResumeTiming();
  }
  // The loop has closed its views, so one more is opened, untimed, to read the counters from.
  fv::open_macro_view(g_big);
  UpdateWindow(fv::macro_view_window(0));
  state.counters["events"] = fv::macro_view_snapshot(0).event_count;
  state.counters["lines"] = fv::macro_view_snapshot(0).line_count;
  fv::close_macro_views();
}
BENCHMARK(BM_OpenMacroView)->Unit(benchmark::kMillisecond);

void BM_PageScrollMacroView(benchmark::State &state) {
  set_up();
  fv::open_macro_view(g_big);
  HWND view = fv::macro_view_window(0);
  // Lays the text out before the loop, which then times scrolling alone.
  UpdateWindow(view);
  bool down = true;
  for (auto _ : state) {
    SendMessage(view, WM_VSCROLL, down ? SB_PAGEDOWN : SB_PAGEUP, 0);
    UpdateWindow(view);
    benchmark::DoNotOptimize(plat::screen_cells());
    auto snap = fv::macro_view_snapshot(0);
    // Here the current line decides the turn, not the top line: 0 is one end and line_count - 1
    // the other.
    if (snap.current_line == 0 || snap.current_line == snap.line_count - 1) down = !down;
  }
  fv::close_macro_views();
}
BENCHMARK(BM_PageScrollMacroView)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The window is 0 when no benchmark ran. The viewer ends before the data base it shows, and the
  // folder goes last because the macro file lies in it.
  if (g_main) fv::finish(g_main);
  DB_END();
  g_folder.reset();
  return 0;
}
