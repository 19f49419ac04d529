// The demo (morix with no arguments) in a terminal: it prints its file, opens the viewer on it, and
// however the viewer is closed, the demo removes its temporary folder and prints nothing more, so
// that the terminal shows what came before the viewer.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/tmux.h"
#include "viewer_fixture.h"

namespace fvtest {
namespace {

using testsupport::read_text;

// The viewer the demo started: the one child of the demo's process.
pid_t child_of(pid_t parent) {
  std::istringstream in(read_text("/proc/" + std::to_string(parent) + "/task/" +
                                  std::to_string(parent) + "/children"));
  pid_t child = 0;
  in >> child;
  return child;
}

class DemoInATerminal : public ViewerTest {};

TEST_F(DemoInATerminal, LeavesNoFolderAndNothingAfterTheViewer) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  struct Way {
    const char *name;
    std::function<void(const testsupport::Tmux &, pid_t demo)> close;
    int exit_code;
  };
  const Way ways[] = {
      {"Ctrl+Q", [](const testsupport::Tmux &t, pid_t) { t.keys("C-q"); }, 0},
      {"SIGTERM to the viewer",
       [](const testsupport::Tmux &, pid_t demo) { kill(child_of(demo), SIGTERM); }, 0},
      {"SIGHUP to both, as a closed terminal sends it",
       [](const testsupport::Tmux &, pid_t demo) { kill(-getpgid(demo), SIGHUP); }, 128 + SIGHUP},
      {"SIGTERM to the demo alone",
       [](const testsupport::Tmux &, pid_t demo) { kill(demo, SIGTERM); }, 128 + SIGTERM},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    const std::string tmp = path("tmp");
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    // A server of its own for each, on a new socket: one on the socket of one just ended may fail
    // to start.
    testsupport::Tmux t("morix-demo", 120, 40);
    // The shell outside ignores the signals, so that one to the whole group reaches the demo and
    // the viewer and still lets the shell say how the demo ended.
    ASSERT_TRUE(t.start("trap \"\" HUP INT TERM; sh -c \"echo \\$\\$ > " + path("pid") +
                        "; exec env TERM=xterm-256color TMPDIR=" + tmp + " MORIX_PROFILE=" +
                        path("demo.ini") + " " + MORIX_PATH + "\"; echo demo-exit=$?; sleep 30"));
    std::string screen;
    ASSERT_TRUE(t.wait_for("Morix - File View", &screen)) << screen;
    ASSERT_TRUE(t.wait_for("Greeting", &screen)) << screen;
    ASSERT_FALSE(std::filesystem::is_empty(tmp));
    const pid_t demo = std::stoi(read_text(path("pid")));
    ASSERT_GT(child_of(demo), 0);
    way.close(t, demo);
    ASSERT_TRUE(t.wait_for("demo-exit=", &screen)) << screen;
    EXPECT_NE(screen.find("demo-exit=" + std::to_string(way.exit_code)), std::string::npos)
        << screen;
    // The demo's last line is still there, and nothing came after it.
    std::istringstream lines(screen);
    std::string line, before;
    while (std::getline(lines, line) && line.find("demo-exit=") == std::string::npos)
      if (!line.empty()) before = line;
    EXPECT_EQ(before.rfind("Demo file: " + tmp + "/morix-demo-", 0), 0u) << screen;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << screen;
  }
}

// Ctrl+Z in the viewer stops the demo waiting for it as well, so the shell gets the terminal back;
// fg brings both back.
TEST_F(DemoInATerminal, CtrlZStopsTheDemoWithItsViewer) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  if (testsupport::run("command -v bash").empty()) GTEST_SKIP() << "bash is not installed";
  const std::string tmp = path("tmp");
  std::filesystem::create_directories(tmp);
  testsupport::Tmux t("morix-demo-stop", 100, 30);
  ASSERT_TRUE(t.start("bash --norc --noprofile -i"));
  t.keys("-l 'env TERM=xterm-256color TMPDIR=" + tmp + " MORIX_PROFILE=" + path("demo.ini") + " " +
         MORIX_PATH + "'");
  t.keys("Enter");
  // The viewer's menu bar, not the demo's listing before it.
  std::string screen;
  ASSERT_TRUE(t.wait_for("Ctrl+Q=Quit", &screen)) << screen;
  t.keys("C-z");
  ASSERT_TRUE(t.wait_for("Stopped", &screen)) << screen;
  t.keys("-l fg");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Ctrl+Q=Quit", &screen)) << screen;
  t.keys("C-q");
  ASSERT_TRUE(t.wait_gone("Morix - File View", &screen)) << screen;
  t.keys("-l 'echo demo-exit=$?'");
  t.keys("Enter");
  EXPECT_TRUE(t.wait_for("demo-exit=0", &screen)) << screen;
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << screen;
}

}  // namespace
}  // namespace fvtest
