// The terminal backend, through ncurses. The only file that includes <curses.h>: its macros would
// break other code.
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <unordered_map>
#include <vector>

#include "platform/instance.h"
#include "platform/os.h"
#include "platform/vk.h"
#include "platform/window/backend.h"

namespace plat::win {

namespace {

const uint8_t kPalette[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                 {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                 {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                 {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

int nearest(COLORREF c) {
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    long dr = r - kPalette[i][0], dg = g - kPalette[i][1], db = b - kPalette[i][2];
    long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

// What the signals asked for, taken up by the waiting loop: handlers do nothing else.
volatile sig_atomic_t g_close_signal = 0;  // SIGINT, SIGTERM, SIGHUP
volatile sig_atomic_t g_stop_signal = 0;   // SIGTSTP
volatile sig_atomic_t g_continued = 0;     // SIGCONT

void on_close_signal(int) {
  g_close_signal = 1;
}
void on_stop_signal(int) {
  g_stop_signal = 1;
}
void on_continue(int) {
  g_continued = 1;
}

struct Handler {
  int signal;
  void (*handler)(int);
};
constexpr Handler kHandlers[] = {{SIGINT, on_close_signal},
                                 {SIGTERM, on_close_signal},
                                 {SIGHUP, on_close_signal},
                                 {SIGTSTP, on_stop_signal},
                                 {SIGCONT, on_continue}};
constexpr size_t kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];

// A key with the modifiers that a terminal's sequence carries.
struct KeyMeaning {
  uint16_t vk;
  bool shift, ctrl, alt;
};

// xterm's modified keys: CSI 1;m letter for the cursor keys and F1 to F4, CSI n;m ~ for the
// editing keys and F1 to F12 (F1 to F4 as 11 to 14 on some terminals); m - 1 holds Shift 1, Alt 2,
// Ctrl 4.
struct CsiLetter {
  char final;
  uint16_t vk;
};
constexpr CsiLetter kCsiLetters[] = {
    {'A', VK_UP},  {'B', VK_DOWN}, {'C', VK_RIGHT}, {'D', VK_LEFT}, {'H', VK_HOME},
    {'F', VK_END}, {'P', VK_F1},   {'Q', VK_F2},    {'R', VK_F3},   {'S', VK_F4}};
struct CsiNumber {
  int number;
  uint16_t vk;
};
constexpr CsiNumber kCsiNumbers[] = {{1, VK_HOME},  {2, VK_INSERT}, {3, VK_DELETE}, {4, VK_END},
                                     {5, VK_PRIOR}, {6, VK_NEXT},   {7, VK_HOME},   {8, VK_END},
                                     {11, VK_F1},   {12, VK_F2},    {13, VK_F3},    {14, VK_F4},
                                     {15, VK_F5},   {17, VK_F6},    {18, VK_F7},    {19, VK_F8},
                                     {20, VK_F9},   {21, VK_F10},   {23, VK_F11},   {24, VK_F12}};
// Codes of our own for sequences the terminal description lacks (curses keeps codes in 16 bits,
// and hands out its own above KEY_MAX in the order of the description's extended names).
constexpr int kFirstOwnKeyCode = 0x2000;

// NO_COLOR set to anything but the empty text: the person wants no colours (no-color.org). The
// screen then shows as on a terminal without them, dark backgrounds reversed.
bool colours_wanted() {
  const char *no_color = std::getenv("NO_COLOR");
  return no_color == nullptr || *no_color == '\0';
}

// Curses numbers its colours red = 1, blue = 4 as we do; only the bright half may be missing.
class Terminal : public Backend {
 public:
  // own: the program's own terminal, whose signals and job control it takes over.
  Terminal(SCREEN *screen, bool utf8, std::FILE *out, int in_fd, bool own)
      : screen_(screen), utf8_(utf8), out_(out), in_fd_(in_fd), own_(own) {
    enable_button_motion();
    colors_ = colours_wanted() && has_colors() ? (COLORS >= 16 ? 16 : 8) : 0;
    max_pairs_ = colors_ ? COLOR_PAIRS : 0;
    pair_of_.fill(-1);
    learn_modified_keys();
    if (own_) {
      g_close_signal = 0;
      g_stop_signal = 0;
      g_continued = 0;
      for (size_t i = 0; i < kHandlerCount; ++i) {
        struct sigaction sa = {};
        sa.sa_handler = kHandlers[i].handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: a signal ends the wait for input at once
        sigaction(kHandlers[i].signal, &sa, &previous_[i]);
      }
    }
  }
  ~Terminal() override {
    set_term(screen_);
    std::fputs("\033[?1002l", out_);
    std::fflush(out_);
    endwin();
    delscreen(screen_);
    if (own_)
      for (size_t i = 0; i < kHandlerCount; ++i)
        sigaction(kHandlers[i].signal, &previous_[i], nullptr);
  }

  bool is_terminal() const override { return true; }
  bool shows_windows() const override { return true; }

  void present() override {
    set_term(screen_);
    const Cell *cells = screen_cells();
    const int cols = screen_columns(), rows = screen_rows();
    const size_t count = static_cast<size_t>(cols * rows);
    bool full = last_.size() != count || last_cols_ != cols;
    if (full) {
      last_.assign(count, Cell{0xFFFF, 0, 0, 0});
      last_cols_ = cols;
      clearok(stdscr, TRUE);
    }
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        size_t i = static_cast<size_t>(y * cols + x);
        const Cell &c = cells[i];
        Cell &l = last_[i];
        if (c.ch == l.ch && c.attr == l.attr && c.fg == l.fg && c.bg == l.bg) continue;
        l = c;
        put(y, x, c);
      }
    POINT caret;
    if (caret_cell(&caret) && caret.x >= 0 && caret.y >= 0 && caret.x < cols && caret.y < rows) {
      curs_set(1);
      move(caret.y, caret.x);
    } else {
      curs_set(0);
      move(rows - 1, cols - 1);
    }
    wnoutrefresh(stdscr);
    doupdate();
    if (resumed_) {
      // Curses has set its own mouse mode again as it took the terminal back.
      resumed_ = false;
      enable_button_motion();
    }
  }

  // Sleeps until the terminal has input, a signal comes or a watched file changes: no timer.
  bool wait_input() override {
    set_term(screen_);
    // Other programs may use the shared data while this one waits for the user.
    plat::instance::Released released;
    // The signals that end the wait stay blocked from the last look until the sleep, which lets
    // them in: one that comes between the two still ends the sleep.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    for (const Handler &h : kHandlers) sigaddset(&blocked, h.signal);
    sigaddset(&blocked, SIGWINCH);  // curses turns it into KEY_RESIZE
    plat::os().thread_sigmask(SIG_BLOCK, &blocked, &before);
    bool got = take_waiting();  // what curses holds or the terminal has sent already
    if (!got && !g_close_signal && !g_stop_signal && !g_continued) {
      pollfd fds[2] = {{in_fd_, POLLIN, 0}, {file_watch_descriptor(), POLLIN, 0}};
      const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
      const int ready = plat::os().ppoll(fds, count, nullptr, &before);
      const int error = errno;
      plat::os().thread_sigmask(SIG_SETMASK, &before, nullptr);
      // A terminal that is ready again and again with nothing to read has gone, as has one that
      // cannot be waited for: the session ends.
      bool lost = false;
      if (ready > 0 && fds[0].revents != 0) {
        got = take_waiting();
        lost = !got;
      } else if (ready < 0 && error == EINTR) {
        take_waiting();  // a resize comes as a key after the signal
      } else if (ready < 0) {
        lost = true;
      }
      if (lost && ++quick_errors_ >= 50) {
        quick_errors_ = 0;
        device_lost();
      }
    } else {
      plat::os().thread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (got) quick_errors_ = 0;
    take_signals();
    return true;
  }

  void poll_input() override {
    set_term(screen_);
    take_waiting();
    take_signals();
  }

 private:
  // Queues what has come from the terminal, without waiting; true when something had.
  bool take_waiting() {
    wint_t ch;
    bool got = false;
    for (int i = 0; i < 64; ++i) {
      timeout(0);  // an Escape waits a moment for its key (character), and no longer
      int kind = wget_wch(stdscr, &ch);
      if (kind == ERR) break;
      got = true;
      take(kind, ch);
    }
    return got;
  }

  void enable_button_motion() {
    // Motion while a button is down, so that a scroll-bar thumb can be dragged.
    std::fputs("\033[?1002h", out_);
    std::fflush(out_);
  }

  // Every sequence of xterm's modified keys, by the code curses gives it: the description's own
  // where it has the sequence, else one defined here.
  void learn_modified_keys() {
    int next_code = kFirstOwnKeyCode;
    auto learn = [&](const char *sequence, KeyMeaning meaning) {
      int code = key_defined(sequence);
      if (code < 0) return;  // a prefix of longer sequences: curses could not tell them apart
      if (code == 0) {
        if (define_key(sequence, next_code) != OK) return;
        code = next_code++;
      }
      keys_[code] = meaning;
    };
    char sequence[16];
    for (const CsiNumber &k : kCsiNumbers) {
      std::snprintf(sequence, sizeof sequence, "\033[%d~", k.number);
      learn(sequence, KeyMeaning{k.vk, false, false, false});
    }
    for (int m = 2; m <= 8; ++m) {
      const int bits = m - 1;
      const KeyMeaning held{0, (bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
      for (const CsiLetter &k : kCsiLetters) {
        std::snprintf(sequence, sizeof sequence, "\033[1;%d%c", m, k.final);
        learn(sequence, KeyMeaning{k.vk, held.shift, held.ctrl, held.alt});
      }
      for (const CsiNumber &k : kCsiNumbers) {
        std::snprintf(sequence, sizeof sequence, "\033[%d;%d~", k.number, m);
        learn(sequence, KeyMeaning{k.vk, held.shift, held.ctrl, held.alt});
      }
    }
  }

  void take_signals() {
    if (!own_) return;
    if (g_stop_signal) {
      g_stop_signal = 0;
      suspend();
    }
    if (g_continued) {
      // Stopped and continued from outside: the shell had the terminal meanwhile.
      g_continued = 0;
      set_term(screen_);
      endwin();
      resume();
    }
    if (g_close_signal) {
      g_close_signal = 0;
      ui_request_close();
    }
  }

  // Ctrl+Z: the terminal goes back to the shell, the process group stops as SIGTSTP stops it, and
  // on SIGCONT everything is drawn again.
  void suspend() {
    set_term(screen_);
    std::fputs("\033[?1002l", out_);
    std::fflush(out_);
    endwin();
    struct sigaction stop = {};
    struct sigaction mine = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &mine);
    // The whole process group stops, as the terminal would stop it for a Ctrl+Z of its own: a
    // parent waiting for the program (the demo) must stop too, or the shell never gets the
    // terminal back.
    // The stop and the continuing are let in even where a wait for input holds them back, so that
    // the stop comes before the signal call returns.
    sigset_t open, was;
    sigemptyset(&open);
    sigaddset(&open, SIGTSTP);
    sigaddset(&open, SIGCONT);
    plat::os().thread_sigmask(SIG_UNBLOCK, &open, &was);
    plat::os().signal(0, SIGTSTP);
    plat::os().thread_sigmask(SIG_SETMASK, &was, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    g_stop_signal = 0;
    g_continued = 0;
    resume();
  }

  // Takes the terminal back (its modes, keypad, mouse) and draws everything again.
  void resume() {
    repaint_all();
    present();
  }

  void repaint_all() {
    last_.clear();
    resumed_ = true;
  }

  void take(int kind, wint_t ch) {
    if (kind == KEY_CODE_YES)
      key_code(static_cast<int>(ch));
    else
      character(ch);
  }

  void put(int y, int x, const Cell &c) {
    int fg = nearest(c.fg), bg = nearest(c.bg);
    attr_t attr = 0;
    short pair = 0;
    if (colors_ == 0) {
      // No colours: dark backgrounds show reversed.
      if ((bg & 7) != 7 && bg != 15 && (fg == 7 || fg == 15)) attr |= A_REVERSE;
    } else {
      if (colors_ == 8) {
        if (fg >= 8) attr |= A_BOLD;
        fg &= 7;
        bg &= 7;
      }
      // Pairs are handed out as combinations appear; when they run out, the default pair serves.
      short &p = pair_of_[static_cast<size_t>(fg * 16 + bg)];
      if (p < 0) {
        p = 0;
        if (next_pair_ < max_pairs_ &&
            init_pair(static_cast<short>(next_pair_), static_cast<short>(fg),
                      static_cast<short>(bg)) == OK)
          p = static_cast<short>(next_pair_++);
      }
      pair = p;
    }
    if (c.attr & CELL_UNDERLINE) attr |= A_UNDERLINE;
    wchar_t text[2] = {glyph(c.ch), 0};
    cchar_t cc;
    setcchar(&cc, text, attr, pair, nullptr);
    mvadd_wch(y, x, &cc);
  }

  wchar_t glyph(uint16_t ch) const {
    if (ch >= 0x100 && !utf8_) return static_cast<wchar_t>(glyph_text(ch));
    return static_cast<wchar_t>(glyph_codepoint(ch));
  }

  static void event(InputEvent::Kind kind, uint16_t vk, int x = 0, int y = 0) {
    queue_input_event(device_event(kind, vk, x, y));
  }

  static void press(uint16_t vk, bool shift = false, bool ctrl = false, bool alt = false) {
    if (shift) event(InputEvent::KeyDown, VK_SHIFT);
    if (ctrl) event(InputEvent::KeyDown, VK_CONTROL);
    if (alt) event(InputEvent::KeyDown, VK_MENU);
    event(InputEvent::KeyDown, vk);
    event(InputEvent::KeyUp, vk);
    if (alt) event(InputEvent::KeyUp, VK_MENU);
    if (ctrl) event(InputEvent::KeyUp, VK_CONTROL);
    if (shift) event(InputEvent::KeyUp, VK_SHIFT);
  }

  // alt: the key came after an Escape of its own (Alt sent as a prefix).
  void key_code(int k, bool alt = false) {
    if (auto it = keys_.find(k); it != keys_.end()) {
      const KeyMeaning &m = it->second;
      return press(m.vk, m.shift, m.ctrl, m.alt || alt);
    }
    if (k >= KEY_F(1) && k <= KEY_F(12))
      return press(static_cast<uint16_t>(VK_F1 + (k - KEY_F(1))), false, false, alt);
    if (k >= KEY_F(13) && k <= KEY_F(24))
      return press(static_cast<uint16_t>(VK_F1 + (k - KEY_F(13))), true, false, alt);
    switch (k) {
      case KEY_UP:
        return press(VK_UP, false, false, alt);
      case KEY_DOWN:
        return press(VK_DOWN, false, false, alt);
      case KEY_LEFT:
        return press(VK_LEFT, false, false, alt);
      case KEY_RIGHT:
        return press(VK_RIGHT, false, false, alt);
      case KEY_SR:
        return press(VK_UP, true, false, alt);
      case KEY_SF:
        return press(VK_DOWN, true, false, alt);
      case KEY_SLEFT:
        return press(VK_LEFT, true, false, alt);
      case KEY_SRIGHT:
        return press(VK_RIGHT, true, false, alt);
      case KEY_HOME:
        return press(VK_HOME, false, false, alt);
      case KEY_END:
        return press(VK_END, false, false, alt);
      case KEY_SHOME:
        return press(VK_HOME, true, false, alt);
      case KEY_SEND:
        return press(VK_END, true, false, alt);
      case KEY_PPAGE:
        return press(VK_PRIOR, false, false, alt);
      case KEY_NPAGE:
        return press(VK_NEXT, false, false, alt);
      case KEY_IC:
        return press(VK_INSERT, false, false, alt);
      case KEY_DC:
        return press(VK_DELETE, false, false, alt);
      case KEY_BACKSPACE:
        return press(VK_BACK, false, false, alt);
      case KEY_ENTER:
        return press(VK_RETURN, false, false, alt);
      case KEY_BTAB:
        return press(VK_TAB, true, false, alt);
      case KEY_RESIZE: {
        int rows, cols;
        getmaxyx(stdscr, rows, cols);
        resize_screen(cols, rows);
        return;
      }
      case KEY_MOUSE: {
        MEVENT m;
        while (getmouse(&m) == OK) {
          if (m.bstate & BUTTON1_PRESSED) event(InputEvent::MouseDown, VK_LBUTTON, m.x, m.y);
          if (m.bstate & BUTTON1_RELEASED) event(InputEvent::MouseUp, VK_LBUTTON, m.x, m.y);
          if (m.bstate & BUTTON1_CLICKED) {
            event(InputEvent::MouseDown, VK_LBUTTON, m.x, m.y);
            event(InputEvent::MouseUp, VK_LBUTTON, m.x, m.y);
          }
          if (m.bstate & BUTTON1_DOUBLE_CLICKED)
            for (int i = 0; i < 2; ++i) {
              event(InputEvent::MouseDown, VK_LBUTTON, m.x, m.y);
              event(InputEvent::MouseUp, VK_LBUTTON, m.x, m.y);
            }
          if (m.bstate & BUTTON3_PRESSED) event(InputEvent::MouseDown, VK_RBUTTON, m.x, m.y);
          if (m.bstate & BUTTON3_RELEASED) event(InputEvent::MouseUp, VK_RBUTTON, m.x, m.y);
          if (m.bstate & (BUTTON4_PRESSED | BUTTON5_PRESSED)) {
            InputEvent e = device_event(InputEvent::MouseMove, 0, m.x, m.y);
            e.wheel = (m.bstate & BUTTON4_PRESSED) ? 1 : -1;
            queue_input_event(e);
          }
          if (m.bstate & REPORT_MOUSE_POSITION) event(InputEvent::MouseMove, 0, m.x, m.y);
        }
        return;
      }
      default:
        return;
    }
  }

  void character(wint_t ch, bool alt = false) {
    if (ch == 27 && !alt) {
      // Escape alone, or Alt with the key that follows at once.
      timeout(30);
      wint_t next;
      int kind = wget_wch(stdscr, &next);
      if (kind == ERR) return press(VK_ESCAPE);
      if (kind == KEY_CODE_YES) return key_code(static_cast<int>(next), true);
      if (next < 0x20 || next == 0x7F) {
        // Escape followed at once by a control character: two keys, not Alt with a control key.
        press(VK_ESCAPE);
        return character(next);
      }
      return character(next, true);
    }
    // Raw input: the interrupt and suspend characters come as characters, and mean what the
    // terminal would have made of them.
    if (ch == 3 && !alt) return ui_request_close();
    if (ch == 26 && !alt && own_) return suspend();
    uint16_t vk;
    bool shift, ctrl;
    if (ch == 13 || ch == 10) return press(VK_RETURN, false, false, alt);
    if (ch == 127 || ch == 8) return press(VK_BACK, false, false, alt);
    if (ch == 9) return press(VK_TAB, false, false, alt);
    if (ch == 27) return press(VK_ESCAPE, false, false, alt);
    if (ch < 0x80 && char_key(static_cast<uint8_t>(ch), &vk, &shift, &ctrl))
      return press(vk, shift, ctrl, alt);
    if (ch >= 0xA0 && ch <= 0xFF) {
      InputEvent e{};
      e.kind = InputEvent::Char;
      e.ch = static_cast<uint16_t>(ch);
      queue_input_event(e);
    }
  }

  SCREEN *screen_;
  bool utf8_;
  std::FILE *out_;
  int in_fd_;       // what the terminal types
  int colors_ = 0;  // 0, 8 or 16
  int max_pairs_ = 0;
  int next_pair_ = 1;
  std::array<short, 256> pair_of_{};  // fg * 16 + bg -> pair, -1 not yet made
  std::vector<Cell> last_;
  int last_cols_ = 0;
  int quick_errors_ = 0;
  bool own_ = false;
  bool resumed_ = false;  // the next present follows a suspension or an outside stop
  std::unordered_map<int, KeyMeaning> keys_;
  struct sigaction previous_[kHandlerCount] = {};
};

Terminal *g_terminal = nullptr;

bool start_on(const char *term, std::FILE *out, std::FILE *in, bool own) {
  set_backend(nullptr);
  g_terminal = nullptr;
  std::setlocale(LC_ALL, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  SCREEN *screen = newterm(term, out, in);
  if (!screen) return false;
  set_term(screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  if (colours_wanted() && has_colors()) {
    start_color();
  }
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED |
                BUTTON4_PRESSED | BUTTON5_PRESSED | REPORT_MOUSE_POSITION,
            nullptr);
  mouseinterval(0);
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  reset_window_layer(cols, rows);
  auto t = std::make_unique<Terminal>(screen, utf8, out, fileno(in), own);
  g_terminal = t.get();
  set_backend(std::move(t));
  return true;
}

void leave_at_exit() {
  if (g_terminal) {
    set_backend(nullptr);
    g_terminal = nullptr;
  }
}

}  // namespace

}  // namespace plat::win

namespace plat {

bool ui_start_terminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  static bool registered = false;
  if (!registered) {
    std::atexit(win::leave_at_exit);
    registered = true;
  }
  return win::start_on(nullptr, stdout, stdin, true);
}

bool ui_start_terminal_on(const char *term, std::FILE *out, std::FILE *in) {
  return win::start_on(term, out, in, false);
}

}  // namespace plat
