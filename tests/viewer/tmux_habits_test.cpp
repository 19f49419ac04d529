// morixfv in a terminal, used the way tig and less are: "/" finds a name, "n" finds it again, "q"
// quits; the list follows the file when another program (morix, beside it in the same instance)
// changes it, with no key pressed; the column headings scroll sideways without traces; and F1 in a
// Macro View opens its help.
#include <string>

#include "tests/support/tmux.h"
#include "viewer_fixture.h"

namespace fvtest {
namespace {

using testsupport::locate;
using testsupport::run;

class ViewerHabitsInTmux : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    create_file("habits.mxm");
    for (const char *name : {"Alpha", "Beta", "Gamma", "Delta"}) define_simple("WORD", name);
    DB_END();
    instance_ = "fv-habits-" + std::to_string(getpid());
  }
  void start_viewer(testsupport::Tmux &t) {
    ASSERT_TRUE(t.start("env TERM=xterm-256color MORIX_INSTANCE=" + instance_ +
                        " MORIX_PROFILE=" + path("habits.ini") + " " + MORIXFV_PATH + " " + file_ +
                        "; echo morixfv-exit=$?; sleep 30"));
    std::string screen;
    ASSERT_TRUE(t.wait_for("Gamma", &screen)) << screen;
  }
  // morix, as another program of the same instance.
  std::string morix(const std::string &args) const {
    return run("MORIX_INSTANCE=" + instance_ + " " + MORIX_PATH + " " + args +
               " 2>&1; echo exit=$?");
  }
  std::string instance_;
};

TEST_F(ViewerHabitsInTmux, FindAgainAndQuitWithTheKeysOfLess) {
  testsupport::Tmux t("morixfv-find", 100, 30);
  start_viewer(t);
  std::string screen;
  t.keys("/");
  ASSERT_TRUE(t.wait_for("Find: ", &screen)) << screen;
  t.keys("-l mm");  // "q" and "n" would be text here too
  ASSERT_TRUE(t.wait_for("Find: mm", &screen)) << screen;
  t.keys("Enter");
  ASSERT_TRUE(t.wait_gone("Find: ", &screen)) << screen;
  // Gamma holds "mm": Enter now examines it.
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Morix - Macro View - Gamma (WORD)", &screen)) << screen;
  // F1 in the view opens the view's own help.
  t.keys("F1");
  ASSERT_TRUE(t.wait_for("The Macro View window", &screen)) << screen;
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone("Morix Help", &screen)) << screen;
  t.keys("C-F4");
  ASSERT_TRUE(t.wait_gone("Morix - Macro View", &screen)) << screen;

  // The list is Alpha, Beta, Delta, Gamma. From Gamma, "ta" is found round the end in Beta, and
  // "n" goes on to Delta.
  t.keys("/");
  t.keys("-l ta");
  t.keys("Enter");
  t.keys("n");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Morix - Macro View - Delta (WORD)", &screen)) << screen;
  t.keys("C-F4");
  ASSERT_TRUE(t.wait_gone("Morix - Macro View", &screen)) << screen;
  t.keys("/");
  t.keys("-l xyz");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Not found: xyz", &screen)) << screen;

  t.keys("q");
  ASSERT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
}

TEST_F(ViewerHabitsInTmux, TheListFollowsWhatAnotherProgramDoesToTheFile) {
  testsupport::Tmux t("morixfv-follow", 100, 30);
  start_viewer(t);
  std::string screen;
  const std::string text = path("new.txt");
  {
    std::FILE *f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("morix-macro 1\nname \"Epsilon\"\nappl \"WORD\"\n{MS: 1 0}\n{EM}\n", f);
    std::fclose(f);
  }
  std::string out = morix("import " + file_ + " " + text);
  ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
  ASSERT_TRUE(t.wait_for("Epsilon", &screen)) << screen;  // no key was pressed
  out = morix("rm " + file_ + " Beta");
  ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
  ASSERT_TRUE(t.wait_gone("Beta", &screen)) << screen;
  EXPECT_NE(screen.find("Alpha"), std::string::npos) << screen;
  out = morix("rename " + file_ + " Alpha Omega");
  ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
  ASSERT_TRUE(t.wait_for("Omega", &screen)) << screen;
  EXPECT_EQ(screen.find("Morix Error"), std::string::npos) << screen;
  t.keys("C-q");
  ASSERT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
}

TEST_F(ViewerHabitsInTmux, TheHeadingsScrollSidewaysWithoutTraces) {
  testsupport::Tmux t("morixfv-sideways", 100, 30);
  start_viewer(t);
  std::string screen;
  for (int i = 0; i < 4; ++i) t.keys("Right");
  ASSERT_TRUE(t.wait_gone("Appl ", &screen)) << screen;
  // One column at a time, four of them: "l      Key              Name" and nothing after it.
  ASSERT_TRUE(t.wait_for("l      Key              Name   ", &screen)) << screen;
  EXPECT_EQ(screen.find("Namee"), std::string::npos) << screen;
  for (int i = 0; i < 4; ++i) t.keys("Left");
  ASSERT_TRUE(t.wait_for(" Appl      Key              Name   ", &screen)) << screen;
  t.keys("q");
  ASSERT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
}

}  // namespace
}  // namespace fvtest
