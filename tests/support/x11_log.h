// The test side of morix_xlog_app: reading what it logged (XLog). It is started as a
// testsupport::Child (tests/support/process.h).
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace testsupport {

// morix_xlog_app's log file, re-read on every call. Only complete lines count, so a line being
// written is never seen half.
class XLog {
 public:
  explicit XLog(std::string path) : path_(std::move(path)) {}

  const std::string &path() const { return path_; }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const std::string text = read_text(path_);
    size_t start = 0, index = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1, ++index)
      if (index >= skip_) out.push_back(text.substr(start, nl - start));
    return out;
  }

  // Later calls see only the lines written after this one.
  void forget() { skip_ += lines().size(); }

  // The first line containing text, or "".
  std::string find(const std::string &text) const {
    for (const std::string &line : lines())
      if (line.find(text) != std::string::npos) return line;
    return "";
  }

  bool contains(const std::string &text) const { return !find(text).empty(); }

  size_t count(const std::string &text) const {
    size_t n = 0;
    for (const std::string &line : lines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }

  // Polls until done() is true (see eventually()).
  template <typename Done>
  bool wait_until(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(15)) const {
    return eventually(done, timeout);
  }

  // Waits for a line containing text (a prefix of a line is a substring of it).
  bool wait_for(const std::string &text,
                std::chrono::milliseconds timeout = std::chrono::seconds(15)) const {
    return wait_until([&] { return contains(text); }, timeout);
  }

  // The key events in order, as "press KEYSYM" / "release KEYSYM".
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const std::string &line : lines()) {
      KeyLine k;
      if (parse_key(line, k)) out.push_back((k.press ? "press " : "release ") + k.keysym);
    }
    return out;
  }

  // The characters the key presses made as the application looked them up, whatever the layout:
  // each press's text=, a dead key as its keysym in braces ("{dead_acute}").
  std::string typed() const {
    std::string text;
    for (const std::string &line : lines()) {
      if (line.rfind("key press ", 0) != 0) continue;
      const size_t t = line.find(" text=");
      if (t == std::string::npos) continue;
      const std::string made = line.substr(t + 6);
      const size_t s = line.find(" sym=");
      const std::string sym = s == std::string::npos ? "" : line.substr(s + 5, t - s - 5);
      if (!made.empty())
        text += made;
      else if (sym.rfind("dead_", 0) == 0)
        text += "{" + sym + "}";
    }
    return text;
  }

  // The text the key presses make on a us layout: Shift and Caps Lock from the logged state;
  // BackSpace takes back a character; presses with Control or Alt held, and keys that make no
  // character, add nothing.
  std::string typed_text() const {
    std::string text;
    for (const std::string &line : lines()) {
      KeyLine k;
      if (!parse_key(line, k) || !k.press) continue;
      if (k.state & (kControlMask | kMod1Mask)) continue;
      if (k.keysym == "BackSpace") {
        if (!text.empty()) text.pop_back();
        continue;
      }
      const bool shift = (k.state & kShiftMask) != 0;
      if (k.keysym.size() == 1 && k.keysym[0] >= 'a' && k.keysym[0] <= 'z') {
        const bool upper = shift != ((k.state & kLockMask) != 0);
        text.push_back(upper ? static_cast<char>(k.keysym[0] - 'a' + 'A') : k.keysym[0]);
        continue;
      }
      for (const UsKey &u : kUsKeys) {
        if (k.keysym == u.keysym) {
          text.push_back(shift ? u.shifted : u.plain);
          break;
        }
      }
    }
    return text;
  }

 private:
  struct KeyLine {
    bool press = false;
    std::string keysym;
    unsigned long state = 0;
  };

  // The core modifier bits, as the app logs them (X.h's values, without needing Xlib here).
  static constexpr unsigned long kShiftMask = 1, kLockMask = 2, kControlMask = 4, kMod1Mask = 8;

  struct UsKey {
    const char *keysym;
    char plain, shifted;
  };
  static constexpr UsKey kUsKeys[] = {
      {"1", '1', '!'},
      {"2", '2', '@'},
      {"3", '3', '#'},
      {"4", '4', '$'},
      {"5", '5', '%'},
      {"6", '6', '^'},
      {"7", '7', '&'},
      {"8", '8', '*'},
      {"9", '9', '('},
      {"0", '0', ')'},
      {"minus", '-', '_'},
      {"equal", '=', '+'},
      {"bracketleft", '[', '{'},
      {"bracketright", ']', '}'},
      {"backslash", '\\', '|'},
      {"semicolon", ';', ':'},
      {"apostrophe", '\'', '"'},
      {"grave", '`', '~'},
      {"comma", ',', '<'},
      {"period", '.', '>'},
      {"slash", '/', '?'},
      {"space", ' ', ' '},
      {"Return", '\n', '\n'},
      {"Tab", '\t', '\t'},
      // Keys outside the main block in Xvfb's keymap: the keypad parentheses and the extra key
      // of 102-key boards.
      {"parenleft", '(', '('},
      {"parenright", ')', ')'},
      {"less", '<', '>'},
  };

  // "key press KEYSYM keycode=N state=0xHEX time=T"
  static bool parse_key(const std::string &line, KeyLine &k) {
    std::istringstream in(line);
    std::string word, kind;
    if (!(in >> word >> kind >> k.keysym) || word != "key") return false;
    if (kind != "press" && kind != "release") return false;
    k.press = kind == "press";
    k.state = 0;
    while (in >> word)
      if (word.rfind("state=", 0) == 0) k.state = std::stoul(word.substr(6), nullptr, 16);
    return true;
  }

  std::string path_;
  size_t skip_ = 0;
};

}  // namespace testsupport
