/*
 * Mirrors the layer's windows and its open menu as X windows, and passes what the person does to
 * them back to the layer. Output runs through present(), which compares the layer's list with the
 * surfaces held, makes, moves or destroys X windows, and repaints changed cells in a pixmap before
 * copying them over. Input runs through take_event(), which queues keys and mouse events and
 * reports moves and closes at once, while focus changes wait for settle_focus(). The two
 * directions meet in each surface's agreed rectangle and in the focus fields, which keep one
 * side's change from echoing back. The font must be open before anything is measured or drawn,
 * since every pixel size is a multiple of its cell.
 */
#include "platform/x11_drawing/surfaces.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/vk.h"

namespace plat::x11 {

namespace {

// StructureNotifyMask brings the map, unmap and configure events that take_event() needs to keep
// viewable and placed up to date. The menu's popup selects a smaller set of its own.
constexpr long kEvents = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                         PointerMotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask;

bool same(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// draw() skips a cell that compares equal here, so a field that affects how a cell looks has to be
// part of this comparison or its change would stay off the screen.
bool same(const Cell &a, const Cell &b) {
  return a.ch == b.ch && a.attr == b.attr && a.fg == b.fg && a.bg == b.bg;
}

// The layer's texts are Latin-1.
std::string utf8_of_latin1(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // A Latin-1 code is also its Unicode code point, so two bytes are enough: 0xE9 gives 0xC0 |
      // 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Rounds to the nearest cell instead of cutting off: with cells of 8 pixels, 19 gives 23 / 8 = 2
// and 20 gives 24 / 8 = 3. The cell size must not be zero.
int cells_of(int pixels, int cell) {
  return (pixels + cell / 2) / cell;
}

}  // namespace

Surfaces::Surfaces(Display *display, Desk desk)
    : display_(display),
      desk_(std::move(desk)),
      screen_(DefaultScreen(display)),
      root_(RootWindow(display, DefaultScreen(display))),
      font_(display, DefaultScreen(display)) {
  // False lets the server create a name it does not know yet, so the atoms can be compared and
  // written without a check for None.
  auto atom = [this](const char *name) { return XInternAtom(display_, name, False); };
  wm_protocols_ = atom("WM_PROTOCOLS");
  wm_delete_window_ = atom("WM_DELETE_WINDOW");
  net_wm_name_ = atom("_NET_WM_NAME");
  utf8_string_ = atom("UTF8_STRING");
  net_wm_pid_ = atom("_NET_WM_PID");
  net_wm_window_type_ = atom("_NET_WM_WINDOW_TYPE");
  type_normal_ = atom("_NET_WM_WINDOW_TYPE_NORMAL");
  type_dialog_ = atom("_NET_WM_WINDOW_TYPE_DIALOG");
  type_notification_ = atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
  net_wm_state_ = atom("_NET_WM_STATE");
  state_above_ = atom("_NET_WM_STATE_ABOVE");
}

// The font is a member and frees its colours and itself after this body has run, so the display
// must stay open until the whole object is gone.
Surfaces::~Surfaces() {
  for (auto &[hwnd, s] : surfaces_) destroy(s);
  destroy(menu_);
  if (busy_cursor_ != None) XFreeCursor(display_, busy_cursor_);
  XFlush(display_);
}

// Must succeed before fit_screen() or present(): until the font is open a cell is 0 by 0 pixels,
// and the divisions by its size would fail.
bool Surfaces::start(std::string *error) {
  if (!font_.open(profile_font())) {
    *error = "no font can be opened on the display (fontconfig finds no \"monospace\")";
    return false;
  }
  return true;
}

void Surfaces::fit_screen() {
  win::set_cell_pixels(font_.width(), font_.height());
  // Only whole cells count: a display of 1920 by 1080 with cells of 8 by 16 gives 240 columns and
  // 67 rows, and the last 8 pixel rows stay outside the layer's screen.
  win::resize_screen(std::max(1, DisplayWidth(display_, screen_) / font_.width()),
                     std::max(1, DisplayHeight(display_, screen_) / font_.height()));
}

bool Surfaces::owns(Window window) const {
  // A closed menu has None as its window, so without the first test None itself would count as one
  // of these windows.
  if (window != None && window == menu_.window) return true;
  for (const auto &[hwnd, s] : surfaces_)
    if (s.window == window) return true;
  return false;
}

Window Surfaces::window_of(HWND hwnd) const {
  // Looks up with find(), because operator[] would add an empty surface for an unknown handle.
  auto it = surfaces_.find(hwnd);
  return it == surfaces_.end() ? None : it->second.window;
}

Surfaces::Surface *Surfaces::surface_of(Window window) {
  if (window == None) return nullptr;
  if (window == menu_.window) return &menu_;
  for (auto &[hwnd, s] : surfaces_)
    if (s.window == window) return &s;
  return nullptr;
}

Surfaces::Surface &Surfaces::make(const win::ShownWindow &shown) {
  // Adds the map entry. A std::map keeps its elements in place, so the reference stays good while
  // other windows come and go, until this entry is erased.
  Surface &s = surfaces_[shown.handle];
  s.hwnd = shown.handle;
  s.framed = shown.framed;
  s.topmost = shown.topmost;
  s.takes_focus = shown.takes_focus;
  s.placed = shown.shown;
  // X refuses a window of zero width or height, so an empty rectangle still gets one cell.
  // present() clamps the same way, so the sizes agree.
  const int columns = std::max(1, shown.shown.right - shown.shown.left);
  const int rows = std::max(1, shown.shown.bottom - shown.shown.top);
  XSetWindowAttributes a{};
  // A window without a caption (a popup, the status letters) is placed and stacked by the program
  // itself; the others are the window manager's to frame.
  a.override_redirect = shown.framed ? False : True;
  a.event_mask = kEvents;
  // Keeps the old contents at the top left while the window is resized, where the default would
  // let the server discard them.
  a.bit_gravity = NorthWestGravity;
  a.background_pixmap = None;  // the pixmap is copied over at once: no flash of a background
  s.window = XCreateWindow(
      display_, root_, shown.shown.left * font_.width(), shown.shown.top * font_.height(),
      static_cast<unsigned>(columns * font_.width()), static_cast<unsigned>(rows * font_.height()),
      0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWEventMask | CWBitGravity | CWBackPixmap, &a);

  XSizeHints *size = XAllocSizeHints();
  // The base size stays zero as allocated, so the window manager's resize steps of one cell lead
  // to whole multiples of a cell.
  size->flags = USPosition | PPosition | PResizeInc | PBaseSize | PMinSize;
  size->x = shown.shown.left * font_.width();
  size->y = shown.shown.top * font_.height();
  size->width_inc = font_.width();
  size->height_inc = font_.height();
  size->min_width = font_.width() * 8;
  size->min_height = font_.height() * 2;
  if (!shown.resizable) {
    // A box keeps the size its program gave it.
    size->flags |= PMaxSize;
    // An equal minimum and maximum tell the window manager that the size is fixed: 40 by 10 cells
    // of 8 by 16 pixels give 320 by 160 for both.
    size->min_width = size->max_width = columns * font_.width();
    size->min_height = size->max_height = rows * font_.height();
  }
  XWMHints *hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = shown.takes_focus ? True : False;
  hints->initial_state = NormalState;
  XClassHint *klass = XAllocClassHint();
  char name[] = "morix", class_name[] = "Morix";
  klass->res_name = name;
  klass->res_class = class_name;
  // Writes the hints into properties on the server, so the three structures can be freed right
  // after. The names are left null because set_title() writes them.
  XSetWMProperties(display_, s.window, nullptr, nullptr, nullptr, 0, size, hints, klass);
  XFree(size);
  XFree(hints);
  XFree(klass);
  // Asks for a message when the person closes the window, which take_event() hands to the layer.
  // Without it a window manager may simply cut the program's connection.
  XSetWMProtocols(display_, s.window, &wm_delete_window_, 1);
  // Xlib reads 32-bit property data as an array of long, even where long has 64 bits, so the
  // process number must be held in a long.
  const long pid = getpid();
  XChangeProperty(display_, s.window, net_wm_pid_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&pid), 1);
  Atom type = shown.owner ? type_dialog_ : type_normal_;
  // Comes after the choice by owner and overrides it: a window with neither frame nor focus is a
  // notification even when it has an owner.
  if (!shown.framed && !shown.takes_focus) type = type_notification_;
  XChangeProperty(display_, s.window, net_wm_window_type_, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&type), 1);
  // The property has to be in place before the window is mapped; a window manager reads it then,
  // and afterwards expects to be asked by message.
  if (shown.topmost)
    XChangeProperty(display_, s.window, net_wm_state_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&state_above_), 1);
  // The link to the owner is set only here, so the owner must already have its X window at this
  // point; otherwise none is set.
  if (const Window owner = window_of(shown.owner); owner != None)
    XSetTransientForHint(display_, s.window, owner);
  // Clicks go through to the window below.
  if (shown.mouse_through)
    XShapeCombineRectangles(display_, s.window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  set_title(s, shown.title);
  // The pixmap exists before the window is mapped, so the first Expose has something to copy from.
  // Its cells are drawn by present() after make() returns.
  resize_back(s, columns, rows);
  XMapRaised(display_, s.window);
  // The windows above all others stay so as others are shown.
  for (auto &[hwnd, other] : surfaces_)
    if (other.topmost && &other != &s) XRaiseWindow(display_, other.window);
  return s;
}

// Frees in order of dependence, the Xft drawing before the pixmap it draws on, and leaves a blank
// surface, so a second call does nothing. Erasing the map entry is left to the caller.
void Surfaces::destroy(Surface &s) {
  if (s.window == None) return;
  if (s.draw) XftDrawDestroy(s.draw);
  if (s.back != None) XFreePixmap(display_, s.back);
  XDestroyWindow(display_, s.window);
  // The display's focus goes back wherever it reverts to; the layer hears of it in present(), once
  // it is known whether another of these windows is to have it.
  if (device_focus_ == s.hwnd && s.hwnd) {
    // The menu's surface has handle 0, as does "no window has the focus"; the test for a non-zero
    // handle keeps a closing menu from counting as a lost focus.
    device_focus_ = 0;
    focus_went_with_window_ = true;
  }
  if (active_asked_ == s.hwnd) active_asked_ = 0;
  s = Surface{};
}

void Surfaces::set_title(Surface &s, const std::string &title) {
  s.title = title;
  XStoreName(display_, s.window, title.c_str());  // Latin-1, as WM_NAME is
  const std::string utf8 = utf8_of_latin1(title);
  // In format 8 the length counts bytes, not characters, so it is taken from the converted text,
  // which is longer than the title when that has accented letters.
  XChangeProperty(display_, s.window, net_wm_name_, utf8_string_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(utf8.data()),
                  static_cast<int>(utf8.size()));
}

void Surfaces::resize_back(Surface &s, int columns, int rows) {
  if (s.draw) XftDrawDestroy(s.draw);
  if (s.back != None) XFreePixmap(display_, s.back);
  s.columns = columns;
  s.rows = rows;
  // XCopyArea needs the same depth on both sides. The windows take theirs from the root window,
  // whose depth is the screen's default. A new pixmap's contents are undefined, hence the full
  // redraw asked for below.
  s.back = XCreatePixmap(display_, s.window, static_cast<unsigned>(columns * font_.width()),
                         static_cast<unsigned>(rows * font_.height()),
                         static_cast<unsigned>(DefaultDepth(display_, screen_)));
  s.draw = XftDrawCreate(display_, s.back, DefaultVisual(display_, screen_),
                         DefaultColormap(display_, screen_));
  s.drawn.clear();  // everything is drawn anew
}

// Draws the cells from up to but not including to, in one row, into the pixmap only; draw() copies
// them to the window afterwards.
void Surfaces::draw_run(Surface &s, int row, int from, int to, const std::vector<Cell> &cells) {
  const int cw = font_.width(), ch = font_.height();
  const int y = row * ch;
  // Backgrounds first, a rectangle for each stretch of one colour.
  for (int x = from; x < to;) {
    const COLORREF bg = cells[static_cast<size_t>(row * s.columns + x)].bg;
    int end = x + 1;
    while (end < to && cells[static_cast<size_t>(row * s.columns + end)].bg == bg) ++end;
    // One rectangle covers the stretch: cells 3 to 6 with a width of 8 start at pixel 24 and are 4
    // * 8 = 32 wide.
    XftDrawRect(s.draw, &font_.colour(bg), x * cw, y, static_cast<unsigned>((end - x) * cw),
                static_cast<unsigned>(ch));
    x = end;
  }
  // Then the characters, each at its own cell so that every column stays in place.
  XftCharSpec specs[256];
  for (int x = from; x < to;) {
    const COLORREF fg = cells[static_cast<size_t>(row * s.columns + x)].fg;
    int n = 0;
    int end = x;
    // Stops at a new colour or a full array, and the outer loop goes on from there. The first cell
    // matches its own colour, so every round moves at least one cell ahead. Blanks take no place
    // in the array.
    for (; end < to && n < 256; ++end) {
      const Cell &c = cells[static_cast<size_t>(row * s.columns + end)];
      if (c.fg != fg) break;
      if (c.attr & CELL_UNDERLINE)
        XftDrawRect(s.draw, &font_.colour(fg), end * cw, y + font_.ascent() + 1,
                    static_cast<unsigned>(cw), 1);
      // Comes after the underline, so that an underlined blank still gets its line.
      if (c.ch == ' ') continue;
      specs[n].ucs4 = glyph_codepoint(c.ch);
      specs[n].x = static_cast<short>(end * cw);
      // Xft places a glyph by its baseline, not its top, hence the ascent added to the row's upper
      // edge.
      specs[n].y = static_cast<short>(y + font_.ascent());
      ++n;
    }
    if (n) XftDrawCharSpec(s.draw, &font_.colour(fg), font_.font(), specs, n);
    x = end;
  }
}

void Surfaces::draw(Surface &s, const std::vector<Cell> &cells) {
  // Cells that do not fit the pixmap's columns and rows would be indexed wrongly, so they are
  // dropped and the old picture stays.
  if (cells.size() != static_cast<size_t>(s.columns * s.rows)) return;
  // resize_back() empties drawn, so the sizes differ after it and each cell counts as changed,
  // without reading the empty vector.
  const bool all = s.drawn.size() != cells.size();
  // Starts as an inside-out box, so the first run sets all four sides and a bottom of -1 means
  // that nothing was drawn. The bottom row is inclusive, the right column exclusive.
  int top = s.rows, bottom = -1, left = s.columns, right = -1;
  for (int row = 0; row < s.rows; ++row) {
    for (int x = 0; x < s.columns;) {
      const size_t i = static_cast<size_t>(row * s.columns + x);
      if (!all && same(cells[i], s.drawn[i])) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < s.columns && (all || !same(cells[static_cast<size_t>(row * s.columns + end)],
                                              s.drawn[static_cast<size_t>(row * s.columns + end)])))
        ++end;
      draw_run(s, row, x, end, cells);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, x);
      right = std::max(right, end);
      x = end;
    }
  }
  // Must follow the loop, which still compares against the old cells.
  s.drawn = cells;
  if (bottom < 0) return;
  const int cw = font_.width(), ch = font_.height();
  // One copy spans all the runs: columns 2 to 4 of row 1 and 4 to 8 of row 3, in cells of 8 by 16,
  // give a copy from (16, 16) of 56 by 48 pixels. Unchanged cells inside it are right in the
  // pixmap too.
  copy(s, left * cw, top * ch, (right - left) * cw, (bottom - top + 1) * ch);
}

// Takes pixels, not cells, so that Expose can pass its rectangle straight on.
void Surfaces::copy(const Surface &s, int x, int y, int width, int height) {
  if (s.back == None || width <= 0 || height <= 0) return;
  GC gc = DefaultGC(display_, screen_);
  XCopyArea(display_, s.back, s.window, gc, x, y, static_cast<unsigned>(width),
            static_cast<unsigned>(height), x, y);
}

void Surfaces::present() {
  const uint64_t revision = win::shown_revision();
  if (revision == presented_revision_) return;
  const std::vector<win::ShownWindow> shown = win::shown_windows();
  // Read again once the list is taken, so that a step in the number made by taking it does not
  // cause another round by itself.
  presented_revision_ = win::shown_revision();
  bool fresh_windows = false;
  // Windows that are gone are destroyed before new ones are made, so a lost focus is already noted
  // when the loop below looks for a window to give it to.
  for (auto it = surfaces_.begin(); it != surfaces_.end();) {
    const bool still = std::any_of(shown.begin(), shown.end(), [&](const win::ShownWindow &v) {
      return v.handle == it->first;
    });
    if (still) {
      ++it;
      continue;
    }
    destroy(it->second);
    it = surfaces_.erase(it);
  }
  for (const win::ShownWindow &v : shown) {
    const bool fresh = surfaces_.find(v.handle) == surfaces_.end();
    fresh_windows = fresh_windows || fresh;
    Surface &s = fresh ? make(v) : surfaces_[v.handle];
    if (v.title != s.title) set_title(s, v.title);
    const int columns = std::max(1, v.shown.right - v.shown.left);
    const int rows = std::max(1, v.shown.bottom - v.shown.top);
    if (!same(v.shown, s.placed)) {
      // The program moved or resized it.
      s.placed = v.shown;
      XMoveResizeWindow(display_, s.window, v.shown.left * font_.width(),
                        v.shown.top * font_.height(),
                        static_cast<unsigned>(columns * font_.width()),
                        static_cast<unsigned>(rows * font_.height()));
    }
    // Checked apart from the rectangle: when the person resizes the window, placed_by_display()
    // has already updated placed, and only the pixmap still has the old size.
    if (columns != s.columns || rows != s.rows) resize_back(s, columns, rows);
    win::shown_cells(v.handle, &cells_);
    draw(s, cells_);
    // The layer made it the active window (a box that opened): the display's focus follows, once.
    if (!v.active) {
      // Forgets the request once the window is no longer active, so that its next activation asks
      // again.
      if (active_asked_ == v.handle) active_asked_ = 0;
    } else if (v.takes_focus && s.viewable && device_focus_ != v.handle &&
               active_asked_ != v.handle) {
      // Remembered because the focus arrives later as an event; the rounds until then would repeat
      // the request. A window not yet viewable is passed over, as X refuses to focus it, and its
      // MapNotify brings another round.
      active_asked_ = v.handle;
      if (s.framed)
        desk_.give_focus(s.window);
      else
        XSetInputFocus(display_, s.window, RevertToParent, CurrentTime);
    }
  }
  // The window that had the focus went, and none of these is to have it now (a box that closes
  // into another program): the layer's focus is another program's. A box that replaces it (an
  // answer that opens the next box) keeps the layer's activation and is given the focus.
  if (focus_went_with_window_) {
    focus_went_with_window_ = false;
    const bool one_of_these =
        std::any_of(shown.begin(), shown.end(),
                    [](const win::ShownWindow &v) { return v.active && v.takes_focus; });
    if (!one_of_these && device_focus_ == 0) focus_changed_ = true;
  }
  // Follows the windows, so that the menu's owner has its X window to be tied to. It also reuses
  // cells_, which the loop above is done with.
  present_menu();
  // The hour glass is the pointer's, over every window of the program.
  if (const bool busy = win::shown_busy(); busy != busy_ || fresh_windows) {
    busy_ = busy;
    // Created at the first need and kept until the destructor, which frees it.
    if (busy && busy_cursor_ == None) busy_cursor_ = XCreateFontCursor(display_, XC_watch);
    for (auto &[hwnd, s] : surfaces_) {
      if (busy)
        XDefineCursor(display_, s.window, busy_cursor_);
      else
        XUndefineCursor(display_, s.window);
    }
  }
  // Requests wait in Xlib's buffer; without the flush they could stay there while the program
  // waits for input.
  XFlush(display_);
}

void Surfaces::present_menu() {
  HWND owner = 0;
  RECT box{};
  if (!win::shown_menu(&owner, &box, &cells_)) {
    if (menu_.window != None) destroy(menu_);
    menu_owner_ = 0;
    return;
  }
  const int columns = box.right - box.left, rows = box.bottom - box.top;
  if (menu_.window == None) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    // No structure events are asked for: the program alone places the popup, so nothing has to be
    // reported back.
    a.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask;
    a.background_pixmap = None;
    menu_.window =
        XCreateWindow(display_, root_, box.left * font_.width(), box.top * font_.height(),
                      static_cast<unsigned>(columns * font_.width()),
                      static_cast<unsigned>(rows * font_.height()), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixmap, &a);
    if (const Window w = window_of(owner); w != None)
      XSetTransientForHint(display_, menu_.window, w);
    menu_.placed = box;
    resize_back(menu_, columns, rows);
    XMapRaised(display_, menu_.window);
  } else if (!same(box, menu_.placed)) {
    // A menu that opens in place of another reuses the window. Any change of the box, even a plain
    // move, gets a new pixmap and so a full redraw.
    menu_.placed = box;
    XMoveResizeWindow(display_, menu_.window, box.left * font_.width(), box.top * font_.height(),
                      static_cast<unsigned>(columns * font_.width()),
                      static_cast<unsigned>(rows * font_.height()));
    resize_back(menu_, columns, rows);
    XRaiseWindow(display_, menu_.window);
  }
  menu_owner_ = owner;
  draw(menu_, cells_);
}

void Surfaces::placed_by_display(Surface &s) {
  Window child = None;
  int x = 0, y = 0;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display_, s.window, &a)) return;
  // The position in a ConfigureNotify may be relative to the window manager's frame, so the server
  // is asked where the window's corner lies on the root.
  if (!XTranslateCoordinates(display_, s.window, root_, 0, 0, &x, &y, &child)) return;
  // The position is rounded and the size cut to whole cells: with cells of 8 by 16, a window of
  // 645 by 400 at (83, 40) becomes left 10, top 3, right 10 + 80 = 90, bottom 3 + 25 = 28.
  const int left = cells_of(x, font_.width()), top = cells_of(y, font_.height());
  const RECT r{static_cast<int16_t>(left), static_cast<int16_t>(top),
               static_cast<int16_t>(left + std::max(1, a.width / font_.width())),
               static_cast<int16_t>(top + std::max(1, a.height / font_.height()))};
  if (same(r, s.placed)) return;
  // Set before the layer is told, so that present() finds both sides agreed and sends no move
  // back. The test above likewise ends the echo of a move the program made.
  s.placed = r;
  win::device_placed(s.hwnd, r);
}

InputEvent Surfaces::mouse_event(const Surface &s, InputEvent::Kind kind, int x, int y,
                                 Time time) const {
  InputEvent e{};
  e.kind = kind;
  // Turns pixels in the window into a column of the layer's screen: 35 pixels into a window at
  // column 10, with cells of 8, is 10 + 4 = 14. A drag past the left or top edge gives negative
  // pixels, which count as the first cell.
  e.x = static_cast<int16_t>(s.placed.left + std::max(0, x) / font_.width());
  e.y = static_cast<int16_t>(s.placed.top + std::max(0, y) / font_.height());
  e.time = static_cast<uint32_t>(time);
  e.device_time = true;
  e.own_window = true;
  return e;
}

bool Surfaces::take_event(const XEvent &ev) {
  // Another program's window raised or shown over the windows that stay above all others (the
  // status letters): they go back on top.
  if ((ev.type == ConfigureNotify || ev.type == MapNotify) && ev.xany.window == root_) {
    const Window child = ev.type == ConfigureNotify ? ev.xconfigure.window : ev.xmap.window;
    // Raising a window here causes such an event itself; ignoring these windows' own keeps the
    // raises from setting off more.
    if (owns(child)) return false;
    // Against another program that keeps its own window on top, a few times a second at most.
    const int64_t now = clock::monotonic_ns();
    // All the topmost windows share four raises per round of about a second: with two of them, two
    // foreign events use the round up, and later ones are ignored until a new round starts.
    if (now - raise_round_ns_ > 1000000000) {
      raise_round_ns_ = now;
      raises_ = 0;
    }
    for (auto &[hwnd, other] : surfaces_)
      if (other.topmost && other.viewable && raises_ < 4) {
        XRaiseWindow(display_, other.window);
        ++raises_;
      }
    return false;
  }
  Surface *s = surface_of(ev.xany.window);
  if (!s) return false;
  switch (ev.type) {
    case Expose:
      // The pixmap holds the whole picture, so uncovered parts are copied again without asking the
      // layer for cells.
      copy(*s, ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height);
      break;
    case MapNotify:
      s->viewable = true;
      // A value unlike the layer's current revision makes present() do a full round although the
      // layer changed nothing.
      presented_revision_ = ~uint64_t{0};  // the focus it may be owed can be given now
      break;
    case UnmapNotify:
      s->viewable = false;
      break;
    case ConfigureNotify:
      if (s != &menu_) placed_by_display(*s);
      break;
    case ClientMessage:
      // Only passes the wish on. The X window stays until the layer stops showing its window and
      // present() destroys it.
      if (ev.xclient.message_type == wm_protocols_ &&
          static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_window_)
        win::device_close(s->hwnd);
      break;
    case FocusIn:
    case FocusOut: {
      // A grab's start and end (a hotkey being decided) leave the focus where it is.
      if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab) break;
      // These two details tell of the pointer's place or of a move to a child window, not of the
      // focus reaching or leaving the window itself.
      if (ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyInferior) break;
      if (ev.type == FocusIn) {
        device_focus_ = s->hwnd;
      } else if (device_focus_ == s->hwnd) {
        // Cleared only if the focus is still this window's. Going from one window to another, the
        // field becomes 0 and then the second handle, and settle_focus() reports just the last.
        device_focus_ = 0;
      }
      focus_changed_ = true;
      break;
    }
    case KeyPress:
    case KeyRelease: {
      XKeyEvent key = ev.xkey;
      InputEvent e = desk_.key_event(key.keycode, key.state, key.time);
      e.own_window = true;
      if (ev.type == KeyRelease) {
        e.kind = InputEvent::KeyUp;
      } else {
        // The character the person's layout types with the key, for the layer to use rather than
        // the US keyboard's.
        char text[8] = {};
        KeySym sym = NoSymbol;
        const int n = XLookupString(&key, text, sizeof text, &sym, nullptr);
        const auto c = static_cast<unsigned char>(text[0]);
        // Control characters are left out: Ctrl+C yields 3, which stays a key press with its
        // modifiers and gets no character.
        if (n == 1 && c >= 0x20 && c != 0x7F) e.ch = c;
        // A key without a virtual key still types its character, as a Char event; with neither it
        // is dropped.
        if (e.vk == 0) {
          if (!e.ch) break;
          e.kind = InputEvent::Char;
        }
      }
      // Drops the release of a key that has no virtual key; a Char event has no matching release.
      if (e.vk == 0 && e.kind != InputEvent::Char) break;
      queue_input_event(e);
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      const unsigned b = ev.xbutton.button;
      const bool press = ev.type == ButtonPress;
      // A click on a window that is not the active one makes it so before the click is routed, so
      // that the layer finds it on top where the person clicked.
      if (press && s != &menu_ && s->takes_focus && device_focus_ != s->hwnd) {
        device_focus_ = s->hwnd;
        focus_changed_ = true;
        settle_focus();
      }
      if (b == 4 || b == 5) {
        // X reports a turn of the wheel as a press and a release of button 4 or 5, so counting
        // both would scroll twice.
        if (!press) break;
        InputEvent e =
            mouse_event(*s, InputEvent::MouseMove, ev.xbutton.x, ev.xbutton.y, ev.xbutton.time);
        e.wheel = b == 4 ? 1 : -1;
        queue_input_event(e);
        break;
      }
      if (b < 1 || b > 3) break;
      InputEvent e = mouse_event(*s, press ? InputEvent::MouseDown : InputEvent::MouseUp,
                                 ev.xbutton.x, ev.xbutton.y, ev.xbutton.time);
      // X numbers the middle button 2 and the right one 3.
      e.vk = b == 1 ? VK_LBUTTON : b == 2 ? VK_MBUTTON : VK_RBUTTON;
      queue_input_event(e);
      break;
    }
    case MotionNotify: {
      // Only where the pointer is now matters: the moves queued behind this one replace it.
      XEvent next;
      if (XCheckTypedWindowEvent(display_, ev.xany.window, MotionNotify, &next)) {
        // Each call hands over to the next waiting move, and the one that finds none behind it is
        // queued. The check does not wait for events.
        take_event(next);
        break;
      }
      queue_input_event(
          mouse_event(*s, InputEvent::MouseMove, ev.xmotion.x, ev.xmotion.y, ev.xmotion.time));
      break;
    }
    default:
      break;
  }
  return true;
}

void Surfaces::settle_focus() {
  if (!focus_changed_) return;
  // Cleared before the call, so a change noted while the layer handles this one is kept for the
  // next time. A handle of 0 tells the layer that another program has the focus.
  focus_changed_ = false;
  win::device_focus(device_focus_);
}

}  // namespace plat::x11
