// The viewer on a terminal smaller than the one its placements were saved on, and on one that
// shrinks while it runs: every window, frame and scroll bar stays on the screen, and the help text
// is wrapped again to its smaller list.
#include <sstream>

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
