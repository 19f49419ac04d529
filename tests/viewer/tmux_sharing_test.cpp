// morixfv in a terminal beside a live controller (morix run) in the same instance: a macro view
// says when the controller has the event buffer and reads when asked again, and the file the
// controller ends leaves the list saying that no file is held, without an error box.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tmux.h"
#include "viewer_fixture.h"

namespace fvtest {
namespace {

using testsupport::close_box_of;
using testsupport::file_shows;
using testsupport::read_text;

class ViewerBesideAController : public ViewerTest {
 protected:
  // A line for the controller to type.
  void type(const std::string &text) {
    const std::string line = text + "\n";
    ASSERT_EQ(write(input_, line.data(), line.size()), ssize_t(line.size()));
  }
  int input_ = -1;
};

TEST_F(ViewerBesideAController, SaysTheBufferIsBusyAndThatNoFileIsHeld) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  signal(SIGPIPE, SIG_IGN);
  create_file("held.mxm");
  define({mouse_mode(MS_SCREEN_COORDS), journal(WM_MOUSEMOVE, 100, 200)}, "NOTEPAD", "Zeta");
  DB_END();

  // The controller and the viewer share an instance of their own (this test keeps its private one).
  const std::string instance = "fv-beside-" + std::to_string(getpid());
  setenv("MORIX_INSTANCE", instance.c_str(), 1);
  testsupport::Child run;
  const std::string said = path("run.err");
  ASSERT_TRUE(run.start(MORIX_PATH, {"run", "--desktop", "headless", file_}, path("run.out"), said,
                        &input_));
  type("{Ctrl+Shift+M}{Esc}");  // the macro list, also on standard error
  ASSERT_TRUE(file_shows(said, "Macros:")) << read_text(said);

  testsupport::Tmux t("morixfv-beside", 120, 40);
  t.start("env TERM=xterm-256color MORIX_INSTANCE=" + instance + " MORIX_PROFILE=" +
          path("fv.ini") + " " + MORIXFV_PATH + "; echo morixfv-exit=$?; sleep 5");
  std::string screen;
  ASSERT_TRUE(t.wait_for("Zeta", &screen)) << screen;
  EXPECT_NE(screen.find("Macro file: " + file_), std::string::npos) << screen;

  // Recording: the controller has the buffer, and the view says so instead of reading.
  type("{Ctrl+Shift+R}");
  ASSERT_TRUE(file_shows(said, "recording started")) << read_text(said);
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Morix - Macro View", &screen)) << screen;
  ASSERT_TRUE(t.wait_for("Event buffer is in use by another program.", &screen)) << screen;
  EXPECT_NE(screen.find("Enter tries again."), std::string::npos) << screen;
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Enter tries again", &screen)) << screen;
  EXPECT_EQ(screen.find("Morix Error"), std::string::npos) << screen;

  // The recording defined, the buffer is free: the next try reads the events.
  type("abc{Ctrl+Shift+R}{Enter}");  // Enter: the name and key its box suggests
  ASSERT_TRUE(file_shows(said, "defined \"Macro 1\"")) << read_text(said);
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("{MS: 1 0} {MM:100,200} {EM}", &screen)) << screen;
  EXPECT_EQ(screen.find("Enter tries again"), std::string::npos) << screen;
  int x = 0, y = 0;
  ASSERT_TRUE(close_box_of("Morix - Macro View", screen, &x, &y)) << screen;
  t.click(x, y);
  ASSERT_TRUE(t.wait_gone("Morix - Macro View", &screen)) << screen;

  // The controller ends, and its file with it: the list says no file is held, key after key.
  close(input_);
  input_ = -1;
  EXPECT_EQ(run.wait(), 0) << read_text(said);
  for (const char *key : {"Down", "Up", "Enter", "C-u"}) {
    t.keys(key);
    ASSERT_TRUE(t.wait_for("No macro file is held", &screen)) << key << "\n" << screen;
    EXPECT_EQ(screen.find("Morix Error"), std::string::npos) << key << "\n" << screen;
    EXPECT_EQ(screen.find("Zeta"), std::string::npos) << key << "\n" << screen;
  }
  ASSERT_TRUE(close_box_of("Morix - File View", screen, &x, &y)) << screen;
  t.click(x, y);
  ASSERT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
  setenv("MORIX_INSTANCE", "private", 1);
}

}  // namespace
}  // namespace fvtest
