// The viewer honours NO_COLOR (no-color.org): set to anything but the empty text, the screen has
// no colour at all, only what a terminal without colours shows (reversed backgrounds).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/tmux.h"

namespace {

// Whether the captured screen (with its escapes) sets a colour: an SGR parameter 30 to 48 or 90 to
// 107 (38 and 48 with their 256 colours among them); 39 and 49 are the terminal's own colours.
bool coloured(const std::string &screen) {
  for (size_t at = screen.find("\033["); at != std::string::npos;
       at = screen.find("\033[", at + 2)) {
    const size_t end = screen.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || screen[end] != 'm') continue;
    std::istringstream params(screen.substr(at + 2, end - at - 2));
    for (std::string p; std::getline(params, p, ';');) {
      const int n = p.empty() ? 0 : std::atoi(p.c_str());
      if ((n >= 30 && n <= 48 && n != 39) || (n >= 90 && n <= 107)) return true;
    }
  }
  return false;
}

}  // namespace

TEST(ViewerColours, NoColorTakesTheColoursAway) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempFolder folder{"fv-nocolor"};
  const std::string file = folder.file("c.mxm");
  ASSERT_EQ(std::system(("MORIX_INSTANCE=private " MORIX_PATH " new " + file).c_str()), 0);
  const struct {
    const char *no_color;  // nullptr: not set
    bool colours;
  } cases[] = {{nullptr, true}, {"1", false}, {"", true}};
  int round = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.no_color ? std::string("NO_COLOR=\"") + c.no_color + "\"" : "no NO_COLOR");
    testsupport::Tmux t("fv-nocolor", 100, 30);
    // Each round has its own instance: the viewer of the round before may still be ending, and
    // holds the file until it has.
    const std::string env =
        std::string("env -u NO_COLOR TERM=xterm-256color MORIX_INSTANCE=fv-nc-") +
        std::to_string(getpid()) + "-" + std::to_string(round++) +
        " MORIX_PROFILE=" + folder.file("p.ini") +
        (c.no_color ? std::string(" NO_COLOR=") + c.no_color : "");
    ASSERT_TRUE(t.start(env + " " + MORIXFV_PATH + " " + file + "; sleep 30"));
    std::string screen;
    ASSERT_TRUE(t.wait_for("Macro file:", &screen)) << screen;
    const std::string with_escapes = testsupport::run(t.tmux() + " capture-pane -e -p");
    EXPECT_EQ(coloured(with_escapes), c.colours) << with_escapes;
    t.keys("C-q");
  }
}
