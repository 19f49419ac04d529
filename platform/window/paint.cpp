// Device contexts and drawing into the character cells of windows; brushes, colours, icons, the
// caret.
#include <algorithm>
#include <cstring>

#include "platform/resources.h"
#include "platform/window/internal.h"

namespace plat::win {

namespace {

struct DC {
  bool used = false;
  HWND hwnd = 0;
  bool paint = false;
  COLORREF fg = 0, bg = 0;
  RECT clip{};  // client cells
};

// Slot 0 is filled from the start and not handed out, so handle 0 can mean failure.
std::vector<DC> g_dcs(1);

// Brushes: stock ones first, then created ones; values up to COLOR_COUNT + 1 name system colours.
constexpr HBRUSH kStockBase = 0x100;
// Handle ranges do not overlap: system colours from 1, stock brushes from 0x100, fonts from 0x180,
// created brushes from 0x200. brush_color can therefore tell the kind from the value alone.
constexpr HBRUSH kCreatedBase = 0x200;
constexpr HGDIOBJ kFontBase = 0x180;
std::vector<std::pair<bool, COLORREF>> g_brushes;

// Indexed directly by the COLOR_ constants, so the order of entries must follow their numbering.
const COLORREF kSysColors[COLOR_COUNT] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(0, 0, 128),      // active border
    RGB(128, 128, 128),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // gray text
    RGB(0, 0, 0),        // button text
};

// The pointer is good only until the next alloc_dc, which may grow the vector and move its
// elements.
DC *get_dc(HDC h) {
  if (h == 0 || h >= g_dcs.size() || !g_dcs[h].used) return nullptr;
  return &g_dcs[h];
}

// Takes the first free slot, so released handles are used again, and resets it so that no colours
// or clip carry over from the previous user.
HDC alloc_dc(HWND hwnd, bool paint, const RECT &clip) {
  size_t i = 1;
  while (i < g_dcs.size() && g_dcs[i].used) ++i;
  // Keeps the index within a 16-bit handle; checked before the vector grows.
  if (i >= 0xFFFF) return 0;
  if (i == g_dcs.size()) g_dcs.emplace_back();
  DC &d = g_dcs[i];
  d = DC{};
  d.used = true;
  d.hwnd = hwnd;
  d.paint = paint;
  d.fg = sys_color(COLOR_WINDOWTEXT);
  d.bg = sys_color(COLOR_WINDOW);
  d.clip = clip;
  return static_cast<HDC>(i);
}

RECT intersect(const RECT &a, const RECT &b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give a zero-sized result: columns 0 to 5 against 8 to 10 yield
  // left 8 and right 8.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool empty(const RECT &r) {
  return r.right <= r.left || r.bottom <= r.top;
}

// Writes cells of w's client row y from client column x, clipped to clip (client cells), to the
// ancestors' client areas and around visible children.
template <typename CellAt>
void write_row(Wnd *w, int x, int y, int count, const RECT &clip, CellAt cell_at) {
  if (count <= 0) return;
  Wnd *top = get(top_level(w->handle));
  if (!top || top->store.empty()) return;
  // The unclipped origin converts coordinates, while vis holds the limits that the ancestors set.
  POINT o = client_origin(w);
  RECT vis = client_screen_rect(w);
  int sy = o.y + y;
  if (y < clip.top || y >= clip.bottom || sy < vis.top || sy >= vis.bottom) return;
  // Both ends are brought into client columns before comparing. With the origin at screen column
  // 20 and visibility ending at 30, ten cells from x = 5 are cut to columns 5 to 9.
  int from = std::max({x, static_cast<int>(clip.left), vis.left - o.x});
  int to = std::min({x + count, static_cast<int>(clip.right), vis.right - o.x});
  if (from >= to) return;
  int row = (sy - top->rect.top) * top->store_w;
  for (int cx = from; cx < to; ++cx) {
    int sx = o.x + cx;
    bool covered = false;
    // Child rectangles are in w's client cells, like cx and y, so they compare without conversion.
    for (HWND k : w->children) {
      Wnd *kw = get(k);
      if (kw && kw->visible && cx >= kw->rect.left && cx < kw->rect.right && y >= kw->rect.top &&
          y < kw->rect.bottom) {
        covered = true;
        break;
      }
    }
    if (covered) continue;
    int col = sx - top->rect.left;
    if (col < 0 || col >= top->store_w) continue;
    // The index passed on counts from the requested x, so a cut on the left skips the first
    // characters and does not shift the text.
    cell_at(top->store[static_cast<size_t>(row + col)], cx - x);
  }
  mark_dirty();
}

RECT whole_client(Wnd *w) {
  RECT r;
  GetClientRect(w->handle, &r);
  return r;
}

}  // namespace

COLORREF sys_color(int16_t index) {
  if (index < 0 || index >= COLOR_COUNT) return 0;
  return kSysColors[index];
}

COLORREF brush_color(HBRUSH brush, bool *valid) {
  *valid = true;
  // System colours are passed as index + 1, which keeps 0 free to mean no brush.
  if (brush >= 1 && brush <= COLOR_COUNT) return sys_color(static_cast<int16_t>(brush - 1));
  if (brush >= kStockBase && brush < kStockBase + 6) {
    static const COLORREF stock[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                     RGB(64, 64, 64),    RGB(0, 0, 0),       0};
    // The null brush is reported as not valid, which makes FillRect leave the cells alone. The
    // last table entry only fills its place.
    if (brush == kStockBase + NULL_BRUSH) {
      *valid = false;
      return 0;
    }
    return stock[brush - kStockBase];
  }
  // A deleted brush keeps its slot but has its flag cleared, so its handle is refused here.
  if (brush >= kCreatedBase && static_cast<size_t>(brush - kCreatedBase) < g_brushes.size() &&
      g_brushes[brush - kCreatedBase].first)
    return g_brushes[brush - kCreatedBase].second;
  *valid = false;
  return 0;
}

void put_cell(Wnd *w, int x, int y, uint16_t ch, COLORREF fg, COLORREF bg, uint8_t attr) {
  write_row(w, x, y, 1, whole_client(w), [&](Cell &c, int) { c = Cell{ch, attr, fg, bg}; });
}

// Draws text in w's client cells; width pads with background (or cuts); mnemonics underlines the
// letter after "&" and drops the "&".
void put_text(Wnd *w, int x, int y, const std::string &text, COLORREF fg, COLORREF bg, int width,
              bool mnemonics) {
  std::vector<Cell> cells;
  cells.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    uint8_t attr = 0;
    // "&File" gives four cells with the F underlined, "&&" gives one plain ampersand, and a single
    // ampersand at the end is drawn as it is.
    if (mnemonics && ch == '&') {
      if (i + 1 < text.size()) {
        ++i;
        ch = static_cast<unsigned char>(text[i]);
        if (ch != '&') attr = CELL_UNDERLINE;
      }
    }
    if (ch < 0x20) ch = ' ';
    cells.push_back(Cell{ch, attr, fg, bg});
  }
  // Applied after the ampersands are gone, so width counts visible cells. A negative width keeps
  // the natural length.
  if (width >= 0) cells.resize(static_cast<size_t>(width), Cell{' ', 0, fg, bg});
  RECT clip = whole_client(w);
  write_row(w, x, y, static_cast<int>(cells.size()), clip,
            [&](Cell &c, int i) { c = cells[static_cast<size_t>(i)]; });
}

void fill(Wnd *w, const RECT &r, COLORREF bg) {
  RECT clip = intersect(whole_client(w), r);
  for (int y = clip.top; y < clip.bottom; ++y)
    write_row(w, clip.left, y, clip.right - clip.left, clip, [&](Cell &c, int) {
      c = Cell{' ', 0, bg, bg};
    });
}

// Keeps the overlapping top-left part and blanks the rest. Going from 40 by 12 to 50 by 10 copies
// 40 by 10 cells and leaves ten blank columns. Source and target rows use different widths, hence
// the two index formulas.
void resize_store(Wnd *w) {
  int nw = std::max(0, w->rect.right - w->rect.left);
  int nh = std::max(0, w->rect.bottom - w->rect.top);
  if (nw == w->store_w && nh == w->store_h) return;
  std::vector<Cell> s(static_cast<size_t>(nw * nh),
                      Cell{' ', 0, sys_color(COLOR_WINDOWTEXT), sys_color(COLOR_WINDOW)});
  for (int y = 0; y < std::min(nh, w->store_h); ++y)
    for (int x = 0; x < std::min(nw, w->store_w); ++x)
      s[static_cast<size_t>(y * nw + x)] = w->store[static_cast<size_t>(y * w->store_w + x)];
  w->store = std::move(s);
  w->store_w = nw;
  w->store_h = nh;
  mark_dirty();
}

// Takes screen cells and returns null outside the store, which callers must test.
Cell *store_cell(Wnd *top, int sx, int sy) {
  int x = sx - top->rect.left, y = sy - top->rect.top;
  if (x < 0 || y < 0 || x >= top->store_w || y >= top->store_h) return nullptr;
  return &top->store[static_cast<size_t>(y * top->store_w + x)];
}

}  // namespace plat::win

using namespace plat::win;
using plat::Cell;
using plat::InputEvent;

// ---- Invalidation ----

void InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase) {
  Wnd *w = get(hwnd);
  if (!w) return;
  RECT all = whole_client(w);
  RECT r = rect ? intersect(*rect, all) : all;
  if (empty(r)) return;
  if (w->invalid) {
    // A window has one update rectangle, so separate areas merge into their bounding box: 0, 0, 5,
    // 1 and 10, 4, 12, 6 become 0, 0, 12, 6.
    w->update = {std::min(w->update.left, r.left), std::min(w->update.top, r.top),
                 std::max(w->update.right, r.right), std::max(w->update.bottom, r.bottom)};
  } else {
    w->update = r;
    w->invalid = true;
  }
  // A request to erase stays until the next paint or validation; a later call without erase does
  // not cancel it.
  if (erase) w->erase = true;
  // Children inside the area paint again over what the parent draws.
  for (HWND k : w->children) {
    Wnd *kw = get(k);
    if (!kw || !kw->visible) continue;
    RECT kr = intersect(kw->rect, r);
    // Even a slight overlap invalidates the whole child, and through the recursion its own
    // children.
    if (!empty(kr)) InvalidateRect(k, nullptr, erase);
  }
}

void ValidateRect(HWND hwnd, const RECT *rect) {
  Wnd *w = get(hwnd);
  if (!w || !w->invalid) return;
  if (!rect) {
    w->invalid = false;
    w->erase = false;
    return;
  }
  RECT r = *rect;
  // The update area is one rectangle: validating a band across its whole width or height trims it.
  RECT &u = w->update;
  // With an update area of 0, 0, 20, 10, validating rows 0 to 4 across the full width moves its
  // top to 4. A rectangle that reaches no edge of the area changes nothing, since the remainder
  // would not be a rectangle.
  if (r.left <= u.left && r.right >= u.right) {
    if (r.top <= u.top && r.bottom > u.top) u.top = std::min(r.bottom, u.bottom);
    if (r.bottom >= u.bottom && r.top < u.bottom) u.bottom = std::max(r.top, u.top);
  }
  if (r.top <= u.top && r.bottom >= u.bottom) {
    if (r.left <= u.left && r.right > u.left) u.left = std::min(r.right, u.right);
    if (r.right >= u.right && r.left < u.right) u.right = std::max(r.left, u.left);
  }
  if (empty(u)) {
    w->invalid = false;
    w->erase = false;
  }
}

void UpdateWindow(HWND hwnd) {
  Wnd *w = get(hwnd);
  if (!w) return;
  if (w->invalid && w->visible && w->redraw && !w->iconic) SendMessage(hwnd, WM_PAINT, 0, 0);
  // The paint handler may destroy the window, so it is looked up again.
  if (!(w = get(hwnd))) return;
  // Iterates over a copy, because painting a child may change the list; a child gone by then is
  // dropped by the lookup.
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) UpdateWindow(k);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT *ps) {
  Wnd *w = get(hwnd);
  if (!w || !ps) return 0;
  *ps = PAINTSTRUCT{};
  RECT r = w->invalid ? w->update : RECT{};
  bool erase = w->erase;
  // Cleared before WM_ERASEBKGND is sent, so an invalidation made while painting counts as new and
  // is not lost.
  w->invalid = false;
  w->erase = false;
  // Balanced by ShowCaret in EndPaint, so each BeginPaint needs its EndPaint or the caret stays
  // hidden.
  HideCaret(hwnd);
  // The clip is the update area alone. If nothing was invalid it is empty, and drawing through
  // this context has no effect.
  HDC dc = alloc_dc(hwnd, true, r);
  ps->hdc = dc;
  ps->rcPaint = r;
  ps->fErase = FALSE;
  // TRUE tells the caller that the handler did not erase the background and that this is left to
  // it.
  if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, dc, 0) ? FALSE : TRUE;
  return dc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT *ps) {
  if (ps) ReleaseDC(hwnd, ps->hdc);
  ShowCaret(hwnd);
}

// The clip is the client area at the time of the call and does not grow with the window. The slot
// stays taken until ReleaseDC.
HDC GetDC(HWND hwnd) {
  ensure_started();
  Wnd *w = get(hwnd);
  if (!w) return 0;
  return alloc_dc(hwnd, false, whole_client(w));
}

int16_t ReleaseDC(HWND, HDC dc) {
  DC *d = get_dc(dc);
  if (!d) return 0;
  d->used = false;
  return 1;
}

BOOL TextOut(HDC dc, int x, int y, const char *text, int count) {
  DC *d = get_dc(dc);
  if (!d || !text) return FALSE;
  Wnd *w = get(d->hwnd);
  if (!w) return FALSE;
  // A negative count means the text runs to its terminating zero; otherwise no terminator is
  // needed.
  if (count < 0) count = static_cast<int>(std::strlen(text));
  COLORREF fg = d->fg, bg = d->bg;
  write_row(w, x, y, count, d->clip, [&](Cell &c, int i) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    // Control bytes show as question marks here, whereas put_text turns them into blanks.
    c.ch = ch < 0x20 ? static_cast<uint16_t>('?') : ch;
    c.attr = 0;
    c.fg = fg;
    c.bg = bg;
  });
  return TRUE;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  DC *d = get_dc(dc);
  if (!d) return 0;
  COLORREF old = d->bg;
  d->bg = color;
  return old;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  DC *d = get_dc(dc);
  if (!d) return 0;
  COLORREF old = d->fg;
  d->fg = color;
  return old;
}

COLORREF GetSysColor(int16_t index) {
  return sys_color(index);
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC *tm) {
  if (!tm || !get_dc(dc)) return FALSE;
  *tm = TEXTMETRIC{};
  // One text unit is one cell in both directions, so layouts computed from these metrics come out
  // in rows and columns.
  tm->tmHeight = 1;
  tm->tmAscent = 1;
  tm->tmAveCharWidth = 1;
  tm->tmMaxCharWidth = 1;
  tm->tmWeight = 400;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmPitchAndFamily = 0x31;
  tm->tmDigitizedAspectX = 1;
  tm->tmDigitizedAspectY = 2;
  return TRUE;
}

// Stock handles are computed, not allocated, so they need no release and DeleteObject answers
// FALSE for them.
HGDIOBJ GetStockObject(int16_t index) {
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return static_cast<HGDIOBJ>(kStockBase + index);
  if (index >= OEM_FIXED_FONT && index <= SYSTEM_FONT + 3)
    return static_cast<HGDIOBJ>(kFontBase + index);
  return 0;
}

// Freed slots are filled first, so the handle of a deleted brush can come back with another
// colour.
HBRUSH CreateSolidBrush(COLORREF color) {
  for (size_t i = 0; i < g_brushes.size(); ++i)
    if (!g_brushes[i].first) {
      g_brushes[i] = {true, color};
      return static_cast<HBRUSH>(kCreatedBase + i);
    }
  // Stops before a handle would outgrow 16 bits.
  if (g_brushes.size() >= 0xFFFF - kCreatedBase) return 0;
  g_brushes.emplace_back(true, color);
  return static_cast<HBRUSH>(kCreatedBase + g_brushes.size() - 1);
}

BOOL DeleteObject(HGDIOBJ object) {
  if (object >= kCreatedBase && static_cast<size_t>(object - kCreatedBase) < g_brushes.size()) {
    g_brushes[object - kCreatedBase].first = false;
    return TRUE;
  }
  return FALSE;
}

int16_t FillRect(HDC dc, const RECT *rect, HBRUSH brush) {
  DC *d = get_dc(dc);
  if (!d || !rect) return 0;
  Wnd *w = get(d->hwnd);
  bool valid = false;
  COLORREF c = brush_color(brush, &valid);
  if (!w || !valid) return 0;
  RECT clip = intersect(d->clip, *rect);
  for (int y = clip.top; y < clip.bottom; ++y)
    write_row(w, clip.left, y, clip.right - clip.left, clip, [&](Cell &cell, int) {
      // The blank keeps the context's text colour as its foreground; only the background comes
      // from the brush.
      cell = Cell{' ', 0, d->fg, c};
    });
  return 1;
}

// ---- Icons ----

namespace {
// Handle n names entry n - 1, and LoadIcon derives the handle from the IDI_ number, so the order
// must match those constants.
const plat::IconTemplate kSystemIcons[] = {
    {"[#]", RGB(0, 0, 0), RGB(192, 192, 192)},    // application
    {" X ", RGB(255, 255, 255), RGB(192, 0, 0)},  // hand (stop)
    {" ? ", RGB(255, 255, 255), RGB(0, 0, 192)},  // question
    {" ! ", RGB(0, 0, 0), RGB(255, 255, 0)},      // exclamation
    {" i ", RGB(255, 255, 255), RGB(0, 0, 192)},  // asterisk
};
std::vector<const plat::IconTemplate *> g_icons;  // loaded resource icons, handle = 0x100 + index
}  // namespace

namespace plat::win {
const plat::IconTemplate *icon_of(HICON icon) {
  if (icon >= 1 && icon <= 5) return &kSystemIcons[icon - 1];
  if (icon >= 0x100 && static_cast<size_t>(icon - 0x100) < g_icons.size())
    return g_icons[icon - 0x100];
  return nullptr;
}
}  // namespace plat::win

HICON LoadIcon(HINSTANCE instance, uint16_t id) {
  if (instance) return 0;
  if (id >= IDI_APPLICATION && id <= IDI_ASTERISK)
    return static_cast<HICON>(id - IDI_APPLICATION + 1);
  return 0;
}

HICON LoadIcon(HINSTANCE instance, const char *name) {
  auto v = reinterpret_cast<uintptr_t>(name);
  // A pointer value that fits in 16 bits is a numeric id, not a string, and must not be read as
  // text.
  if (v <= 0xFFFF) return LoadIcon(instance, static_cast<uint16_t>(v));
  auto *t = static_cast<const plat::IconTemplate *>(
      plat::FindResource(instance, plat::ResourceKind::Icon, name));
  if (!t) return 0;
  // Loading the same template again returns its first handle. Entries are only appended, so
  // handles already given out keep their meaning.
  for (size_t i = 0; i < g_icons.size(); ++i)
    if (g_icons[i] == t) return static_cast<HICON>(0x100 + i);
  g_icons.push_back(t);
  return static_cast<HICON>(0x100 + g_icons.size() - 1);
}

// ---- Caret ----

void CreateCaret(HWND hwnd, HANDLE, int16_t width, int16_t height) {
  State &s = state();
  if (!get(hwnd)) return;
  s.caret_owner = hwnd;
  s.caret_x = s.caret_y = 0;
  // A zero or negative size becomes one cell, so the caret stays visible.
  s.caret_w = std::max<int16_t>(width, 1);
  s.caret_h = std::max<int16_t>(height, 1);
  // A new caret starts hidden and needs one ShowCaret. There is one caret for all windows, so this
  // also replaces the previous owner's.
  s.caret_hidden = 1;
  mark_dirty();
}

void DestroyCaret() {
  state().caret_owner = 0;
  state().caret_hidden = 1;
  mark_dirty();
}

void SetCaretPos(int16_t x, int16_t y) {
  state().caret_x = x;
  state().caret_y = y;
  mark_dirty();
}

void ShowCaret(HWND hwnd) {
  State &s = state();
  if (!s.caret_owner || (hwnd && hwnd != s.caret_owner)) return;
  // Hiding is counted: two HideCaret calls need two ShowCaret calls. The count stops at zero, so
  // extra shows are not saved up. After creation it is 1, a show makes it 0, BeginPaint 1 and
  // EndPaint 0 again.
  if (s.caret_hidden > 0) --s.caret_hidden;
  mark_dirty();
}

void HideCaret(HWND hwnd) {
  State &s = state();
  // A zero handle addresses whichever window owns the caret; any other window's request is
  // ignored, so painting it does not disturb the count.
  if (!s.caret_owner || (hwnd && hwnd != s.caret_owner)) return;
  ++s.caret_hidden;
  mark_dirty();
}
