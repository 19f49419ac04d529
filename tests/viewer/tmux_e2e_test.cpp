// morixfv itself on a terminal: started inside tmux on a demo file, driven with keys and SGR mouse
// clicks, checked on the captured screen.
#include <filesystem>
#include <string>

#include "tests/support/tmux.h"
#include "viewer_fixture.h"

namespace fvtest {
namespace {

using testsupport::locate;
using testsupport::run;

class ViewerInTmux : public ViewerTest {};

TEST_F(ViewerInTmux, ListExamineSortHeaderAndHelp) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  create_file("e2e.mxm");
  define({mouse_mode(MS_SCREEN_COORDS), journal(WM_MOUSEMOVE, 100, 200)}, "WORD", "Zeta");
  define_simple("EXCEL", "Beta");
  define_simple("WORD", "Alpha");
  DB_END();

  testsupport::Tmux t("morixfv-e2e", 120, 40);
  std::string env = "env TERM=xterm-256color MORIX_INSTANCE=fv-e2e-" + std::to_string(getpid()) +
                    " MORIX_PROFILE=" + path("e2e.ini");
  t.start(env + " " + MORIXFV_PATH + " " + file_ + "; echo morixfv-exit=$?; sleep 5");
  std::string screen;
  ASSERT_TRUE(t.wait_for("Morix - File View", &screen)) << screen;
  ASSERT_TRUE(t.wait_for("Alpha", &screen)) << screen;
  EXPECT_NE(screen.find("Macro file: " + file_), std::string::npos) << screen;
  EXPECT_NE(screen.find("Appl      Key              Name"), std::string::npos) << screen;
  int xb, yb, xa, ya, xz, yz;
  ASSERT_TRUE(locate(screen, "Beta", &xb, &yb));
  ASSERT_TRUE(locate(screen, "Alpha", &xa, &ya));
  ASSERT_TRUE(locate(screen, "Zeta", &xz, &yz));
  EXPECT_LT(yb, ya);
  EXPECT_LT(ya, yz);

  // The mouse picks Zeta, Enter examines it.
  t.click(xz, yz);
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Morix - Macro View", &screen)) << screen;
  ASSERT_TRUE(t.wait_for("{MS: 1 0} {MM:100,200} {EM}", &screen)) << screen;
  // Close the view by its close box.
  int xm, ym;
  ASSERT_TRUE(testsupport::close_box_of("Morix - Macro View", screen, &xm, &ym)) << screen;
  t.click(xm, ym);
  ASSERT_TRUE(t.wait_gone("Morix - Macro View", &screen)) << screen;

  // Sort by entry number: Zeta was defined first.
  t.keys("C-s");
  ASSERT_TRUE(t.wait_for("Sort criteria", &screen)) << screen;
  t.keys("e");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_gone("Sort criteria", &screen)) << screen;
  ASSERT_TRUE(t.wait_for("Zeta", &screen)) << screen;
  ASSERT_TRUE(locate(screen, "Zeta", &xz, &yz));
  ASSERT_TRUE(locate(screen, "Beta", &xb, &yb));
  EXPECT_LT(yz, yb) << screen;

  // Header mode through the menu.
  t.keys("M-d");
  ASSERT_TRUE(t.wait_for("Ctrl+S", &screen)) << screen;
  t.keys("h");
  ASSERT_TRUE(t.wait_for("File Header:  sig = 4d726978", &screen)) << screen;
  EXPECT_NE(screen.find("Index Header:  len = 26"), std::string::npos) << screen;

  // Help from F1, then its index.
  t.keys("F1");
  ASSERT_TRUE(t.wait_for("Morix Help", &screen)) << screen;
  ASSERT_TRUE(t.wait_for("The File View window", &screen)) << screen;
  t.keys("i");
  ASSERT_TRUE(t.wait_for("The criteria dialogs", &screen)) << screen;
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone("Morix Help", &screen)) << screen;

  // Close the program by the main window's close box. The person placed nothing: no placement is
  // written, and the next start places the window for its terminal again.
  int xq, yq;
  ASSERT_TRUE(locate(screen, "[-]", &xq, &yq));
  t.click(xq + 1, yq);
  ASSERT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
  setenv("MORIX_PROFILE", path("e2e.ini").c_str(), 1);
  char saved[64] = {};
  GetProfileString("Morix", "PosFlView", "", saved, sizeof saved);
  EXPECT_STREQ(saved, "");
}

TEST_F(ViewerInTmux, MissingFileIsRefused) {
  std::string missing = path("missing.mxm");
  std::string out = run(std::string("MORIX_INSTANCE=fv-missing-") + std::to_string(getpid()) + " " +
                        MORIXFV_PATH + " " + missing + " 2>&1; echo exit=$?");
  EXPECT_NE(out.find("7065"), std::string::npos) << out;
  EXPECT_NE(out.find("Macro file does not exist"), std::string::npos) << out;
  EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(missing));
  std::string help = run(std::string(MORIXFV_PATH) + " --help");
  EXPECT_NE(help.find("usage: morixfv"), std::string::npos) << help;
}

}  // namespace
}  // namespace fvtest
