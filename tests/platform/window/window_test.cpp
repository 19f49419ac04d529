// Windows, messages, painting, scroll bars, menus, accelerators, carets and cursors on the headless
// backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keystate.h"
#include "platform/resources.h"
#include "platform/window/api.h"
#include "platform/window/headless.h"

namespace hl = plat::headless;

namespace {

// Checks the window layer on a simulated 80 by 25 screen by comparing logged messages and screen
// cells with what input and calls should cause. Most windows use log_proc, which appends selected
// messages to g_seen and paint details to two further globals; of and messages_for filter that
// log. The fixtures restart the backend and empty the logs before each test. A test usually sets
// up its windows, pumps, clears g_seen, queues input through the headless helpers, pumps again and
// then looks at the log or the screen.
struct Seen {
  HWND hwnd;
  uint16_t msg;
  WPARAM wp;
  LPARAM lp;
};
std::vector<Seen> g_seen;
// Grows in step with g_paint_erase, one entry in both per WM_PAINT, so the size counts the paints
// and the same index describes the same paint.
std::vector<RECT> g_paint_rects;
std::vector<bool> g_paint_erase;  // fErase of each paint: the procedure must erase itself

// Logs the messages the tests look at and paints "row N" on each row of the update area.
LRESULT log_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_SIZE:
    case WM_MOVE:
    case WM_COMMAND:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATE:
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
    case WM_ENDSESSION:
      // The break leads on to DefWindowProc, so logging a message does not take away its default
      // effect, such as a close by Alt+F4 or a scroll bar's handling.
      g_seen.push_back({h, msg, wp, lp});
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint fills in the update area and erase flag and marks the area valid. Without the
      // BeginPaint and EndPaint pair the window would stay invalid and WM_PAINT would come again.
      BeginPaint(h, &ps);
      g_paint_rects.push_back(ps.rcPaint);
      g_paint_erase.push_back(ps.fErase != 0);
      EndPaint(h, &ps);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProc(h, msg, wp, lp);
}

HWND make_window(const char *cls, uint32_t style, int x, int y, int w, int h, HMENU menu = 0,
                 uint16_t class_style = 0) {
  WNDCLASS wc{};
  wc.style = class_style;
  wc.lpfnWndProc = log_proc;
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = cls;
  // The result is ignored, so a second window of the same class name simply uses the class already
  // registered; its class_style then has no effect. Tests that need another style must pass
  // another name.
  RegisterClass(&wc);
  return CreateWindow(cls, "Test", style, x, y, w, h, 0, menu, 0, nullptr);
}

std::vector<uint16_t> messages_for(HWND h) {
  std::vector<uint16_t> out;
  for (auto &s : g_seen)
    if (s.hwnd == h) out.push_back(s.msg);
  return out;
}

// Returns copies in order of arrival, for all windows together. Tests that have several windows
// must look at hwnd as well, or use messages_for.
std::vector<Seen> of(uint16_t msg) {
  std::vector<Seen> out;
  for (auto &s : g_seen)
    if (s.msg == msg) out.push_back(s);
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a virtual clock the time between clicks is whatever the test makes it, so double-click
    // checks do not depend on how fast the machine runs.
    plat::clock::use_virtual(1000);
    plat::ui_start_headless(80, 25);
    // These logs are globals and outlive a test, so leftovers from the previous one would shift
    // every index and count.
    g_seen.clear();
    g_paint_rects.clear();
    g_paint_erase.clear();
  }
};

TEST_F(WindowTest, CreateSendsCreateSizeMoveThenShowActivatesAndFocuses) {
  HWND h = make_window("order", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 8, 3, 64, 18);
  ASSERT_NE(h, 0);
  // The style lacks WS_VISIBLE, so creation alone is seen here; activation and focus must wait for
  // ShowWindow below.
  std::vector<uint16_t> created{WM_CREATE, WM_SIZE, WM_MOVE};
  EXPECT_EQ(messages_for(h), created);
  // Frame (1 each side), no menu, both scroll bars: 64 - 2 - 1 by 18 - 2 - 1, client at 9, 4.
  auto sizes = of(WM_SIZE);
  EXPECT_EQ(sizes[0].wp, SIZENORMAL);
  EXPECT_EQ(LOWORD(static_cast<uint32_t>(sizes[0].lp)), 61);
  EXPECT_EQ(HIWORD(static_cast<uint32_t>(sizes[0].lp)), 15);
  auto moves = of(WM_MOVE);
  EXPECT_EQ(LOWORD(static_cast<uint32_t>(moves[0].lp)), 9);
  EXPECT_EQ(HIWORD(static_cast<uint32_t>(moves[0].lp)), 4);

  g_seen.clear();
  ShowWindow(h, SW_SHOWNORMAL);
  std::vector<uint16_t> shown{WM_ACTIVATE, WM_SETFOCUS};
  EXPECT_EQ(messages_for(h), shown);
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_EQ(GetFocus(), h);
  EXPECT_TRUE(IsWindow(h));
}

TEST_F(WindowTest, DestroyLosesFocusThenDestroysParentBeforeChildAndNcdestroysChildFirst) {
  HWND h = make_window("parent", WS_OVERLAPPEDWINDOW, 0, 0, 40, 12);
  ShowWindow(h, SW_SHOWNORMAL);
  // The child reuses the class registered by make_window, so log_proc logs both windows in one
  // list and their order can be compared. For a child the menu argument carries its identifier,
  // here 5.
  HWND c = CreateWindow("parent", "child", WS_CHILD | WS_VISIBLE, 1, 1, 10, 3, h,
                        static_cast<HMENU>(5), 0, nullptr);
  ASSERT_NE(c, 0);
  // With the focus on the child, destroying the parent has to take the focus from a window further
  // down, which is why WM_KILLFOCUS is expected for c and not for h.
  SetFocus(c);
  g_seen.clear();
  EXPECT_TRUE(DestroyWindow(h));
  std::vector<std::pair<HWND, uint16_t>> got;
  for (auto &s : g_seen)
    if (s.msg == WM_KILLFOCUS || s.msg == WM_DESTROY || s.msg == WM_NCDESTROY)
      got.emplace_back(s.hwnd, s.msg);
  std::vector<std::pair<HWND, uint16_t>> want{
      {c, WM_KILLFOCUS}, {h, WM_DESTROY}, {c, WM_DESTROY}, {c, WM_NCDESTROY}, {h, WM_NCDESTROY}};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(IsWindow(c));
  EXPECT_EQ(GetFocus(), 0);
  EXPECT_EQ(GetActiveWindow(), 0);
}

TEST_F(WindowTest, CreateFailsWhenWmCreateReturnsMinusOneAndForUnknownClass) {
  WNDCLASS wc{};
  // Answering -1 to WM_CREATE refuses the window, and CreateWindow must then return 0 just as it
  // does for a class nobody registered.
  wc.lpfnWndProc = [](HWND h, uint16_t m, WPARAM w, LPARAM l) -> LRESULT {
    return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
  };
  wc.lpszClassName = "refuses";
  ASSERT_TRUE(RegisterClass(&wc));
  EXPECT_FALSE(RegisterClass(&wc));  // the same name twice
  EXPECT_EQ(CreateWindow("refuses", "", WS_OVERLAPPED, 0, 0, 10, 5, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(CreateWindow("nosuchclass", "", WS_OVERLAPPED, 0, 0, 10, 5, 0, 0, 0, nullptr), 0);
}

TEST_F(WindowTest, PaintsOnlyTheInvalidAreaAndOnlyOnceItIsInvalid) {
  HWND h = make_window("paint", WS_POPUP | WS_VISIBLE, 0, 0, 20, 10);
  hl::pump();
  ASSERT_EQ(g_paint_rects.size(), 1u);  // the first paint covers the whole client area
  EXPECT_EQ(g_paint_rects[0].right, 20);
  EXPECT_EQ(g_paint_rects[0].bottom, 10);
  hl::pump();
  EXPECT_EQ(g_paint_rects.size(), 1u);  // nothing invalid: no WM_PAINT

  // Two invalid areas are joined into the smallest rectangle around both and painted once: left is
  // min(2, 4) = 2, top min(3, 1) = 1, right max(5, 8) = 8 and bottom max(4, 2) = 4.
  RECT a{2, 3, 5, 4}, b{4, 1, 8, 2};
  InvalidateRect(h, &a, FALSE);
  InvalidateRect(h, &b, FALSE);
  hl::pump();
  ASSERT_EQ(g_paint_rects.size(), 2u);
  EXPECT_EQ(g_paint_rects[1].left, 2);
  EXPECT_EQ(g_paint_rects[1].top, 1);
  EXPECT_EQ(g_paint_rects[1].right, 8);
  EXPECT_EQ(g_paint_rects[1].bottom, 4);

  // ValidateRect of the whole window before the loop gets there: no paint at all.
  InvalidateRect(h, nullptr, TRUE);
  ValidateRect(h, nullptr);
  hl::pump();
  EXPECT_EQ(g_paint_rects.size(), 2u);

  // UpdateWindow paints at once, without a loop.
  InvalidateRect(h, nullptr, FALSE);
  UpdateWindow(h);
  EXPECT_EQ(g_paint_rects.size(), 3u);
  EXPECT_FALSE(g_paint_erase.back());  // the class brush erased

  // Without a class brush the window procedure is told to erase.
  WNDCLASS wc{};
  wc.lpfnWndProc = log_proc;
  wc.lpszClassName = "nobrush";
  RegisterClass(&wc);
  // The first paint of a new window asks for erasing; as the class has no brush, fErase stays set
  // for the procedure. The later InvalidateRect with FALSE asks for none, so the flag is clear
  // although there is still no brush.
  HWND bare = CreateWindow("nobrush", "", WS_POPUP | WS_VISIBLE, 30, 0, 10, 5, 0, 0, 0, nullptr);
  UpdateWindow(bare);
  EXPECT_TRUE(g_paint_erase.back());
  InvalidateRect(bare, nullptr, FALSE);
  UpdateWindow(bare);
  EXPECT_FALSE(g_paint_erase.back());
}

// Writes X over the whole 20 by 10 client area at every paint, whatever is invalid, so cells that
// keep other text prove that clipping held them back.
LRESULT writer_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // Paint every row; the device context clips to the update area.
    for (int y = 0; y < 10; ++y) TextOut(dc, 0, y, "XXXXXXXXXXXXXXXXXXXX", 20);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, msg, wp, lp);
}

TEST_F(WindowTest, EraseFillsWithTheClassBrushAndDrawingIsClippedToTheUpdateArea) {
  WNDCLASS wc{};
  wc.lpfnWndProc = writer_proc;
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = "writer";
  RegisterClass(&wc);
  HWND h = CreateWindow("writer", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 10, 0, 0, 0, nullptr);
  hl::pump();
  EXPECT_EQ(hl::text_at(0, 0, 20), std::string(20, 'X'));
  // Paint into a window DC, then invalidate part of it without erasing: the rest stays.
  HDC dc = GetDC(h);
  SetBkColor(dc, RGB(0, 0, 128));
  SetTextColor(dc, RGB(255, 255, 255));
  TextOut(dc, 0, 5, "hello", 5);
  ReleaseDC(h, dc);
  EXPECT_EQ(hl::text_at(0, 5, 6), "helloX");
  EXPECT_EQ(hl::cell(0, 5).bg, RGB(0, 0, 128));
  EXPECT_EQ(hl::cell(0, 5).fg, RGB(255, 255, 255));
  // Row 0 alone is invalid. writer_proc still writes row 5, and "hello" survives there because the
  // paint's device context is clipped.
  RECT r{0, 0, 20, 1};
  InvalidateRect(h, &r, FALSE);
  hl::pump();
  EXPECT_EQ(hl::text_at(0, 5, 6), "helloX");
  // Erasing with the class brush clears the area before the paint writes it again.
  RECT row5{3, 5, 20, 6};
  // The area begins at column 3, so "hel" stays while columns 3 and up are erased and written
  // again, giving "helXXX". The new cells also show the system colours in place of the blue and
  // white set on the earlier device context.
  InvalidateRect(h, &row5, TRUE);
  hl::pump();
  EXPECT_EQ(hl::text_at(0, 5, 6), "helXXX");
  EXPECT_EQ(hl::cell(4, 5).bg, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(hl::cell(4, 5).fg, GetSysColor(COLOR_WINDOWTEXT));
}

TEST_F(WindowTest, TextMetricsAreOneCellAndSystemColoursAreWhiteOnBlack) {
  HWND h = make_window("metrics", WS_POPUP, 0, 0, 10, 5);
  HDC dc = GetDC(h);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(tm.tmAveCharWidth, 1);
  EXPECT_EQ(tm.tmHeight, 1);
  EXPECT_EQ(tm.tmExternalLeading, 0);
  ReleaseDC(h, dc);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  // Screen metrics are counted in cells and repeat the size the fixture passed to
  // ui_start_headless.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 80);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 25);
  EXPECT_NE(GetStockObject(WHITE_BRUSH), 0);
}

TEST_F(WindowTest, ClicksOnScrollBarsBecomeScrollCodes) {
  // A 20 by 12 window at 0,0 with both bars: vertical bar in column 18 from row 1 to 9 (arrows at 1
  // and 9, track 2..8), horizontal bar in row 10 from column 1 to 17.
  HWND h = make_window("bars", WS_OVERLAPPED | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 0, 0, 20, 12);
  // The position is held within the range, so the range is set first. The track has 7 cells, hence
  // 6 steps: 30 of 60 puts the thumb at row 2 + 30 * 6 / 60 = 5.
  SetScrollRange(h, SB_VERT, 0, 60, FALSE);
  SetScrollPos(h, SB_VERT, 30, TRUE);  // thumb in the middle of the track: row 5
  SetScrollRange(h, SB_HORZ, 0, 100, FALSE);
  SetScrollPos(h, SB_HORZ, 0, TRUE);  // thumb at the left end: column 2
  hl::pump();
  EXPECT_EQ(plat::glyph_text(hl::cell(18, 5).ch), '#');
  EXPECT_EQ(plat::glyph_text(hl::cell(2, 10).ch), '#');
  struct Case {
    int x, y;
    uint16_t msg;
    WPARAM code;
  };
  // Clicks on the track are judged against the thumb: row 3 lies above the thumb at row 5 and
  // pages up, row 7 lies below it and pages down. In the horizontal bar the thumb is at column 2,
  // so column 10 pages down.
  const Case cases[] = {
      {18, 1, WM_VSCROLL, SB_LINEUP},    {18, 9, WM_VSCROLL, SB_LINEDOWN},
      {18, 3, WM_VSCROLL, SB_PAGEUP},    {18, 7, WM_VSCROLL, SB_PAGEDOWN},
      {1, 10, WM_HSCROLL, SB_LINEUP},    {17, 10, WM_HSCROLL, SB_LINEDOWN},
      {10, 10, WM_HSCROLL, SB_PAGEDOWN},
  };
  for (const Case &c : cases) {
    g_seen.clear();
    hl::click(c.x, c.y);
    hl::pump();
    std::vector<WPARAM> codes;
    for (auto &s : of(c.msg)) codes.push_back(s.wp);
    // Pressing sends the scroll code and releasing sends SB_ENDSCROLL, so one click makes exactly
    // these two messages.
    std::vector<WPARAM> want{c.code, SB_ENDSCROLL};
    EXPECT_EQ(codes, want) << "click at " << c.x << "," << c.y;
  }
}

TEST_F(WindowTest, DraggingTheThumbTracksAndEndsWithThePosition) {
  HWND h = make_window("thumb", WS_OVERLAPPED | WS_VSCROLL | WS_VISIBLE, 0, 0, 20, 12);
  SetScrollRange(h, SB_VERT, 0, 80, FALSE);  // track rows 2..9 (8 cells): 80 / 7 per cell
  SetScrollPos(h, SB_VERT, 0, TRUE);
  hl::pump();
  g_seen.clear();
  hl::mouse_down(18, 2);
  hl::mouse_move(18, 5);
  hl::mouse_move(18, 9);
  hl::mouse_up(18, 9);
  hl::pump();
  std::vector<std::pair<WPARAM, int>> got;
  for (auto &s : of(WM_VSCROLL))
    got.emplace_back(s.wp, static_cast<int16_t>(LOWORD(static_cast<uint32_t>(s.lp))));
  // Seven steps cover 80, rounded to the nearest whole number: row 5 is three steps from the top,
  // 3 * 80 / 7 = 34.3, so 34; row 9 is seven steps, so 80. Release repeats the last position as
  // SB_THUMBPOSITION, and SB_ENDSCROLL carries 0.
  std::vector<std::pair<WPARAM, int>> want{
      {SB_THUMBTRACK, 34}, {SB_THUMBTRACK, 80}, {SB_THUMBPOSITION, 80}, {SB_ENDSCROLL, 0}};
  EXPECT_EQ(got, want);
  // A device without motion reports (a terminal that sends only press and release) still tracks.
  SetScrollPos(h, SB_VERT, 0, TRUE);
  g_seen.clear();
  hl::mouse_down(18, 2);
  hl::mouse_up(18, 6);
  hl::pump();
  got.clear();
  for (auto &s : of(WM_VSCROLL))
    got.emplace_back(s.wp, static_cast<int16_t>(LOWORD(static_cast<uint32_t>(s.lp))));
  // The release at row 6 has to supply the missing track message itself: four steps make 4 * 80 /
  // 7 = 45.7, rounded to 46.
  want = {{SB_THUMBTRACK, 46}, {SB_THUMBPOSITION, 46}, {SB_ENDSCROLL, 0}};
  EXPECT_EQ(got, want);
}

TEST_F(WindowTest, EmptyScrollRangeDrawsNoThumbAndPageClicksDoNothing) {
  HWND h = make_window("empty", WS_OVERLAPPED | WS_VSCROLL | WS_VISIBLE, 0, 0, 20, 12);
  // A maximum below the minimum counts as an empty range. Rows 2 to 9 must then show the bare
  // track, and a click on it sends nothing, not even SB_ENDSCROLL.
  SetScrollRange(h, SB_VERT, 0, -3, FALSE);
  hl::pump();
  for (int y = 2; y <= 9; ++y) EXPECT_EQ(plat::glyph_text(hl::cell(18, y).ch), ':') << y;
  g_seen.clear();
  hl::click(18, 5);
  hl::pump();
  EXPECT_TRUE(of(WM_VSCROLL).empty());
  // SetScrollPos returns the position before the call, which is 0 here, and not the new one.
  EXPECT_EQ(SetScrollPos(h, SB_VERT, 7, TRUE), 0);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 7);  // no range to clamp into
}

TEST_F(WindowTest, ClientClicksCarryClientCoordinatesAndDoubleClicksNeedTheClassStyle) {
  HWND plain = make_window("plain", WS_POPUP | WS_VISIBLE, 0, 0, 20, 5);
  HWND dbl = make_window("dbl", WS_POPUP | WS_VISIBLE, 30, 10, 20, 5, 0, CS_DBLCLKS);
  hl::pump();
  g_seen.clear();
  hl::double_click(33, 12);
  hl::double_click(4, 2);
  hl::pump();
  std::vector<std::pair<HWND, uint16_t>> got;
  for (auto &s : g_seen)
    if (s.msg == WM_LBUTTONDOWN || s.msg == WM_LBUTTONUP || s.msg == WM_LBUTTONDBLCLK)
      got.emplace_back(s.hwnd, s.msg);
  // With CS_DBLCLKS the second press becomes WM_LBUTTONDBLCLK; the class without it gets an
  // ordinary second WM_LBUTTONDOWN. The releases are the same for both.
  std::vector<std::pair<HWND, uint16_t>> want{{dbl, WM_LBUTTONDOWN},   {dbl, WM_LBUTTONUP},
                                              {dbl, WM_LBUTTONDBLCLK}, {dbl, WM_LBUTTONUP},
                                              {plain, WM_LBUTTONDOWN}, {plain, WM_LBUTTONUP},
                                              {plain, WM_LBUTTONDOWN}, {plain, WM_LBUTTONUP}};
  EXPECT_EQ(got, want);
  auto downs = of(WM_LBUTTONDOWN);
  // The window stands at 30, 10 and has no frame, so the screen position 33, 12 becomes 3, 2 in
  // the client area.
  EXPECT_EQ(LOWORD(static_cast<uint32_t>(downs[0].lp)), 3);
  EXPECT_EQ(HIWORD(static_cast<uint32_t>(downs[0].lp)), 2);

  // Clicks further apart in time are two single clicks.
  g_seen.clear();
  hl::click(33, 12);
  // The step of 600 exceeds the double-click time, so the second click starts afresh even though
  // place and window are the same and the class accepts double clicks.
  plat::clock::advance(600);
  hl::click(33, 12);
  hl::pump();
  EXPECT_TRUE(of(WM_LBUTTONDBLCLK).empty());
}

TEST_F(WindowTest, TranslateMessageTurnsKeysIntoCharactersWithShiftAndCtrl) {
  ASSERT_NE(make_window("keys", WS_POPUP | WS_VISIBLE, 0, 0, 20, 5), 0);
  hl::pump();
  g_seen.clear();
  hl::type("aZ!");
  hl::key('H', hl::CTRL);
  hl::key(VK_BACK);
  hl::key(VK_RETURN);
  hl::key(VK_F1);  // no character
  hl::pump();
  std::vector<WPARAM> chars;
  for (auto &s : of(WM_CHAR)) chars.push_back(s.wp);
  // H is the eighth letter, so Ctrl+H and Backspace both type character 8, which accounts for the
  // two in a row. F1 adds nothing to the list.
  std::vector<WPARAM> want{'a', 'Z', '!', 8, 8, 13};
  EXPECT_EQ(chars, want);
  // The key state seen by the window procedure is that of its message.
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(WindowTest, ClickingAnotherWindowMovesActivationAndFocus) {
  HWND a = make_window("first", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 20, 6);
  HWND b = make_window("second", WS_POPUP | WS_CAPTION | WS_VISIBLE, 30, 0, 20, 6);
  hl::pump();
  ASSERT_EQ(GetFocus(), b);
  g_seen.clear();
  hl::click(5, 3);
  hl::pump();
  std::vector<std::pair<HWND, uint16_t>> got;
  for (auto &s : g_seen)
    if (s.msg == WM_KILLFOCUS || s.msg == WM_SETFOCUS || s.msg == WM_ACTIVATE ||
        s.msg == WM_LBUTTONDOWN)
      got.emplace_back(s.hwnd, s.msg);
  // The window losing activation hears of it before the one gaining it, then the focus moves the
  // same way, and the button message comes last. The click therefore reaches a window that is
  // already active and focused.
  std::vector<std::pair<HWND, uint16_t>> want{
      {b, WM_ACTIVATE}, {a, WM_ACTIVATE}, {b, WM_KILLFOCUS}, {a, WM_SETFOCUS}, {a, WM_LBUTTONDOWN}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(of(WM_ACTIVATE)[1].wp, WA_CLICKACTIVE);
  EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(WindowTest, FrameControlsCloseMoveResizeMinimiseAndRestore) {
  // Caption row 0: "[-]" at columns 1-3 closes; "[v]" and "[^]" at the right end; the caption
  // drags the window, the bottom right corner of a thick frame sizes it.
  HWND h = make_window("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 30, 10);
  hl::pump();
  g_seen.clear();
  // The pointer goes 5 columns right and 4 rows down, and the window, which started at 0, 0, must
  // move by the same amount.
  hl::mouse_down(10, 0);
  hl::mouse_move(15, 4);
  hl::mouse_up(15, 4);
  hl::pump();
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 4);
  EXPECT_FALSE(of(WM_MOVE).empty());
  // At 5, 4 with a size of 30 by 10, the last cell is 34, 13. Dragging it to 39, 15 adds 5 columns
  // and 2 rows, which gives the 35 by 12 checked below.
  hl::mouse_down(34, 13);  // the corner
  hl::mouse_move(39, 15);
  hl::mouse_up(39, 15);
  hl::pump();
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 35);
  EXPECT_EQ(r.bottom - r.top, 12);
  EXPECT_EQ(of(WM_SIZE).back().wp, SIZENORMAL);
  EXPECT_EQ(hl::text_at(r.right - 7, r.top, 6), "[v][^]");
  // The six cells "[v][^]" end just before the frame's last column, so right - 6 is the middle of
  // "[v]".
  hl::click(r.right - 6, r.top);  // minimise
  hl::pump();
  EXPECT_TRUE(IsIconic(h));
  EXPECT_EQ(of(WM_SIZE).back().wp, SIZEICONIC);
  POINT icon = hl::find("[Test]");
  // Row 24 is the bottom row of the 25-row screen, where the iconic window is shown by its title
  // in brackets.
  ASSERT_EQ(icon.y, 24);
  hl::click(icon.x + 1, icon.y);  // an icon restores with a click
  hl::pump();
  EXPECT_FALSE(IsIconic(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 35);
  hl::click(r.left + 2, r.top);  // the close box
  hl::pump();
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, SystemMenuMovesAndSizesByKeysAndEscapeTakesItBack) {
  HWND h = make_window("sysmenu", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE,
                       10, 5, 30, 10);
  hl::pump();
  hl::key(VK_SPACE, hl::ALT);
  hl::key('M');
  // Arrow keys move the window a cell at a time, two right and one down, and Return keeps the
  // result: 10, 5 becomes 12, 6. In the sizing below, Escape throws the two steps away and the
  // size stays 30 by 10.
  hl::key(VK_RIGHT);
  hl::key(VK_RIGHT);
  hl::key(VK_DOWN);
  hl::key(VK_RETURN);
  hl::key(VK_SPACE, hl::ALT);
  hl::key('S');
  hl::key(VK_LEFT);
  hl::key(VK_UP);
  hl::key(VK_ESCAPE);
  hl::key(VK_SPACE, hl::ALT);
  hl::key('X');  // a popup cannot be maximised: grayed, nothing happens
  // The grayed item leaves the menu open, so Escape has to close it before the next Alt+Space.
  hl::key(VK_ESCAPE);
  hl::pump();
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.top, 6);
  EXPECT_EQ(r.right - r.left, 30);
  EXPECT_EQ(r.bottom - r.top, 10);
  EXPECT_FALSE(IsZoomed(h));
  hl::key(VK_SPACE, hl::ALT);
  hl::pump();
  POINT close = hl::find("Close");
  ASSERT_GE(close.x, 0) << plat::screen_text();
  EXPECT_NE(hl::find("Alt+F4").x, -1);
  hl::click(close.x, close.y);
  hl::pump();
  EXPECT_FALSE(IsWindow(h));
}

// ---- Menus and accelerators ----

const plat::MenuItemTemplate kDisplay[] = {
    {"&Header", 6107, 0},
    {"&Sort...\bCtrl+S", 6044, 0},
    {"S&elect...\bCtrl+E", 6160, MF_GRAYED},
};
// The leading \b sends an item to the right end of the bar. "Examine" has an identifier but no
// popup, so choosing it sends its command directly.
const plat::MenuItemTemplate kBar[] = {
    {"&Display", 0, MF_POPUP, kDisplay},
    {"&Examine", 6109, 0},
    {"\bF1=Help", 6003, MF_GRAYED},
};
const plat::MenuTemplate kMenu{kBar};
// FVIRTKEY entries compare the virtual key, the others the typed character, where a letter's place
// in the alphabet is its Ctrl code: 5 is Ctrl+E, 8 Ctrl+H, 19 Ctrl+S and 21 Ctrl+U.
const plat::AccelEntry kAccelEntries[] = {
    {FVIRTKEY, VK_F1, 6003}, {0, 5, 6160}, {0, 8, 6161}, {0, 19, 6044}, {0, 21, 6108},
};
const plat::AccelTemplate kAccel{kAccelEntries};

class MenuTest : public WindowTest {
 protected:
  void SetUp() override {
    // The base fixture comes first because it starts the backend and clears the logs, which the
    // window made below relies on.
    WindowTest::SetUp();
    module = plat::RegisterModule("WINTEST");
    plat::RegisterResource(module, plat::ResourceKind::Menu, "MENU_TEST", &kMenu);
    plat::RegisterResource(module, plat::ResourceKind::Accelerator, "Morix", &kAccel);
    menu = LoadMenu(module, "menu_test");  // names match without regard to case
    ASSERT_NE(menu, 0);
    main = make_window("menuwin", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 60, 15, menu);
    hl::pump();
    // Creation and the first pump log messages of their own; dropping them leaves the tests with
    // what their own input caused.
    g_seen.clear();
  }
  std::vector<WPARAM> commands() {
    std::vector<WPARAM> out;
    for (auto &s : of(WM_COMMAND)) out.push_back(s.wp);
    return out;
  }
  HINSTANCE module = 0;
  HMENU menu = 0;
  HWND main = 0;
};

TEST_F(MenuTest, MenuBarShowsItemsWithHelpRightAligned) {
  std::string bar = hl::text_at(0, 1, 60);
  // Column 0 is the frame, so the text is taken from column 1. Every item has a space on both
  // sides, which gives two between Display and Examine and puts the underlined D at column 2.
  EXPECT_EQ(bar.substr(1, 20), " Display  Examine   ");
  EXPECT_NE(bar.find(" F1=Help |"), std::string::npos) << bar;
  EXPECT_EQ(hl::cell(2, 1).attr & plat::CELL_UNDERLINE, plat::CELL_UNDERLINE);  // the D of &Display
  EXPECT_EQ(GetMenu(main), menu);
}

TEST_F(MenuTest, KeyboardOpensPopupsChoosesItemsAndSkipsGrayedOnes) {
  hl::key(VK_F10);
  hl::key(VK_DOWN);
  hl::key(VK_DOWN);  // Sort...
  hl::key(VK_RETURN);
  hl::key('D', hl::ALT);
  hl::key('E');  // Select... is grayed: nothing, the menu stays open
  // The first Escape closes the popup and the second leaves the menu bar, so that the following
  // Alt+E starts from the window again.
  hl::key(VK_ESCAPE);
  hl::key(VK_ESCAPE);
  hl::key('E', hl::ALT);  // a bar item without popup is carried out at once
  hl::pump();
  std::vector<WPARAM> want{6044, 6109};
  EXPECT_EQ(commands(), want);
}

TEST_F(MenuTest, AltAloneOpensTheBarAndAltF4ClosesTheWindow) {
  // Alt pressed and released with no other key puts the keyboard into the bar, where a plain E is
  // enough to choose Examine.
  hl::key(VK_MENU);
  hl::key('E');
  hl::pump();
  std::vector<WPARAM> want{6109};
  EXPECT_EQ(commands(), want);
  hl::key(VK_F4, hl::ALT);
  hl::pump();
  EXPECT_FALSE(IsWindow(main));
}

TEST_F(MenuTest, EndOfSessionReachesEveryTopLevelWindow) {
  plat::ui_end_session(true);
  // No pump stands between the call and this check: the message must have been delivered by the
  // time ui_end_session returns.
  auto ends = of(WM_ENDSESSION);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].hwnd, main);
  EXPECT_EQ(ends[0].wp, TRUE);
}

TEST_F(MenuTest, PopupShowsCheckMarkAndRightAlignedAcceleratorText) {
  CheckMenuItem(menu, 6107, MF_BYCOMMAND | MF_CHECKED);
  hl::key('D', hl::ALT);
  hl::pump();
  POINT header = hl::find("Header");
  ASSERT_GE(header.x, 0) << plat::screen_text();
  EXPECT_EQ(plat::glyph_text(hl::cell(header.x - 1, header.y).ch), '*');
  POINT sort = hl::find("Sort...");
  POINT ctrl_s = hl::find("Ctrl+S");
  POINT ctrl_e = hl::find("Ctrl+E");
  ASSERT_GE(ctrl_s.x, 0);
  EXPECT_EQ(ctrl_s.y, sort.y);
  EXPECT_EQ(ctrl_s.x, ctrl_e.x);  // right-aligned in one column
  EXPECT_EQ(hl::cell(ctrl_e.x, ctrl_e.y).fg, GetSysColor(COLOR_GRAYTEXT));
  // CheckMenuItem returns the state before the call, so this line clears the mark and also proves
  // it was set.
  EXPECT_EQ(CheckMenuItem(menu, 6107, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  hl::key(VK_ESCAPE);
  hl::key(VK_ESCAPE);
  hl::pump();
  EXPECT_LT(hl::find("Ctrl+S").x, 0);
}

TEST_F(MenuTest, MouseOpensAPopupAndClicksAnItem) {
  POINT display = hl::find("Display");
  hl::click(display.x, display.y);
  hl::pump();
  POINT header = hl::find("Header");
  ASSERT_GE(header.x, 0);
  hl::click(header.x + 1, header.y);
  // The click on Header is still waiting in the queue here; both clicks are carried out by the one
  // pump below, in order.
  POINT help = hl::find("F1=Help");
  hl::click(help.x, help.y);  // grayed: nothing
  hl::pump();
  std::vector<WPARAM> want{6107};
  EXPECT_EQ(commands(), want);
}

// A window too narrow for its menu bar: the items go on over more rows, the right-aligned ones
// ending the last, the client area starts below them, and the mouse reaches every row.
TEST_F(MenuTest, ANarrowWindowWrapsItsMenuBar) {
  struct Case {
    int width;
    std::vector<std::string> rows;  // the bar's rows, inside the frame, trimmed
  };
  // Each item takes 9 cells with its spaces, and the frame takes 2 from the width. Inside 38 cells
  // all three fit (27), inside 20 two fit (18) and the help item wraps, and inside 12 every item
  // needs its own row.
  const Case cases[] = {
      {40, {" Display  Examine             F1=Help"}},
      {22, {" Display  Examine", "            F1=Help"}},
      {14, {" Display", " Examine", "    F1=Help"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    MoveWindow(main, 0, 0, c.width, 15, TRUE);
    hl::pump();
    const int rows = static_cast<int>(c.rows.size());
    for (int r = 0; r < rows; ++r) {
      std::string row = hl::text_at(1, 1 + r, c.width - 2);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      EXPECT_EQ(row, c.rows[static_cast<size_t>(r)]) << r;
    }
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    EXPECT_EQ(origin.y, 1 + rows);
    RECT client{};
    GetClientRect(main, &client);
    // The frame's top and bottom rows and the bar's rows come off the height of 15: with three bar
    // rows 10 are left for the client area.
    EXPECT_EQ(client.bottom, 15 - 2 - rows);
  }
  // On the third row, Examine is still chosen by the mouse; Display opens its popup below its row.
  g_seen.clear();
  POINT examine = hl::find("Examine");
  ASSERT_EQ(examine.y, 2);
  hl::click(examine.x + 1, examine.y);
  hl::pump();
  EXPECT_EQ(commands(), (std::vector<WPARAM>{6109}));
  POINT display = hl::find("Display");
  hl::click(display.x, display.y);
  hl::pump();
  POINT header = hl::find("Header");
  ASSERT_GE(header.x, 0) << plat::screen_text();
  EXPECT_EQ(header.y, display.y + 2);  // under the popup's top border, under Display's row
  hl::key(VK_ESCAPE);
  hl::key(VK_ESCAPE);
  hl::pump();
}

// The viewer's loop: accelerators only for messages of the main window itself.
void run_loop(HWND main, HACCEL accel) {
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    // An accelerator key ends here as WM_COMMAND. Passing it on as well would let TranslateMessage
    // make a character of it, and the count of characters in the test below would be wrong.
    if (m.hwnd == main && TranslateAccelerator(main, accel, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

TEST_F(MenuTest, AcceleratorsActOnlyForTheWindowThatReceivesTheKey) {
  HACCEL accel = LoadAccelerators(module, "MORIX");
  ASSERT_NE(accel, 0);
  HWND other = make_window("other", WS_POPUP | WS_VISIBLE, 0, 16, 20, 5);
  hl::key(VK_F1);
  hl::key('S', hl::CTRL);
  hl::key(VK_BACK);  // character 8, like Ctrl+H
  hl::key('U', hl::CTRL);
  hl::type("x");
  SetFocus(other);
  hl::pump();
  // The keys above went through hl::pump, which is given no accelerator table. Their messages are
  // dropped so that the checks cover run_loop alone.
  g_seen.clear();
  SetFocus(main);
  hl::key(VK_F1);
  hl::key('S', hl::CTRL);
  hl::key(VK_BACK);
  hl::key('U', hl::CTRL);
  hl::key('E', hl::CTRL);
  hl::type("x");
  // The hook runs when the queue is empty. Its first call moves the focus, queues two more keys
  // and returns true to keep the loop going; the second returns false, which lets GetMessage end.
  hl::set_idle([&] {
    static bool once = false;
    if (once) return false;
    once = true;
    // Now the other window has the focus: its keys are not accelerators.
    SetFocus(other);
    hl::key(VK_F1);
    hl::key('S', hl::CTRL);
    return true;
  });
  run_loop(main, accel);
  // In the order of the keys: F1, Ctrl+S, Backspace (character 8, the same entry as Ctrl+H),
  // Ctrl+U and Ctrl+E. Command 6160 is expected although its menu item is grayed, so graying holds
  // back the menu but not the accelerator.
  std::vector<WPARAM> want{6003, 6044, 6161, 6108, 6160};
  EXPECT_EQ(commands(), want);
  // The other window received its keys as keys and characters.
  int other_chars = 0;
  for (auto &s : of(WM_CHAR))
    if (s.hwnd == other) ++other_chars;
  EXPECT_EQ(other_chars, 1);  // Ctrl+S types character 19
  // Only 'x' reached the main window as a character.
  int main_chars = 0;
  for (auto &s : of(WM_CHAR))
    if (s.hwnd == main) ++main_chars;
  EXPECT_EQ(main_chars, 1);
  EXPECT_TRUE(FreeResource(accel));
}

// ---- Message loop, carets, cursors ----

TEST_F(WindowTest, GetMessageEndsWhenInputIsExhaustedAndPostQuitCarriesTheCode) {
  HWND h = make_window("loop", WS_POPUP | WS_VISIBLE, 0, 0, 10, 5);
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
  // With no input left the headless GetMessage returns WM_QUIT instead of waiting, which is what
  // lets these loops finish.
  EXPECT_EQ(m.message, WM_QUIT);
  PostMessage(h, WM_COMMAND, 77, 0);
  PostQuitMessage(3);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));  // posted messages come before the quit
  EXPECT_EQ(m.wParam, 77);
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.wParam, 3);
  // An idle hook that always claims more work still ends.
  hl::set_idle([] { return true; });
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
}

// A loop that peeks for one message only gets that message: a pending paint outside the range
// waits for a loop that asks for it.
TEST_F(WindowTest, PeekMessageWithARangeLeavesAPendingPaintAlone) {
  // The window is visible and nothing has been pumped, so its first paint is still pending; the
  // test depends on that.
  HWND h = make_window("peek", WS_POPUP | WS_VISIBLE, 0, 0, 10, 5);
  PostMessage(h, WM_COMMAND, 5, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.message, WM_COMMAND);
  EXPECT_FALSE(PeekMessage(&m, 0, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&m, 0, WM_KEYDOWN, WM_CHAR, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  // PM_NOREMOVE and the lack of a BeginPaint leave the window invalid, so the paint is offered
  // again, this time to a peek without a range.
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
}

TEST_F(WindowTest, CaretCoversItsCellsWhileShownAndHidesDuringPaint) {
  HWND h = make_window("caret", WS_POPUP | WS_VISIBLE, 10, 5, 20, 5);
  hl::pump();
  CreateCaret(h, 0, 3, 1);
  SetCaretPos(2, 1);
  EXPECT_FALSE(hl::caret().visible);  // created hidden
  ShowCaret(h);
  auto c = hl::caret();
  EXPECT_TRUE(c.visible);
  // The caret's place is given in client cells and reported in screen cells: 10 + 2 = 12 and 5 + 1
  // = 6. Three cells wide, it covers columns 12 to 14, so 15 must stay free.
  EXPECT_EQ(c.x, 12);
  EXPECT_EQ(c.y, 6);
  EXPECT_EQ(c.width, 3);
  EXPECT_TRUE(hl::cell(12, 6).attr & plat::CELL_CARET);
  EXPECT_TRUE(hl::cell(14, 6).attr & plat::CELL_CARET);
  EXPECT_FALSE(hl::cell(15, 6).attr & plat::CELL_CARET);
  EXPECT_EQ(hl::cell(12, 6).bg, GetSysColor(COLOR_WINDOWTEXT));  // inverted
  PAINTSTRUCT ps;
  InvalidateRect(h, nullptr, FALSE);
  // BeginPaint is called directly, outside WM_PAINT, so that the caret can be looked at in the
  // middle of a paint. EndPaint must follow to bring it back.
  BeginPaint(h, &ps);
  EXPECT_FALSE(hl::caret().visible);
  EndPaint(h, &ps);
  EXPECT_TRUE(hl::caret().visible);
  DestroyCaret();
  EXPECT_EQ(hl::caret().owner, 0);
  EXPECT_FALSE(hl::cell(12, 6).attr & plat::CELL_CARET);
}

TEST_F(WindowTest, WaitCursorShowsAMarkerWhileItIsCurrentAndShown) {
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  HCURSOR wait = LoadCursor(0, MAKEINTRESOURCE(IDC_WAIT));
  ASSERT_NE(wait, 0);
  ASSERT_NE(wait, arrow);
  EXPECT_EQ(SetCursor(wait), arrow);
  // ShowCursor returns the new display count, which starts at 0. The marker goes when the count
  // falls to -1, and also when another cursor becomes current.
  EXPECT_EQ(ShowCursor(TRUE), 1);
  EXPECT_TRUE(hl::busy_cursor_shown());
  // The marker takes the last six cells of the top row, columns 74 to 79 on the 80-column screen.
  EXPECT_EQ(hl::text_at(74, 0, 6), " WAIT ");
  EXPECT_EQ(ShowCursor(FALSE), 0);
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_FALSE(hl::busy_cursor_shown());
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(SetCursor(arrow), wait);
  EXPECT_FALSE(hl::busy_cursor_shown());
  EXPECT_NE(hl::text_at(74, 0, 6), " WAIT ");
}

TEST_F(WindowTest, PlacementCallsAndWindowQueries) {
  HINSTANCE inst = plat::RegisterModule("PLACE");
  WNDCLASS wc{};
  wc.lpfnWndProc = log_proc;
  wc.lpszClassName = "place";
  RegisterClass(&wc);
  HWND h = CreateWindow("place", "Title", WS_OVERLAPPEDWINDOW, 5, 4, 30, 10, 0, 0, inst, nullptr);
  HWND pop = CreateWindow("place", "Pop", WS_POPUP | WS_CAPTION, 1, 1, 10, 4, h, 0, inst, nullptr);
  ShowWindow(h, SW_SHOWNORMAL);
  g_seen.clear();
  MoveWindow(h, 10, 20, 100, 200, TRUE);
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 110);
  EXPECT_EQ(r.bottom, 220);
  std::vector<uint16_t> want{WM_SIZE, WM_MOVE};
  EXPECT_EQ(messages_for(h), want);
  // Width and height are each cut to 1024; with the origin at 0, 0 the right and bottom edges show
  // the limit directly. The 100 by 200 window above stayed below it and was allowed to exceed the
  // screen.
  MoveWindow(h, 0, 0, 30000, 30000, TRUE);  // a damaged placement
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom, 1024);
  EXPECT_EQ(GetWindowWord(h, GWW_HINSTANCE), inst);
  EXPECT_EQ(GetParent(pop), h);  // the owner of a popup
  char name[131];
  EXPECT_GT(GetModuleFileName(inst, name, sizeof name), 0);
  EXPECT_STREQ(name, "PLACE.EXE");
  g_seen.clear();
  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  ASSERT_FALSE(of(WM_SIZE).empty());
  EXPECT_EQ(of(WM_SIZE).back().wp, SIZEICONIC);
  // Restoring must report SIZENORMAL after the SIZEICONIC above; back() picks the latest WM_SIZE,
  // so earlier ones in the log do not matter.
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_EQ(of(WM_SIZE).back().wp, SIZENORMAL);
}

TEST_F(WindowTest, ResizingTheScreenRefitsMaximisedWindows) {
  HWND h = make_window("zoom", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 2, 2, 20, 8);
  ShowWindow(h, SW_SHOWMAXIMIZED);
  // No pump follows: the resize itself must fit the maximised window to the new 100 by 30 screen
  // and send the WM_SIZE checked last.
  hl::resize(100, 30);
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 30);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 100);
  EXPECT_EQ(of(WM_SIZE).back().wp, SIZEFULLSCREEN);
}

}  // namespace
