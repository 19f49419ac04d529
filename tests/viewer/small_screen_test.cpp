// The viewer on a terminal smaller than the one its placements were saved on, and on one that
// shrinks while it runs: every window, frame and scroll bar stays on the screen, and the help text
// is wrapped again to its smaller list.
#include <cstring>
#include <sstream>
#include <string>

#include "viewer_fixture.h"

namespace fvtest {
namespace {

class SmallScreenTest : public ViewerTest {
 protected:
  static RECT rect_of(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
  }
  static void expect_on_screen(HWND h, const std::string &what) {
    RECT r = rect_of(h);
    EXPECT_GE(r.left, 0) << what;
    EXPECT_GE(r.top, 0) << what;
    EXPECT_LE(r.right, plat::screen_columns()) << what;
    EXPECT_LE(r.bottom, plat::screen_rows()) << what;
  }
  // The rows of the help list, and its width.
  static std::vector<std::string> help_rows(int *width) {
    HWND list = GetDlgItem(GetActiveWindow(), 6075);
    RECT c{};
    GetClientRect(list, &c);
    *width = c.right;
    return list_box_lines(list);
  }
  static std::vector<std::string> words(const std::vector<std::string> &rows) {
    std::vector<std::string> out;
    for (const std::string &row : rows) {
      std::istringstream in(row);
      for (std::string w; in >> w;) out.push_back(w);
    }
    return out;
  }
};

TEST_F(SmallScreenTest, APlacementFromALargerTerminalIsFittedToThisOne) {
  struct Case {
    const char *saved;
    RECT expected;  // on 80 by 25
  };
  const Case cases[] = {
      {"12,5,108,35", {0, 0, 80, 25}},    // 96 by 30, saved on 120 by 40: shrunk to the screen
      {"50,15,110,35", {20, 5, 80, 25}},  // fits in size: moved in, its size kept
      {"2,3,62,20", {2, 3, 62, 20}},      // fits: as saved
      {"-5,-2,40,20", {0, 0, 45, 22}},    // above and left of the screen
  };
  create_file();
  define_simple("APP", "One");
  for (const Case &c : cases) {
    plat::ui_start_headless(80, 25);
    fv::reset_main_state();
    WriteProfileString("Morix", "PosFlView", c.saved);
    start();
    RECT r = rect_of(window_);
    EXPECT_EQ(r.left, c.expected.left) << c.saved;
    EXPECT_EQ(r.top, c.expected.top) << c.saved;
    EXPECT_EQ(r.right, c.expected.right) << c.saved;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.saved;
    // The close box, the list and the scroll bars' last arrows are on the screen.
    EXPECT_EQ(hl::text_at(r.left + 1, r.top, 3), "[-]") << c.saved;
    EXPECT_NE(hl::find("One").x, -1) << c.saved;
    EXPECT_EQ(hl::cell(r.right - 2, r.bottom - 3).ch, plat::GLYPH_DARROW) << c.saved;
    EXPECT_EQ(hl::cell(r.right - 3, r.bottom - 2).ch, plat::GLYPH_RARROW) << c.saved;
    fv::finish(window_);
    window_ = 0;
  }
}

// 80 by 24, 30 by 10, 80 by 24: the File View fills the small terminal and then has its place and
// size back. What the screen's fitting did is never saved as the person's placement: a placement
// saved before stays as it was, and without one none is written.
TEST_F(SmallScreenTest, AFittedFileViewGoesBackAndIsNotSavedAsPlaced) {
  create_file();
  define_simple("APP", "One");
  for (const char *saved : {"", "2,2,62,20"}) {
    SCOPED_TRACE(saved);
    WriteProfileString("Morix", "PosFlView", saved);
    plat::ui_start_headless(80, 24);
    fv::reset_main_state();
    start();
    const RECT placed = *saved ? RECT{2, 2, 62, 20} : RECT{8, 3, 72, 21};
    auto expect_rect = [&](RECT want, const char *when) {
      RECT r = rect_of(window_);
      EXPECT_EQ(r.left, want.left) << when;
      EXPECT_EQ(r.top, want.top) << when;
      EXPECT_EQ(r.right, want.right) << when;
      EXPECT_EQ(r.bottom, want.bottom) << when;
    };
    expect_rect(placed, "at start");
    hl::resize(30, 10);
    pump();
    expect_rect({0, 0, 30, 10}, "on 30 by 10");
    EXPECT_NE(hl::find("APP").x, -1);
    hl::resize(80, 24);
    pump();
    expect_rect(placed, "on 80 by 24 again");
    EXPECT_NE(hl::find("One").x, -1);
    // Ended while small.
    hl::resize(30, 10);
    pump();
    fv::finish(window_);
    window_ = 0;
    char now[32] = {};
    GetProfileString("Morix", "PosFlView", "", now, sizeof now);
    EXPECT_STREQ(now, saved);
  }
  // Started on a small terminal from that placement: fitted, and still not saved.
  plat::ui_start_headless(30, 10);
  fv::reset_main_state();
  start();
  RECT r = rect_of(window_);
  EXPECT_EQ(r.right - r.left, 30);
  hl::resize(80, 24);
  r = rect_of(window_);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 62);
  // What the person moves on the small terminal is what is kept.
  hl::resize(30, 10);
  key(VK_SPACE, hl::ALT);
  key('M');
  key(VK_DOWN);
  key(VK_RETURN);
  fv::finish(window_);
  window_ = 0;
  char now[32] = {};
  GetProfileString("Morix", "PosFlView", "", now, sizeof now);
  EXPECT_STREQ(now, "0,1,30,11");
}

// The default placement is as on a terminal of 80 by 24 at least, fitted to a smaller one: it
// fills the terminal where the terminal is smaller, and the Name column and the menu bar's keys
// are on the screen.
TEST_F(SmallScreenTest, TheDefaultPlacementFillsASmallTerminal) {
  struct Case {
    int columns, rows;
    RECT expected;
  };
  const Case cases[] = {
      {40, 12, {0, 0, 40, 12}}, {60, 20, {0, 2, 60, 20}},    {80, 24, {8, 3, 72, 21}},
      {70, 40, {6, 5, 70, 35}}, {120, 40, {12, 5, 108, 35}},
  };
  create_file();
  define_simple("APP", "One");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " by " + std::to_string(c.rows));
    plat::ui_start_headless(c.columns, c.rows);
    fv::reset_main_state();
    start();
    RECT r = rect_of(window_);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    EXPECT_NE(hl::find("Appl      Key              Name").x, -1) << plat::screen_text();
    for (const char *key : {"Ctrl+U", "Ctrl+Q=Quit", "F1=Help"}) {
      POINT at = hl::find(key);
      EXPECT_GE(at.x, 0) << key << "\n" << plat::screen_text();
      EXPECT_LT(at.x + static_cast<int>(std::strlen(key)), r.right) << key;
    }
    fv::finish(window_);
    window_ = 0;
  }
}

TEST_F(SmallScreenTest, TheHelpDialogAtAPositionOffTheScreenComesOnIt) {
  plat::ui_start_headless(80, 25);
  WriteProfileString("Morix", "PosHelp", "100,40");
  create_file();
  start();
  ASSERT_EQ(fv::set_help_file_name(MORIXFV_HELP_SOURCE), 1);
  RECT r{};
  script({[&] { r = rect_of(GetActiveWindow()); }, [] { hl::key(VK_ESCAPE); }});
  key(VK_F1);
  hl::set_idle(nullptr);
  EXPECT_EQ(r.right, 80);
  EXPECT_EQ(r.bottom, 25);
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  // Fitted, not moved by the person: the saved position stays as it was.
  char saved[32] = {};
  GetProfileString("Morix", "PosHelp", "", saved, sizeof saved);
  EXPECT_STREQ(saved, "100,40");
  // Moved by the person by its caption: saved.
  script({[&] {
            r = rect_of(GetActiveWindow());
            hl::mouse_down(r.left + 20, r.top);
            hl::mouse_move(r.left + 18, r.top - 1);
            hl::mouse_up(r.left + 18, r.top - 1);
          },
          [] { hl::key(VK_ESCAPE); }});
  key(VK_F1);
  hl::set_idle(nullptr);
  GetProfileString("Morix", "PosHelp", "", saved, sizeof saved);
  EXPECT_EQ(std::string(saved), std::to_string(r.left - 2) + "," + std::to_string(r.top - 1));
}

// Every window is kept on a terminal that shrinks while the help is open; the help's list follows
// its dialog and its text is wrapped again to the list's new width, nothing lost.
TEST_F(SmallScreenTest, AShrinkingTerminalKeepsEveryWindowOnItAndRewrapsTheHelp) {
  create_file();
  define_simple("APP", "One");
  start();
  key(VK_RETURN);
  HWND view = fv::macro_view_window(0);
  ASSERT_NE(view, 0);
  SetActiveWindow(window_);
  ASSERT_EQ(fv::set_help_file_name(MORIXFV_HELP_SOURCE), 1);
  std::vector<std::string> wide, narrow;
  int wide_width = 0, narrow_width = 0;
  RECT dialog{}, cancel{};
  script({[&] { wide = help_rows(&wide_width); },
          [&] {
            hl::resize(50, 20);
            narrow = help_rows(&narrow_width);
            dialog = rect_of(GetActiveWindow());
            GetWindowRect(GetDlgItem(GetActiveWindow(), IDCANCEL), &cancel);
          },
          [] { hl::key(VK_ESCAPE); }});
  key(VK_F1);
  hl::set_idle(nullptr);
  pump();

  expect_on_screen(window_, "main window");
  expect_on_screen(view, "macro view");
  EXPECT_LE(dialog.right, 50);
  EXPECT_LE(dialog.bottom, 20);
  // The buttons stay inside the smaller dialog.
  EXPECT_LE(cancel.right, dialog.right);
  EXPECT_LE(cancel.bottom, dialog.bottom);

  ASSERT_FALSE(wide.empty());
  ASSERT_LT(narrow_width, wide_width);
  EXPECT_GT(narrow.size(), wide.size());
  for (const std::string &row : narrow)
    EXPECT_LE(static_cast<int>(row.size()), narrow_width) << row;
  EXPECT_EQ(words(narrow), words(wide));
  EXPECT_EQ(narrow[0], "The File View window");
}

}  // namespace
}  // namespace fvtest
