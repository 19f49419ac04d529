// Driving a terminal program inside tmux: a private server, keys, SGR mouse events, the captured
// screen. Shared by the end-to-end tests.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

inline std::string run(const std::string &cmd) {
  std::string out;
  if (std::FILE *p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline bool tmux_installed() { return !run("command -v tmux").empty(); }

class Tmux {
 public:
  // A server of its own (named after the test program and its pid) with one window of that size.
  Tmux(const std::string &name, int columns, int rows)
      : socket_(name + "-" + std::to_string(getpid())), columns_(columns), rows_(rows) {}
  ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }
  Tmux(const Tmux &) = delete;
  Tmux &operator=(const Tmux &) = delete;

  std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }
  bool start(const std::string &command) const {
    run(tmux() + " new-session -d -x " + std::to_string(columns_) + " -y " + std::to_string(rows_) + " '" +
        command + "' 2>&1");
    return !capture().empty();
  }
  std::string capture() const { return run(tmux() + " capture-pane -p 2>/dev/null"); }
  void keys(const std::string &keys) const { run(tmux() + " send-keys " + keys); }

  // A click (or a double click) of the left button at a 0-based screen cell.
  void click(int x, int y, bool twice = false) const {
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      mouse(0, x, y, 'M');
      mouse(0, x, y, 'm');
    }
  }
  // A left-button drag from one cell to another: press, motion with the button held, release.
  void drag(int x0, int y0, int x1, int y1) const {
    mouse(0, x0, y0, 'M');
    mouse(32, x1, y1, 'M');
    mouse(0, x1, y1, 'm');
  }

  // Waits up to fifteen seconds (sanitizer builds on small machines are slow) for the text to appear
  // (or to go); the last screen either way.
  bool wait_for(const std::string &text, std::string *screen = nullptr) const {
    return wait([&](const std::string &s) { return s.find(text) != std::string::npos; }, screen);
  }
  bool wait_gone(const std::string &text, std::string *screen = nullptr) const {
    return wait([&](const std::string &s) { return s.find(text) == std::string::npos; }, screen);
  }

 private:
  void mouse(int button, int x, int y, char kind) const {
    std::string at = std::to_string(button) + ";" + std::to_string(x + 1) + ";" + std::to_string(y + 1);
    run(tmux() + " send-keys -l \"$(printf '\\033[<" + at + kind + "')\"");
  }
  template <typename Done>
  bool wait(Done done, std::string *screen) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string s;
    bool ok = false;
    do {
      s = capture();
      if ((ok = done(s))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    if (screen) *screen = s;
    return ok;
  }

  std::string socket_;
  int columns_, rows_;
};

// Cell of the first occurrence of text on a captured screen (x counts characters, not bytes).
inline bool locate(const std::string &screen, const std::string &text, int *x, int *y) {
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

}  // namespace testsupport
