// Driving a terminal program inside tmux: a private server, keys, SGR mouse events, the captured
// screen. Shared by the end-to-end tests.
#pragma once

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/eventually.h"
#include "tests/support/temp_folder.h"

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

inline bool tmux_installed() {
  return !run("command -v tmux").empty();
}

class Tmux {
 public:
  // A server of its own with one window of that size. Its socket lies in a temporary folder named
  // after the test ("<name>-XXXXXX"), so that every server is new and none leaves its socket
  // behind.
  Tmux(const std::string &name, int columns, int rows)
      : folder_(name), socket_(folder_.file("socket")), columns_(columns), rows_(rows) {}
  ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }
  Tmux(const Tmux &) = delete;
  Tmux &operator=(const Tmux &) = delete;

  std::string tmux() const { return "tmux -S '" + socket_ + "' -f /dev/null"; }
  bool start(const std::string &command) const {
    run(tmux() + " new-session -d -x " + std::to_string(columns_) + " -y " + std::to_string(rows_) +
        " '" + command + "' 2>&1");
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

  // Waits up to fifteen seconds (see eventually()) for the text to appear or to go, or for
  // done(screen) to hold; the last screen either way.
  bool wait_for(const std::string &text, std::string *screen = nullptr) const {
    return wait_until([&](const std::string &s) { return s.find(text) != std::string::npos; },
                      screen);
  }
  bool wait_gone(const std::string &text, std::string *screen = nullptr) const {
    return wait_until([&](const std::string &s) { return s.find(text) == std::string::npos; },
                      screen);
  }
  template <typename Done>
  bool wait_until(Done done, std::string *screen = nullptr) const {
    std::string s;
    const bool ok = eventually(
        [&] {
          s = capture();
          return done(s);
        },
        std::chrono::seconds(15), std::chrono::milliseconds(50));
    if (screen) *screen = s;
    return ok;
  }

 private:
  void mouse(int button, int x, int y, char kind) const {
    std::string at =
        std::to_string(button) + ";" + std::to_string(x + 1) + ";" + std::to_string(y + 1);
    run(tmux() + " send-keys -l \"$(printf '\\033[<" + at + kind + "')\"");
  }

  TempFolder folder_;
  std::string socket_;
  int columns_, rows_;
};

// The screen cells the first bytes of a captured line take: UTF-8 continuation bytes take none.
inline int cells_of(const std::string &line, size_t bytes) {
  int cells = 0;
  for (size_t i = 0; i < bytes && i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++cells;
  return cells;
}

// Cell of the first occurrence of text on a captured screen (x counts characters, not bytes).
inline bool locate(const std::string &screen, const std::string &text, int *x, int *y) {
  std::istringstream lines(screen);
  std::string line;
  for (int row = 0; std::getline(lines, line); ++row) {
    size_t at = line.find(text);
    if (at == std::string::npos) continue;
    *x = cells_of(line, at);
    *y = row;
    return true;
  }
  return false;
}

// The middle cell of the close box "[-]" on the title row of the window with that title.
inline bool close_box_of(const std::string &title, const std::string &screen, int *x, int *y) {
  int title_x = 0;
  if (!locate(screen, title, &title_x, y)) return false;
  std::istringstream lines(screen);
  std::string row;
  for (int r = 0; r <= *y; ++r) std::getline(lines, row);
  const size_t box = row.rfind("[-]", row.find(title));
  if (box == std::string::npos) return false;
  *x = cells_of(row, box) + 1;
  return true;
}

}  // namespace testsupport
