// What a program on a terminal expects of the window layer, on the headless backend: the wheel
// scrolls the window under the pointer, a close request or the close key closes the program's
// windows from wherever the focus is, and windows are kept on a screen that is smaller than they.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/resources.h"
#include "platform/window/api.h"
#include "platform/window/headless.h"

namespace hl = plat::headless;

namespace {

struct Seen {
  HWND hwnd;
  uint16_t msg;
  WPARAM wp;
};
std::vector<Seen> g_seen;

// WM_MOVE, WM_SIZE and the moving and sizing by the person, in order.
std::vector<uint16_t> g_sizing;

LRESULT log_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MOVE || msg == WM_SIZE || msg == WM_ENTERSIZEMOVE || msg == WM_EXITSIZEMOVE)
    g_sizing.push_back(msg);
  if (msg == WM_VSCROLL || msg == WM_MOUSEWHEEL || msg == WM_KEYDOWN || msg == WM_CHAR ||
      msg == WM_DESTROY || msg == WM_SYSCOMMAND)
    g_seen.push_back({h, msg, wp});
  return DefWindowProc(h, msg, wp, lp);
}

std::vector<Seen> seen(HWND h, uint16_t msg) {
  std::vector<Seen> out;
  for (const Seen &s : g_seen)
    if (s.hwnd == h && s.msg == msg) out.push_back(s);
  return out;
}

class TerminalHabits : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::clock::use_virtual(1000);
    plat::ui_start_headless(80, 25);
    g_seen.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = log_proc;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "habit";
    RegisterClass(&wc);
  }
  static HWND make(uint32_t style, int x, int y, int w, int h, HWND parent = 0) {
    HWND hwnd = CreateWindow("habit", "Habit", style, x, y, w, h, parent, 0, 0, nullptr);
    if ((style & WS_CHILD) == 0) ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
  }
  static RECT rect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
  }
};

TEST_F(TerminalHabits, TheWheelScrollsTheWindowUnderThePointer) {
  HWND back = make(WS_OVERLAPPEDWINDOW | WS_VSCROLL, 0, 0, 40, 20);
  HWND front = make(WS_OVERLAPPEDWINDOW | WS_VSCROLL, 42, 2, 30, 15);
  HWND plain = make(WS_OVERLAPPEDWINDOW, 0, 20, 30, 5);
  HWND child = make(WS_CHILD | WS_VISIBLE, 2, 1, 10, 2, plain);
  SetActiveWindow(front);
  g_seen.clear();

  // Over the window at the back (inactive): three lines a notch, down for a turn towards the user.
  hl::wheel(10, 10, -1);
  hl::pump();
  ASSERT_EQ(seen(back, WM_MOUSEWHEEL).size(), 1u);
  EXPECT_EQ(static_cast<int16_t>(seen(back, WM_MOUSEWHEEL)[0].wp), -WHEEL_DELTA);
  std::vector<Seen> v = seen(back, WM_VSCROLL);
  ASSERT_EQ(v.size(), 3u);
  for (const Seen &s : v) EXPECT_EQ(s.wp, SB_LINEDOWN);
  EXPECT_TRUE(seen(front, WM_VSCROLL).empty());
  EXPECT_EQ(GetActiveWindow(), front);  // a turn activates nothing

  // Two notches up over the front window's scroll bar.
  g_seen.clear();
  RECT f = rect(front);
  hl::wheel(f.right - 2, f.top + 5, 2);
  hl::pump();
  v = seen(front, WM_VSCROLL);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].wp, SB_LINEUP);

  // A child without a scroll bar hands the turn to its parent, which has none either.
  g_seen.clear();
  hl::wheel(3, 22, -1);
  hl::pump();
  EXPECT_EQ(seen(child, WM_MOUSEWHEEL).size(), 1u);
  EXPECT_EQ(seen(plain, WM_MOUSEWHEEL).size(), 1u);
  EXPECT_TRUE(seen(plain, WM_VSCROLL).empty());

  // A disabled window takes no turn.
  g_seen.clear();
  EnableWindow(back, FALSE);
  hl::wheel(10, 10, -1);
  hl::pump();
  EXPECT_TRUE(seen(back, WM_MOUSEWHEEL).empty());
}

TEST_F(TerminalHabits, ACloseRequestClosesEveryWindowWithoutAnOwner) {
  HWND main = make(WS_OVERLAPPEDWINDOW, 0, 0, 40, 20);
  HWND other = make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 40, 0, 30, 10);
  HWND owned =
      CreateWindow("habit", "Owned", WS_POPUP | WS_CAPTION, 5, 5, 20, 5, main, 0, 0, nullptr);
  ShowWindow(owned, SW_SHOWNORMAL);
  g_seen.clear();
  plat::ui_request_close();
  hl::pump();
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(IsWindow(other));
  EXPECT_FALSE(IsWindow(owned));  // with its owner
  // Each was asked the way Alt+F4 asks, and the owned one only through its owner.
  EXPECT_EQ(seen(main, WM_SYSCOMMAND).size(), 1u);
  EXPECT_EQ(seen(other, WM_SYSCOMMAND).size(), 1u);
  EXPECT_TRUE(seen(owned, WM_SYSCOMMAND).empty());
}

bool got_key(HWND h, uint16_t vk) {
  for (const Seen &s : seen(h, WM_KEYDOWN))
    if (s.wp == vk) return true;
  return false;
}

const plat::MenuItemTemplate kHabitItems[] = {{"&File", 1, 0}};
const plat::MenuTemplate kHabitMenu = {kHabitItems};
const plat::DialogItemTemplate kButtons[] = {
    {"button", "&OK", IDOK, 4, 4, 30, 12, BS_DEFPUSHBUTTON | WS_TABSTOP}};
const plat::DialogTemplate kModal = {WS_POPUP | WS_CAPTION, 10, 10, 100, 40, "Modal", kButtons};

BOOL quiet_dialog(HWND, uint16_t, WPARAM, LPARAM) {
  return FALSE;
}

TEST_F(TerminalHabits, TheCloseKeyWorksWhereverTheFocusIsAndReachesNoWindow) {
  plat::ui_set_close_key('Q', plat::MOD_CTRL);
  HINSTANCE module = plat::RegisterModule("HABIT");
  plat::RegisterResource(module, plat::ResourceKind::Menu, "MENU_HABIT", &kHabitMenu);
  struct Case {
    const char *where;
    void (*prepare)();
  };
  const Case cases[] = {
      {"the window itself", [] {}},
      {"its menu bar open", [] { hl::key(VK_F10); }},
      {"its system menu open", [] { hl::key(VK_SPACE, hl::ALT); }},
  };
  for (const Case &c : cases) {
    HWND h = CreateWindow("habit", "Habit", WS_OVERLAPPEDWINDOW, 0, 0, 40, 20, 0,
                          LoadMenu(module, "MENU_HABIT"), module, nullptr);
    ShowWindow(h, SW_SHOWNORMAL);
    hl::pump();
    c.prepare();
    hl::pump();
    g_seen.clear();
    hl::key('Q', hl::CTRL);
    hl::pump();
    EXPECT_FALSE(IsWindow(h)) << c.where;
    EXPECT_FALSE(got_key(h, 'Q')) << c.where;
    EXPECT_TRUE(seen(h, WM_CHAR).empty()) << c.where;
  }

  // Only with exactly its modifiers.
  HWND h = make(WS_OVERLAPPEDWINDOW, 0, 0, 40, 20);
  g_seen.clear();
  hl::key('Q', hl::CTRL | hl::SHIFT);
  hl::key('Q');
  hl::pump();
  EXPECT_TRUE(IsWindow(h));
  EXPECT_TRUE(got_key(h, 'Q'));

  // A modal dialog does not keep it from the dialog's owner.
  bool pressed = false;
  hl::set_idle([&] {
    if (pressed) return false;
    pressed = true;
    hl::key('Q', hl::CTRL);
    return true;
  });
  EXPECT_EQ(DialogBoxIndirect(0, &kModal, h, quiet_dialog), 0);
  hl::set_idle(nullptr);
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(TerminalHabits, WindowsAreKeptOnTheScreen) {
  // An 80 by 25 screen.
  struct Case {
    const char *what;
    RECT before, after;
  };
  const Case cases[] = {
      {"fits: unchanged", {5, 3, 45, 13}, {5, 3, 45, 13}},
      {"off to the right and below: moved, size kept", {60, 20, 100, 30}, {40, 15, 80, 25}},
      {"off to the left and above: moved", {-10, -4, 20, 6}, {0, 0, 30, 10}},
      {"wider and taller than the screen: shrunk to it", {10, 5, 210, 65}, {0, 0, 80, 25}},
      {"taller only: shrunk downwards, moved up", {70, 10, 90, 50}, {60, 0, 80, 25}},
  };
  for (const Case &c : cases) {
    HWND h = make(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 0, 0, 10, 5);
    MoveWindow(h, c.before.left, c.before.top, c.before.right - c.before.left,
               c.before.bottom - c.before.top, TRUE);
    plat::keep_on_screen(h);
    hl::pump();
    RECT r = rect(h);
    EXPECT_EQ(r.left, c.after.left) << c.what;
    EXPECT_EQ(r.top, c.after.top) << c.what;
    EXPECT_EQ(r.right, c.after.right) << c.what;
    EXPECT_EQ(r.bottom, c.after.bottom) << c.what;
    // The scroll bars' last arrows are on the screen, where the frame puts them.
    EXPECT_EQ(hl::cell(r.right - 2, r.bottom - 3).ch, plat::GLYPH_DARROW) << c.what;
    EXPECT_EQ(hl::cell(r.right - 3, r.bottom - 2).ch, plat::GLYPH_RARROW) << c.what;
    DestroyWindow(h);
  }
}

TEST_F(TerminalHabits, AShrinkingScreenKeepsEveryWindowOnIt) {
  HWND big = make(WS_OVERLAPPEDWINDOW | WS_VSCROLL, 10, 3, 64, 20);
  HWND right = make(WS_POPUP | WS_CAPTION, 60, 2, 18, 6);
  HWND minimised = make(WS_OVERLAPPEDWINDOW, 50, 15, 28, 8);
  ShowWindow(minimised, SW_MINIMIZE);
  hl::resize(50, 16);
  hl::pump();
  RECT b = rect(big), r = rect(right);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.right, 50);
  EXPECT_EQ(b.bottom, 16);
  EXPECT_EQ(r.left, 32);  // moved in, its size kept
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.top, 2);
  // The minimised one comes back on the screen when it is restored.
  ShowWindow(minimised, SW_RESTORE);
  RECT m = rect(minimised);
  EXPECT_EQ(m.left, 22);
  EXPECT_EQ(m.top, 8);
  EXPECT_EQ(m.right, 50);
  EXPECT_EQ(m.bottom, 16);
  // Growing again gives each its own place and size back.
  hl::resize(80, 25);
  hl::pump();
  b = rect(big);
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.top, 3);
  EXPECT_EQ(b.right, 74);
  EXPECT_EQ(b.bottom, 23);
  EXPECT_EQ(rect(right).left, 60);
  m = rect(minimised);
  EXPECT_EQ(m.left, 50);
  EXPECT_EQ(m.top, 15);
}

// A window fitted to a smaller screen goes back to its place as far as each larger screen allows;
// once it is placed anew (by the program or by the person) that place is the one it keeps.
TEST_F(TerminalHabits, AFittedWindowGoesBackAsTheScreenGrows) {
  HWND h = make(WS_OVERLAPPEDWINDOW | WS_VSCROLL, 8, 3, 64, 18);
  struct Step {
    int columns, rows;
    RECT expected;
  };
  const Step steps[] = {
      {30, 10, {0, 0, 30, 10}},   // shrunk to the screen
      {50, 15, {0, 0, 50, 15}},   // larger, still too small: as large as it can be
      {70, 20, {6, 2, 70, 20}},   // its size back, moved in
      {80, 24, {8, 3, 72, 21}},   // its place back
      {120, 40, {8, 3, 72, 21}},  // and it stays there
  };
  for (const Step &step : steps) {
    hl::resize(step.columns, step.rows);
    hl::pump();
    RECT r = rect(h);
    EXPECT_EQ(r.left, step.expected.left) << step.columns << " by " << step.rows;
    EXPECT_EQ(r.top, step.expected.top) << step.columns << " by " << step.rows;
    EXPECT_EQ(r.right, step.expected.right) << step.columns << " by " << step.rows;
    EXPECT_EQ(r.bottom, step.expected.bottom) << step.columns << " by " << step.rows;
  }

  // Moved by the program while fitted: that is where it goes from now on.
  hl::resize(40, 12);
  MoveWindow(h, 2, 1, 30, 10, TRUE);
  hl::resize(80, 24);
  RECT r = rect(h);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 32);

  // Moved by the person (Alt+Space, Move) while fitted: the same; a move taken back with Escape
  // leaves it fitted.
  MoveWindow(h, 8, 3, 64, 18, TRUE);
  for (bool taken_back : {true, false}) {
    hl::resize(40, 12);
    hl::key(VK_SPACE, hl::ALT);
    hl::key('M');
    hl::key(VK_RIGHT);
    hl::key(taken_back ? VK_ESCAPE : VK_RETURN);
    hl::pump();
    hl::resize(80, 24);
    hl::pump();
    r = rect(h);
    EXPECT_EQ(r.left, taken_back ? 8 : 1) << taken_back;
    EXPECT_EQ(r.right, taken_back ? 72 : 41) << taken_back;
    MoveWindow(h, 8, 3, 64, 18, TRUE);
  }
}

// Moving and sizing by the frame, with the mouse or the keys, is bracketed by WM_ENTERSIZEMOVE and
// WM_EXITSIZEMOVE, so that a program tells the person's placing from the screen's fitting.
TEST_F(TerminalHabits, MovingAndSizingByTheFrameIsBracketed) {
  HWND h = make(WS_OVERLAPPEDWINDOW, 10, 5, 30, 10);
  hl::pump();
  struct Way {
    const char *what;
    void (*act)();
  };
  const Way ways[] = {
      {"the caption dragged",
       [] {
         hl::mouse_down(20, 5);
         hl::mouse_move(22, 6);
         hl::mouse_up(22, 6);
       }},
      {"the corner dragged",
       [] {
         hl::mouse_down(39, 14);
         hl::mouse_move(41, 15);
         hl::mouse_up(41, 15);
       }},
      {"Move by the keys",
       [] {
         hl::key(VK_SPACE, hl::ALT);
         hl::key('M');
         hl::key(VK_LEFT);
         hl::key(VK_RETURN);
       }},
      {"Size by the keys, taken back",
       [] {
         hl::key(VK_SPACE, hl::ALT);
         hl::key('S');
         hl::key(VK_LEFT);
         hl::key(VK_ESCAPE);
       }},
  };
  for (const Way &way : ways) {
    g_sizing.clear();
    MoveWindow(h, 10, 5, 30, 10, TRUE);
    hl::pump();
    g_sizing.clear();
    way.act();
    hl::pump();
    ASSERT_GE(g_sizing.size(), 3u) << way.what;
    EXPECT_EQ(g_sizing.front(), WM_ENTERSIZEMOVE) << way.what;
    EXPECT_EQ(g_sizing.back(), WM_EXITSIZEMOVE) << way.what;
    for (size_t i = 1; i + 1 < g_sizing.size(); ++i)
      EXPECT_TRUE(g_sizing[i] == WM_MOVE || g_sizing[i] == WM_SIZE) << way.what;
  }
  // The screen's fitting is no one's placing: no bracket.
  g_sizing.clear();
  hl::resize(30, 10);
  hl::pump();
  EXPECT_FALSE(g_sizing.empty());
  for (uint16_t m : g_sizing) EXPECT_TRUE(m == WM_MOVE || m == WM_SIZE);
}

}  // namespace
