// Where a playback's keys go when something else has the focus for a while: a program the macro
// launches, or the terminal where the person answered a question. Run without and with a window
// manager, which decides the focus differently.
#include <fstream>

#include "tests/support/tmux.h"
#include "tests/x11/morix_fixture.h"

using namespace x11test;
using testsupport::file_shows;
using testsupport::read_text;

namespace {

// Another instance of the test application, for a launched program or a terminal's window.
struct OtherApp {
  testsupport::Child child;
  testsupport::XLog log{"/dev/null"};
  ~OtherApp() {
    if (const pid_t pid = pid_of(log)) kill(pid, SIGTERM);
  }
};

}  // namespace

// After a launch the playback waits for the launched program's window, which does not take the
// focus by itself, and the next key goes there.
TEST_P(MorixOnDesktops, TheKeyAfterALaunchGoesToTheLaunchedWindow) {
  OtherApp launched;
  launched.log = testsupport::XLog(folder.file("launched.log"));
  // The program starts through a script, as a launcher often does; its window is its child's.
  const std::string script = folder.file("launch.sh");
  {
    std::ofstream out(script);
    out << "exec " << MORIX_XLOG_APP << " --display " << xvfb.display()
        << " --no-focus --geometry 300x200+600+100 --log " << launched.log.path() << "\n";
  }
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS), mc::launch(0, "sh " + script)};
  tap(body, 'K', 0x25, 1500);
  define({{body, 0, "", "Launch"}});
  run({"play", file, "Launch", "--launch", "yes"});
  ASSERT_EQ(morix.wait(), 0) << said();
  ASSERT_TRUE(launched.log.wait_for("key release k", 5s))
      << said() << read_text(launched.log.path());
  EXPECT_TRUE(launched.log.contains("key press k"));
  EXPECT_FALSE(log.contains("key press k")) << said();
}

// A launched program that shows no window holds the playback only as long as --launch-wait says,
// and morix says so.
TEST_P(MorixOnDesktops, ALaunchThatShowsNoWindowWaitsOnlyAsLongAsSaid) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS), mc::launch(0, "sleep 5")};
  tap(body, 'K', 0x25, 10);
  define({{body, 0, "", "Windowless"}});
  run({"play", file, "Windowless", "--launch", "yes", "--launch-wait", "0.3"});
  ASSERT_EQ(morix.wait(), 0) << said();
  EXPECT_NE(read_text(err()).find("\"sleep 5\" showed no window within 0.3 s"), std::string::npos)
      << said();
  EXPECT_TRUE(log.wait_for("key press k", 5s)) << said();
}

// Escape, then the person answers "resume" in a terminal (which takes the focus) while still
// holding Return: the rest of the macro goes back to the window it was playing into, and the held
// Return repeats into nothing.
TEST_P(MorixOnDesktops, ResumingAfterEscapeGoesBackToTheWindowAndRepeatsNoKey) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  for (int i = 0; i < 6; ++i) tap(body, static_cast<uint16_t>('A' + i), 0, i * 300);
  define({{body, 0, "", "Slow"}});
  OtherApp terminal;  // the window of the terminal emulator the question is asked in
  terminal.log = testsupport::XLog(folder.file("terminal.log"));
  ASSERT_TRUE(
      terminal.child.start(MORIX_XLOG_APP, {"--display", xvfb.display(), "--no-focus", "--geometry",
                                            "300x200+600+100", "--log", terminal.log.path()}));
  ASSERT_TRUE(terminal.log.wait_for("ready"));
  focus(window_of(log));  // a window manager gives a new window the focus: the person takes it back
  testsupport::Tmux tmux("morix-focus", 100, 20);
  ASSERT_TRUE(tmux.start("env DISPLAY=" + xvfb.display() + " MORIX_INSTANCE=private " + MORIX_PATH +
                         " play " + file + " Slow --interrupt ask 2>&1; sleep 30"));
  ASSERT_TRUE(log.wait_for("key press b")) << tmux.capture();
  hardware.tap(XK_Escape);
  ASSERT_TRUE(tmux.wait_for("Resume it? [y/N]")) << tmux.capture();
  focus(window_of(terminal.log));
  ASSERT_TRUE(terminal.log.wait_for("focus in")) << read_text(terminal.log.path());
  hardware.key(XK_Return, true);  // the person's Return, held past the server's repeat delay
  tmux.keys("y Enter");
  std::this_thread::sleep_for(900ms);
  hardware.key(XK_Return, false);
  hardware.sync();
  ASSERT_TRUE(tmux.wait_for("played \"Slow\"")) << tmux.capture();
  EXPECT_TRUE(log.wait_for("key release f", 5s)) << read_text(log.path()) << tmux.capture();
  EXPECT_EQ(log.count("key press Return"), 0u) << read_text(log.path());
  EXPECT_FALSE(terminal.log.contains("key press d")) << read_text(terminal.log.path());
  EXPECT_TRUE(log.wait_until([&] { return keys_down().empty(); }, 2s))
      << keys_down().size() << " keys down";
}

INSTANTIATE_TEST_SUITE_P(Desktops, MorixOnDesktops, ::testing::Values(false, true), desktop_name);
