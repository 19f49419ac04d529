// morixfv as a terminal program, inside tmux: every way of closing it ends it and saves its
// placement in the profile; Ctrl+Z and the shell's fg suspend it and bring it back drawn whole; an
// outside stop and continue draws it again; a smaller pane keeps its window on the screen; the
// wheel scrolls; and its command line.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "morix_version.h"
#include "tests/support/files.h"
#include "tests/support/tmux.h"
#include "viewer_fixture.h"

namespace fvtest {
namespace {

using testsupport::locate;
using testsupport::read_text;
using testsupport::run;

// Bytes typed into the pane as they are, the way a terminal sends a key.
std::string raw(const std::string &printf_text) {
  return "-l \"$(printf '" + printf_text + "')\"";
}

class ViewerAsATerminalProgram : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
    create_file("term.mxm");
    define_simple("EXCEL", "Beta");
    define_simple("WORD", "Alpha");
    DB_END();
  }

  std::string env(const std::string &profile) const {
    return "env TERM=xterm-256color MORIX_INSTANCE=fv-term-" + std::to_string(getpid()) +
           " MORIX_PROFILE=" + profile;
  }
  // The viewer under sh, which leaves it its pid and, after it, its exit code on the screen.
  void start_viewer(testsupport::Tmux &t, const std::string &profile,
                    const std::string &shown = "Alpha") {
    std::remove(path("pid").c_str());
    std::remove(profile.c_str());
    ASSERT_TRUE(t.start("sh -c \"echo \\$\\$ > " + path("pid") + "; exec " + env(profile) + " " +
                        MORIXFV_PATH + " " + file_ + "\"; echo morixfv-exit=$?; sleep 30"));
    std::string screen;
    ASSERT_TRUE(t.wait_for(shown, &screen)) << screen;
    pid_ = std::stoi(read_text(path("pid")));
  }
  std::string saved_placement(const std::string &profile) const {
    std::string text = read_text(profile);
    size_t at = text.find("PosFlView=");
    if (at == std::string::npos) return "";
    return text.substr(at + 10, text.find_first_of("\r\n", at) - at - 10);
  }

  pid_t pid_ = 0;
};

TEST_F(ViewerAsATerminalProgram, EveryWayOfClosingSavesThePlacement) {
  struct Way {
    const char *name;
    std::function<void(const testsupport::Tmux &, pid_t)> close;
  };
  const Way ways[] = {
      {"Alt+F4 as xterm, VTE and tmux send it (ESC [1;3S)",
       [](const testsupport::Tmux &t, pid_t) { t.keys(raw("\\033[1;3S")); }},
      {"Alt+F4 by tmux's own key name", [](const testsupport::Tmux &t, pid_t) { t.keys("M-F4"); }},
      {"Alt+F4 as ESC [14;3~",
       [](const testsupport::Tmux &t, pid_t) { t.keys(raw("\\033[14;3~")); }},
      {"Alt+F4 as Escape before F4",
       [](const testsupport::Tmux &t, pid_t) { t.keys(raw("\\033\\033OS")); }},
      {"Ctrl+Q", [](const testsupport::Tmux &t, pid_t) { t.keys("C-q"); }},
      {"Ctrl+C", [](const testsupport::Tmux &t, pid_t) { t.keys("C-c"); }},
      {"Ctrl+Q=Quit on the menu bar",
       [](const testsupport::Tmux &t, pid_t) {
         int x, y;
         ASSERT_TRUE(locate(t.capture(), "Ctrl+Q=Quit", &x, &y)) << t.capture();
         t.click(x + 2, y);
       }},
      {"Ctrl+Q in the help",
       [](const testsupport::Tmux &t, pid_t) {
         t.keys("F1");
         ASSERT_TRUE(t.wait_for("Morix Help"));
         t.keys("C-q");
       }},
      {"SIGINT", [](const testsupport::Tmux &, pid_t pid) { kill(pid, SIGINT); }},
      {"SIGTERM", [](const testsupport::Tmux &, pid_t pid) { kill(pid, SIGTERM); }},
      {"SIGHUP", [](const testsupport::Tmux &, pid_t pid) { kill(pid, SIGHUP); }},
      {"SIGTERM with the help open",
       [](const testsupport::Tmux &t, pid_t pid) {
         t.keys("F1");
         ASSERT_TRUE(t.wait_for("Morix Help"));
         kill(pid, SIGTERM);
       }},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    // A server of its own for each, on a new socket: one on the socket of one just ended may fail
    // to start.
    testsupport::Tmux t("morixfv-close", 120, 40);
    const std::string profile = path("close.ini");
    start_viewer(t, profile);
    // The person drags the window one cell to the right and one down by its caption.
    t.drag(60, 5, 61, 6);
    std::string screen;
    ASSERT_TRUE(t.wait_until(
        [](const std::string &s) {
          int x, y;
          return locate(s, "[-]", &x, &y) && x == 14 && y == 6;
        },
        &screen))
        << screen;
    way.close(t, pid_);
    EXPECT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
    EXPECT_EQ(saved_placement(profile), "13,6,109,36");
  }
}

TEST_F(ViewerAsATerminalProgram, CtrlZSuspendsAndFgBringsItBackDrawnWhole) {
  if (run("command -v bash").empty()) GTEST_SKIP() << "bash is not installed";
  testsupport::Tmux t("morixfv-suspend", 100, 30);
  ASSERT_TRUE(t.start("bash --norc --noprofile -i"));
  const std::string profile = path("suspend.ini");
  t.keys("-l '" + env(profile) + " " + MORIXFV_PATH + " " + file_ + "'");
  t.keys("Enter");
  std::string screen;
  ASSERT_TRUE(t.wait_for("Alpha", &screen)) << screen;

  t.keys("C-z");
  ASSERT_TRUE(t.wait_for("Stopped", &screen)) << screen;
  EXPECT_EQ(screen.find("Morix - File View"), std::string::npos) << screen;
  t.keys("-l fg");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Morix - File View", &screen)) << screen;
  ASSERT_TRUE(t.wait_for("Alpha", &screen)) << screen;
  EXPECT_NE(screen.find("Beta"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Ctrl+Q=Quit"), std::string::npos) << screen;
  // Keys work as before: the terminal's modes came back too.
  t.keys("F1");
  ASSERT_TRUE(t.wait_for("Morix Help", &screen)) << screen;
  t.keys("Escape");
  ASSERT_TRUE(t.wait_gone("Morix Help", &screen)) << screen;
  t.keys("C-q");
  ASSERT_TRUE(t.wait_gone("Morix - File View", &screen)) << screen;
  t.keys("-l 'echo viewer-exit=$?'");
  t.keys("Enter");
  EXPECT_TRUE(t.wait_for("viewer-exit=0", &screen)) << screen;
  EXPECT_EQ(saved_placement(profile), "");  // the person placed nothing
}

TEST_F(ViewerAsATerminalProgram, ContinuedAfterAStopItDrawsEverythingAgain) {
  testsupport::Tmux t("morixfv-cont", 100, 30);
  start_viewer(t, path("cont.ini"));
  ASSERT_EQ(kill(pid_, SIGSTOP), 0);
  // Whatever the terminal showed meanwhile is gone.
  run(t.tmux() + " send-keys -R");
  std::string screen;
  ASSERT_TRUE(t.wait_gone("Morix - File View", &screen)) << screen;
  ASSERT_EQ(kill(pid_, SIGCONT), 0);
  ASSERT_TRUE(t.wait_for("Morix - File View", &screen)) << screen;
  EXPECT_TRUE(t.wait_for("Alpha", &screen)) << screen;
  t.keys("C-q");
  EXPECT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
}

TEST_F(ViewerAsATerminalProgram, ASmallerPaneKeepsTheWindowOnIt) {
  testsupport::Tmux t("morixfv-pane", 120, 40);
  const std::string profile = path("pane.ini");
  start_viewer(t, profile);
  run(t.tmux() + " resize-window -x 60 -y 20");
  // The whole window: its close box in the top left corner, its bottom frame on the last row.
  std::string screen;
  EXPECT_TRUE(t.wait_until(
      [](const std::string &s) {
        int x, y, bx, by;
        return locate(s, "[-]", &x, &y) && x == 1 && y == 0 && locate(s, "\u2518", &bx, &by) &&
               bx == 59 && by == 19;
      },
      &screen))
      << screen;
  EXPECT_NE(screen.find("Alpha"), std::string::npos) << screen;
  // Fitted, not placed by the person: the pane's growing gives the window its place back.
  run(t.tmux() + " resize-window -x 120 -y 40");
  EXPECT_TRUE(t.wait_until(
      [](const std::string &s) {
        int x, y;
        return locate(s, "[-]", &x, &y) && x == 13 && y == 5;
      },
      &screen))
      << screen;
  t.keys("C-q");
  ASSERT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
  EXPECT_EQ(saved_placement(profile), "");
}

// 80 by 24, then 30 by 10, then 80 by 24 again: the File View is back at its place and size, and
// the next start on 80 by 24 places it there too, however small the terminal was when it ended.
// What the person placed is what is kept.
TEST_F(ViewerAsATerminalProgram, AWindowFittedToASmallTerminalIsNotSavedAsPlaced) {
  const std::string profile = path("fitted.ini");
  auto window_at = [](const testsupport::Tmux &t, int left, int top, int right, int bottom) {
    std::string screen;
    const bool there = t.wait_until(
        [&](const std::string &s) {
          int x, y, bx, by;
          return locate(s, "[-]", &x, &y) && x == left + 1 && y == top &&
                 locate(s, "\u2518", &bx, &by) && bx == right - 1 && by == bottom - 1;
        },
        &screen);
    EXPECT_TRUE(there) << left << "," << top << "," << right << "," << bottom << "\n" << screen;
  };
  {
    testsupport::Tmux t("morixfv-fitted", 80, 24);
    start_viewer(t, profile);
    window_at(t, 8, 3, 72, 21);
    run(t.tmux() + " resize-window -x 30 -y 10");
    window_at(t, 0, 0, 30, 10);
    run(t.tmux() + " resize-window -x 80 -y 24");
    window_at(t, 8, 3, 72, 21);
    // Ended while small: nothing of the small terminal is kept either.
    run(t.tmux() + " resize-window -x 30 -y 10");
    window_at(t, 0, 0, 30, 10);
    t.keys("C-q");
    std::string screen;
    ASSERT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
    EXPECT_EQ(saved_placement(profile), "");
  }
  {
    testsupport::Tmux t("morixfv-fitted-again", 80, 24);
    ASSERT_TRUE(t.start(env(profile) + " " + MORIXFV_PATH + " " + file_ +
                        "; echo morixfv-exit=$?; sleep 30"));
    window_at(t, 8, 3, 72, 21);
    // Sized by the person on a small terminal (Alt+Space, Size, one column less): that is kept.
    run(t.tmux() + " resize-window -x 30 -y 10");
    window_at(t, 0, 0, 30, 10);
    t.keys("M-Space");
    std::string screen;
    ASSERT_TRUE(t.wait_for("Size", &screen)) << screen;
    t.keys("s");
    t.keys("Left");
    t.keys("Enter");
    window_at(t, 0, 0, 29, 10);
    run(t.tmux() + " resize-window -x 80 -y 24");
    window_at(t, 0, 0, 29, 10);
    t.keys("C-q");
    ASSERT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
    EXPECT_EQ(saved_placement(profile), "0,0,29,10");
  }
}

// At 40 by 12 the File View fills the terminal: its column headings up to Name and the keys of its
// menu bar are on the screen without maximising it.
TEST_F(ViewerAsATerminalProgram, OnASmallTerminalTheFileViewFillsIt) {
  testsupport::Tmux t("morixfv-small", 40, 12);
  start_viewer(t, path("small.ini"));
  std::string screen;
  EXPECT_TRUE(t.wait_until(
      [](const std::string &s) {
        int x, y, bx, by;
        return locate(s, "[-]", &x, &y) && x == 1 && y == 0 && locate(s, "\u2518", &bx, &by) &&
               bx == 39 && by == 11;
      },
      &screen))
      << screen;
  EXPECT_NE(screen.find("Appl      Key              Name"), std::string::npos) << screen;
  EXPECT_NE(screen.find("F1=Help"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Ctrl+Q=Quit"), std::string::npos) << screen;
  t.keys("C-q");
  ASSERT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
}

TEST_F(ViewerAsATerminalProgram, TheWheelScrollsTheList) {
  // A list longer than the window.
  ASSERT_EQ(DB_SET_FNAME(file_.c_str()), 1);
  ASSERT_EQ(DB_BEGIN(0, 0, 4096), 1) << error_report();
  for (int i = 0; i < 40; ++i) define_padded("APP", "M" + std::to_string(100 + i));
  DB_END();
  testsupport::Tmux t("morixfv-wheel", 120, 40);
  start_viewer(t, path("wheel.ini"), "M100");
  std::string screen = t.capture();
  int x, y;
  ASSERT_TRUE(locate(screen, "M100", &x, &y)) << screen;
  // Two notches towards the user over the list: six lines down.
  const std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
  t.keys(raw("\\033[<65;" + at + "M"));
  t.keys(raw("\\033[<65;" + at + "M"));
  ASSERT_TRUE(t.wait_gone("M105 ", &screen)) << screen;
  int x6, y6;
  ASSERT_TRUE(locate(screen, "M106", &x6, &y6)) << screen;
  EXPECT_EQ(y6, y);
  t.keys(raw("\\033[<64;" + at + "M"));
  ASSERT_TRUE(t.wait_for("M103", &screen)) << screen;
  t.keys("C-q");
  EXPECT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
}

TEST(ViewerCommandLine, VersionHelpAndWrongUsage) {
  struct Case {
    const char *args;
    const char *expected;  // in what it prints on either stream
    int code;
  };
  const std::string version =
      std::string("morixfv ") + MORIX_VERSION_STRING + "\ndata base 1.1.0 (0x00010100)\nexit=0";
  const Case cases[] = {
      {"--version", version.c_str(), 0},
      {"-V", version.c_str(), 0},
      {"--help", "usage: morixfv [--x11 | --terminal] [FILE]", 0},
      {"-h", "-V, --version", 0},
      {"--bogus", "unrecognized option '--bogus'", 2},
      {"-x", "invalid option -- 'x'", 2},
      {"--version=3", "doesn't allow an argument", 2},
      {"one.mxm two.mxm", "\"two.mxm\" is one too many", 2},
  };
  for (const Case &c : cases) {
    std::string out = run(std::string(MORIXFV_PATH) + " " + c.args + " 2>&1; echo exit=$?");
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.args << ":\n" << out;
    EXPECT_NE(out.find("exit=" + std::to_string(c.code)), std::string::npos) << c.args << ":\n"
                                                                             << out;
  }
}

}  // namespace
}  // namespace fvtest
