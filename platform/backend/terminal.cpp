// The terminal backend, through ncurses. The only file that includes <curses.h>: its macros would
// break other code.
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/window/headless.h"
#include "platform/window/internal.h"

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

// Curses numbers its colours red = 1, blue = 4 as we do; only the bright half may be missing.
class Terminal : public Backend {
 public:
  Terminal(SCREEN *screen, bool utf8, std::FILE *out) : screen_(screen), utf8_(utf8), out_(out) {
    // Motion while a button is down, so that a scroll-bar thumb can be dragged.
    std::fputs("\033[?1002h", out_);
    std::fflush(out_);
    colors_ = has_colors() ? (COLORS >= 16 ? 16 : 8) : 0;
    max_pairs_ = colors_ ? COLOR_PAIRS : 0;
    pair_of_.fill(-1);
  }
  ~Terminal() override {
    set_term(screen_);
    std::fputs("\033[?1002l", out_);
    std::fflush(out_);
    endwin();
    delscreen(screen_);
  }

  bool is_terminal() const override { return true; }

  void present() override {
    set_term(screen_);
    State &s = state();
    const Cell *cells = screen_cells();
    bool full = last_.size() != s.screen.size() || last_cols_ != s.cols;
    if (full) {
      last_.assign(s.screen.size(), Cell{0xFFFF, 0, 0, 0});
      last_cols_ = s.cols;
      clearok(stdscr, TRUE);
    }
    for (int y = 0; y < s.rows; ++y)
      for (int x = 0; x < s.cols; ++x) {
        size_t i = static_cast<size_t>(y * s.cols + x);
        const Cell &c = cells[i];
        Cell &l = last_[i];
        if (c.ch == l.ch && c.attr == l.attr && c.fg == l.fg && c.bg == l.bg) continue;
        l = c;
        put(y, x, c);
      }
    plat::headless::CaretInfo caret = plat::headless::caret();
    if (caret.owner && caret.visible && caret.x >= 0 && caret.y >= 0 && caret.x < s.cols && caret.y < s.rows) {
      curs_set(1);
      move(caret.y, caret.x);
    } else {
      curs_set(0);
      move(s.rows - 1, s.cols - 1);
    }
    wnoutrefresh(stdscr);
    doupdate();
  }

  bool wait_input() override {
    set_term(screen_);
    // Other programs may use the shared data while this one waits for the user.
    plat::instance::Released released;
    timeout(200);
    wint_t ch;
    uint32_t before = GetCurrentTime();
    int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) {
      // Errors without waiting mean the terminal is gone: the session ends.
      if (GetCurrentTime() - before < 20 && ++quick_errors_ >= 50) {
        quick_errors_ = 0;
        ui_end_session(true);
        PostQuitMessage(0);
      }
      return true;
    }
    quick_errors_ = 0;
    take(kind, ch);
    return true;
  }

  void poll_input() override {
    set_term(screen_);
    timeout(0);
    wint_t ch;
    for (int i = 0; i < 64; ++i) {
      int kind = wget_wch(stdscr, &ch);
      if (kind == ERR) break;
      take(kind, ch);
    }
  }

 private:
  void take(int kind, wint_t ch) {
    if (kind == KEY_CODE_YES) key_code(static_cast<int>(ch));
    else character(ch);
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
        if (next_pair_ < max_pairs_ && init_pair(static_cast<short>(next_pair_), static_cast<short>(fg), static_cast<short>(bg)) == OK)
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
    if (ch < 0x100) return ch < 0x20 || (ch >= 0x7F && ch < 0xA0) ? L'?' : static_cast<wchar_t>(ch);
    if (!utf8_) return static_cast<wchar_t>(glyph_text(ch));
    switch (ch) {
      case GLYPH_HLINE: return L'\u2500';
      case GLYPH_VLINE: return L'\u2502';
      case GLYPH_ULCORNER: return L'\u250C';
      case GLYPH_URCORNER: return L'\u2510';
      case GLYPH_LLCORNER: return L'\u2514';
      case GLYPH_LRCORNER: return L'\u2518';
      case GLYPH_UARROW: return L'\u25B2';
      case GLYPH_DARROW: return L'\u25BC';
      case GLYPH_LARROW: return L'\u25C4';
      case GLYPH_RARROW: return L'\u25BA';
      case GLYPH_TRACK: return L'\u2591';
      case GLYPH_THUMB: return L'\u2588';
      case GLYPH_BLOCK: return L'\u2588';
      case GLYPH_CHECK: return L'\u221A';
      default: return L'?';
    }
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

  void key_code(int k) {
    if (k >= KEY_F(1) && k <= KEY_F(12)) return press(static_cast<uint16_t>(VK_F1 + (k - KEY_F(1))));
    if (k >= KEY_F(13) && k <= KEY_F(24)) return press(static_cast<uint16_t>(VK_F1 + (k - KEY_F(13))), true);
    switch (k) {
      case KEY_UP: return press(VK_UP);
      case KEY_DOWN: return press(VK_DOWN);
      case KEY_LEFT: return press(VK_LEFT);
      case KEY_RIGHT: return press(VK_RIGHT);
      case KEY_SR: return press(VK_UP, true);
      case KEY_SF: return press(VK_DOWN, true);
      case KEY_SLEFT: return press(VK_LEFT, true);
      case KEY_SRIGHT: return press(VK_RIGHT, true);
      case KEY_HOME: return press(VK_HOME);
      case KEY_END: return press(VK_END);
      case KEY_SHOME: return press(VK_HOME, true);
      case KEY_SEND: return press(VK_END, true);
      case KEY_PPAGE: return press(VK_PRIOR);
      case KEY_NPAGE: return press(VK_NEXT);
      case KEY_IC: return press(VK_INSERT);
      case KEY_DC: return press(VK_DELETE);
      case KEY_BACKSPACE: return press(VK_BACK);
      case KEY_ENTER: return press(VK_RETURN);
      case KEY_BTAB: return press(VK_TAB, true);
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
      if (kind == KEY_CODE_YES) {
        event(InputEvent::KeyDown, VK_MENU);
        key_code(static_cast<int>(next));
        event(InputEvent::KeyUp, VK_MENU);
        return;
      }
      if (next < 0x20 || next == 0x7F) {
        // Escape followed at once by a control character: two keys, not Alt with a control key.
        press(VK_ESCAPE);
        return character(next);
      }
      return character(next, true);
    }
    uint16_t vk;
    bool shift, ctrl;
    if (ch == 13 || ch == 10) return press(VK_RETURN, false, false, alt);
    if (ch == 127 || ch == 8) return press(VK_BACK, false, false, alt);
    if (ch == 9) return press(VK_TAB, false, false, alt);
    if (ch == 27) return press(VK_ESCAPE, false, false, alt);
    if (ch < 0x80 && char_key(static_cast<uint8_t>(ch), &vk, &shift, &ctrl)) return press(vk, shift, ctrl, alt);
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
  int colors_ = 0;      // 0, 8 or 16
  int max_pairs_ = 0;
  int next_pair_ = 1;
  std::array<short, 256> pair_of_{};  // fg * 16 + bg -> pair, -1 not yet made
  std::vector<Cell> last_;
  int last_cols_ = 0;
  int quick_errors_ = 0;
};

Terminal *g_terminal = nullptr;

bool start_on(const char *term, std::FILE *out, std::FILE *in) {
  State &s = state();
  s.backend.reset();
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
  if (has_colors()) {
    start_color();
  }
  mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED | REPORT_MOUSE_POSITION, nullptr);
  mouseinterval(0);
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  reset_state(cols, rows);
  auto t = std::make_unique<Terminal>(screen, utf8, out);
  g_terminal = t.get();
  s.backend = std::move(t);
  return true;
}

void leave_at_exit() {
  if (g_terminal) {
    state().backend.reset();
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
  return win::start_on(nullptr, stdout, stdin);
}

bool ui_start_terminal_on(const char *term, std::FILE *out, std::FILE *in) { return win::start_on(term, out, in); }

void ui_present() {
  win::ensure_started();
  if (win::state().backend) win::state().backend->present();
}

}  // namespace plat
