// Every way of closing the viewer ends the program and saves the placement the person gave the
// main window in the profile, as Alt+F4 does; the ways a terminal adds (Ctrl+Q, the menu bar's
// quit, and the close request that Ctrl+C and the signals make) work from a dialog and a macro view
// too.
#include <filesystem>

#include "viewer_fixture.h"

namespace fvtest {
namespace {

class ClosingTest : public ViewerTest {
 public:
  // For the table's ways of closing.
  using ViewerTest::pump;
  using ViewerTest::script;
  void press(uint16_t vk, unsigned modifiers = 0) { key(vk, modifiers); }

 protected:
  std::string saved_placement() {
    char saved[64] = {};
    GetProfileString("Morix", "PosFlView", "", saved, sizeof saved);
    return saved;
  }
};

TEST_F(ClosingTest, EveryWayClosesTheProgramAndSavesThePlacement) {
  struct Case {
    const char *way;
    void (*close)(ClosingTest &);
  };
  const Case cases[] = {
      {"Alt+F4", [](ClosingTest &t) { t.press(VK_F4, hl::ALT); }},
      {"Alt+Space, Close",
       [](ClosingTest &t) {
         t.press(VK_SPACE, hl::ALT);
         t.press('C');
       }},
      {"Ctrl+Q", [](ClosingTest &t) { t.press('Q', hl::CTRL); }},
      {"the close request of Ctrl+C, SIGINT, SIGTERM and SIGHUP",
       [](ClosingTest &t) {
         plat::ui_request_close();
         t.pump();
       }},
      {"Ctrl+Q=Quit on the menu bar",
       [](ClosingTest &t) {
         POINT at = hl::find("Ctrl+Q=Quit");
         ASSERT_GE(at.x, 0) << plat::screen_text();
         hl::click(at.x + 1, at.y);
         t.pump();
       }},
      {"Ctrl+Q in the help dialog",
       [](ClosingTest &t) {
         t.script({[] { hl::key('Q', hl::CTRL); }});
         t.press(VK_F1);
         hl::set_idle(nullptr);
       }},
      {"Ctrl+Q with a macro view in front",
       [](ClosingTest &t) {
         t.press(VK_RETURN);
         ASSERT_EQ(fv::macro_views_open(), 1);
         ASSERT_EQ(GetActiveWindow(), fv::macro_view_window(0));
         t.press('Q', hl::CTRL);
         EXPECT_EQ(fv::macro_views_open(), 0);
       }},
      {"a close request with a macro view in front",
       [](ClosingTest &t) {
         t.press(VK_RETURN);
         ASSERT_EQ(fv::macro_views_open(), 1);
         plat::ui_request_close();
         t.pump();
         EXPECT_EQ(fv::macro_views_open(), 0);
       }},
  };
  create_file();
  define_simple("APP", "One");
  ASSERT_EQ(fv::set_help_file_name(MORIXFV_HELP_SOURCE), 1);
  for (const Case &c : cases) {
    std::filesystem::remove(path("win.ini"));
    plat::ui_start_headless(120, 40);
    fv::reset_main_state();
    start();
    ASSERT_NE(state().main_window, 0) << c.way;
    // The person moves it one column to the right (Alt+Space, Move).
    press(VK_SPACE, hl::ALT);
    press('M');
    press(VK_RIGHT);
    press(VK_RETURN);
    c.close(*this);
    EXPECT_EQ(state().main_window, 0) << c.way;
    EXPECT_FALSE(IsWindow(window_)) << c.way;
    // What the program does once its loop has ended.
    fv::finish(window_);
    window_ = 0;
    EXPECT_EQ(saved_placement(), "13,5,109,35") << c.way;
  }
}

TEST_F(ClosingTest, CtrlF4ClosesAMacroViewAndNothingElse) {
  create_file();
  define_simple("APP", "One");
  start();
  key(VK_F4, hl::CTRL);  // the main window has nothing to close
  EXPECT_TRUE(IsWindow(window_));
  key(VK_RETURN);
  ASSERT_EQ(fv::macro_views_open(), 1);
  key(VK_F4, hl::CTRL);
  EXPECT_EQ(fv::macro_views_open(), 0);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_EQ(GetActiveWindow(), window_);
  // Alt+F4 in a view closes that view only.
  key(VK_RETURN);
  ASSERT_EQ(fv::macro_views_open(), 1);
  key(VK_F4, hl::ALT);
  EXPECT_EQ(fv::macro_views_open(), 0);
  EXPECT_TRUE(IsWindow(window_));
}

}  // namespace
}  // namespace fvtest
