// The terminal backend end to end: a small program runs inside tmux, keys and SGR mouse clicks are
// sent to it, and the captured screen is checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string run(const std::string &cmd) {
  std::string out;
  if (std::FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class Tmux {
 public:
  Tmux() : socket_("morix-e2e-" + std::to_string(getpid())) {}
  ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }
  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }
  bool start(const std::string &command) {
    run(tmux() + " new-session -d -x 100 -y 30 '" + command + "' 2>&1");
    return !capture().empty();
  }
  std::string capture() const { return run(tmux() + " capture-pane -p 2>/dev/null"); }
  void keys(const std::string &keys) const { run(tmux() + " send-keys " + keys); }
  // A left-button drag from one cell to another: press, motion with the button held, release.
  void drag(int x0, int y0, int x1, int y1) const {
    auto at = [](int x, int y) { return std::to_string(x + 1) + ";" + std::to_string(y + 1); };
    run(tmux() + " send-keys -l \"$(printf '\\033[<0;" + at(x0, y0) + "M')\"");
    run(tmux() + " send-keys -l \"$(printf '\\033[<32;" + at(x1, y1) + "M')\"");
    run(tmux() + " send-keys -l \"$(printf '\\033[<0;" + at(x1, y1) + "m')\"");
  }
  // An SGR mouse click of the left button at a 0-based screen cell.
  void click(int x, int y) const {
    std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
    run(tmux() + " send-keys -l \"$(printf '\\033[<0;" + at + "M')\"");
    run(tmux() + " send-keys -l \"$(printf '\\033[<0;" + at + "m')\"");
  }
  // Waits up to five seconds for the text to appear; returns the last screen either way.
  bool wait_for(const std::string &text, std::string *screen = nullptr) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string s;
    do {
      s = capture();
      if (s.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    if (screen) *screen = s;
    return s.find(text) != std::string::npos;
  }
  bool wait_gone(const std::string &text) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (capture().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string socket_;
};

// Cell of the first occurrence of text on a captured screen (x counts characters, not bytes).
bool locate(const std::string &screen, const std::string &text, int *x, int *y) {
  std::istringstream lines(screen);
  std::string line;
  for (int row = 0; std::getline(lines, line); ++row) {
    size_t at = line.find(text);
    if (at == std::string::npos) continue;
    int col = 0;
    for (size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;  // skip UTF-8 continuation bytes
    *x = col;
    *y = row;
    return true;
  }
  return false;
}

TEST(TerminalEndToEnd, MenuDialogMessageBoxAndMouseInTmux) {
  if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  char out_name[] = "/tmp/morix-e2e-out-XXXXXX";
  int fd = mkstemp(out_name);
  ASSERT_GE(fd, 0);
  close(fd);
  Tmux t;
  ASSERT_TRUE(t.start(std::string("env TERM=xterm-256color ") + WINDOW_DEMO_PATH + " " + out_name + "; sleep 5"));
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
  auto deadline_size = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool wide = false;
  while (!wide && std::chrono::steady_clock::now() < deadline_size) {
    screen = t.capture();
    int cx, cy;
    wide = locate(screen, "[=]", &cx, &cy) && cx == 116 && cy == 0;
    if (!wide) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(wide) << screen;

  t.keys("q");
  std::string result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (result.empty() && std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(out_name);
    std::getline(in, result);
    if (result.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  unlink(out_name);
  EXPECT_EQ(result, "header=1 verbose=1 count=1");
}

}  // namespace
