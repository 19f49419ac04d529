// Speed of the window layer: repainting a whole 200 by 60 terminal screen of text (painting into
// the window, composing the screen, and the ncurses flush to a dummy terminal), and SendMessage.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/window/api.h"

namespace {

// Both repaint benchmarks raise this before each paint, and text_proc derives its letters and
// colours from it.
int g_frame = 0;

LRESULT text_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // Every cell changes from one frame to the next, so the flush writes the whole screen.
    char row[201];
    for (int y = 0; y < 60; ++y) {
      // The top left cell is 'B' in frame 1 and 'C' in frame 2.
      for (int x = 0; x < 200; ++x) row[x] = static_cast<char>('A' + (x + y + g_frame) % 26);
      // The colours swap too: row 0 is black on white in odd frames and white on dark blue in even
      // ones.
      SetBkColor(dc, (y + g_frame) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 128));
      SetTextColor(dc, (y + g_frame) % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255));
      // The length is given, so row needs no closing zero.
      TextOut(dc, 0, y, row, 200);
    }
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

HWND full_screen_window() {
  WNDCLASS wc{};
  wc.lpfnWndProc = text_proc;
  wc.lpszClassName = "benchtext";
  RegisterClass(&wc);
  return CreateWindow("benchtext", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60, 0, 0, 0, nullptr);
}

void BM_TerminalFullRepaint200x60(benchmark::State &state) {
  // ncurses takes the size from these two variables, since /dev/null has none to report; they must
  // be set before the terminal starts.
  setenv("COLUMNS", "200", 1);
  setenv("LINES", "60", 1);
  std::FILE *out = std::fopen("/dev/null", "w");
  std::FILE *in = std::fopen("/dev/null", "r");
  if (!plat::ui_start_terminal_on("xterm", out, in)) {
    state.SkipWithError("no xterm terminfo");
    return;
  }
  // text_proc draws a fixed 200 by 60 cells, so on another size the figure would not be for a full
  // screen.
  if (GetSystemMetrics(SM_CXSCREEN) != 200 || GetSystemMetrics(SM_CYSCREEN) != 60) {
    state.SkipWithError("the dummy terminal is not 200 by 60");
    return;
  }
  HWND h = full_screen_window();
  for (auto _ : state) {
    ++g_frame;
    // FALSE leaves out erasing the background, which the text covers completely anyway.
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    plat::ui_present();
  }
  // The screen writes to out, so it is stopped before the files are closed.
  plat::ui_stop();
  std::fclose(out);
  std::fclose(in);
}
BENCHMARK(BM_TerminalFullRepaint200x60)->Unit(benchmark::kMicrosecond);

// The same painting without ui_present, to set beside the terminal's figure.
void BM_HeadlessFullRepaint200x60(benchmark::State &state) {
  plat::ui_start_headless(200, 60);
  HWND h = full_screen_window();
  for (auto _ : state) {
    ++g_frame;
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    benchmark::DoNotOptimize(plat::screen_cells());
  }
}
BENCHMARK(BM_HeadlessFullRepaint200x60)->Unit(benchmark::kMicrosecond);

LRESULT count_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  // The answer depends on both parameters, so 5 and 1 give 6.
  if (msg == WM_USER) return static_cast<LRESULT>(wp + lp);
  return DefWindowProc(h, msg, wp, lp);
}

void BM_SendMessage(benchmark::State &state) {
  plat::ui_start_headless(80, 25);
  WNDCLASS wc{};
  wc.lpfnWndProc = count_proc;
  wc.lpszClassName = "benchsend";
  RegisterClass(&wc);
  // Without WS_VISIBLE the window stays hidden, which keeps painting out of the message timing.
  HWND h = CreateWindow("benchsend", "", WS_POPUP, 0, 0, 10, 5, 0, 0, 0, nullptr);
  WPARAM i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(h, WM_USER, ++i, 1));
}
BENCHMARK(BM_SendMessage);

}  // namespace

BENCHMARK_MAIN();
