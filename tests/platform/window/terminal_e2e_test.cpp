// The terminal backend end to end: a small program runs inside tmux, keys and SGR mouse clicks are
// sent to it, and the captured screen is checked.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tmux.h"

namespace {

using testsupport::locate;
using testsupport::run;

TEST(TerminalEndToEnd, MenuDialogMessageBoxAndMouseInTmux) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempFolder folder("morix-e2e");
  ASSERT_TRUE(folder.made());
  const std::string out_name = folder.file("out");
  testsupport::Tmux t("morix-e2e", 100, 30);
  ASSERT_TRUE(t.start(std::string("env TERM=xterm-256color ") + WINDOW_DEMO_PATH + " " + out_name +
                      "; sleep 5"));
  std::string screen;
  ASSERT_TRUE(t.wait_for("Morix Demo", &screen)) << screen;
  EXPECT_NE(screen.find("Morix - Demo"), std::string::npos);
  EXPECT_NE(screen.find("F1=Help"), std::string::npos);

  // Keyboard: Alt+V opens the popup, Enter chooses its first item.
  t.keys("M-v");
  ASSERT_TRUE(t.wait_for("Ctrl+O", &screen)) << screen;
  EXPECT_NE(screen.find("About..."), std::string::npos);
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Header: on", &screen)) << screen;

  // The accelerator opens the dialog; its mnemonic toggles the check box; Enter presses OK.
  t.keys("C-o");
  ASSERT_TRUE(t.wait_for("[ ] Verbose", &screen)) << screen;
  EXPECT_NE(screen.find("Options"), std::string::npos);
  t.keys("v");
  ASSERT_TRUE(t.wait_for("[X] Verbose", &screen)) << screen;
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Verbose: yes", &screen)) << screen;
  EXPECT_EQ(screen.find("[X] Verbose"), std::string::npos);

  // Mouse: a command on the menu bar, then a popup item that opens a message box.
  int x, y;
  ASSERT_TRUE(locate(screen, "Count ", &x, &y)) << screen;
  t.click(x + 1, y);
  ASSERT_TRUE(t.wait_for("Count: 1", &screen)) << screen;
  ASSERT_TRUE(locate(screen, "View", &x, &y));
  t.click(x, y);
  ASSERT_TRUE(t.wait_for("About...", &screen)) << screen;
  ASSERT_TRUE(locate(screen, "About...", &x, &y));
  t.click(x + 2, y);
  ASSERT_TRUE(t.wait_for("Morix window layer demo", &screen)) << screen;
  t.keys("Enter");
  ASSERT_TRUE(t.wait_gone("Morix window layer demo"));

  // The vertical scroll bar: its down arrow, then the thumb dragged to the bottom of the track.
  ASSERT_TRUE(locate(screen, "\u25bc", &x, &y) || locate(screen, "v|", &x, &y)) << screen;
  int arrow_x = x, arrow_y = y;
  t.click(arrow_x, arrow_y);
  ASSERT_TRUE(t.wait_for("VScroll: 1 ", &screen)) << screen;
  t.drag(arrow_x, 6, arrow_x, arrow_y - 1);
  ASSERT_TRUE(t.wait_for("VScroll: 100", &screen)) << screen;

  // The busy cursor shows as a marker in the top right corner (capture-pane drops its last space).
  t.keys("w");
  ASSERT_TRUE(t.wait_for(" WAIT", &screen)) << screen;
  t.keys("w");
  ASSERT_TRUE(t.wait_gone(" WAIT"));

  // Long work inside one message still shows the marker while it runs.
  t.keys("b");
  ASSERT_TRUE(t.wait_for(" WAIT", &screen)) << screen;
  ASSERT_TRUE(t.wait_gone(" WAIT"));

  // Maximise by the mouse, then make the terminal larger: the window follows the screen.
  ASSERT_TRUE(locate(screen, "[^]", &x, &y)) << screen;
  t.click(x + 1, y);
  ASSERT_TRUE(t.wait_for("[=]", &screen)) << screen;
  run(t.tmux() + " resize-window -x 120 -y 35");
  EXPECT_TRUE(t.wait_until(
      [](const std::string &s) {
        int cx, cy;
        return locate(s, "[=]", &cx, &cy) && cx == 116 && cy == 0;
      },
      &screen))
      << screen;

  t.keys("q");
  std::string result;
  testsupport::eventually([&] {
    std::istringstream written(testsupport::read_text(out_name));
    return std::getline(written, result) && !result.empty();
  });
  EXPECT_EQ(result, "header=1 verbose=1 count=1");
}

}  // namespace
