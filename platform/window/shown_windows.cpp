// The layer's top-level windows for a desktop that shows each one as a window of its own: what each
// shows, and what the person does to them there (moves, the focus, the window manager's close).
#include <algorithm>

#include "platform/window/internal.h"

namespace plat::win {

namespace {

// The part of a window that a framed desktop shows: a window with a caption loses its border and
// caption (the window manager draws its own); one without keeps its border.
RECT shown_part(const Wnd *w) {
  const Frame f = frame_of(w);
  RECT r = w->rect;
  if (f.caption) {
    r.left = static_cast<int16_t>(r.left + 1);
    r.top = static_cast<int16_t>(r.top + 1);
    r.right = static_cast<int16_t>(std::max<int>(r.left, r.right - 1));
    r.bottom = static_cast<int16_t>(std::max<int>(r.top, r.bottom - 1));
  }
  return r;
}

}  // namespace

std::vector<ShownWindow> shown_windows() {
  State &s = state();
  // Composing paints the frames, menu bars and scroll bars into the windows' stores.
  if (s.screen_dirty) compose();
  std::vector<ShownWindow> out;
  for (HWND h : s.zorder) {
    const Wnd *w = get(h);
    if (!w || !w->visible || w->iconic || w->destroying) continue;
    ShownWindow v;
    v.handle = h;
    v.owner = w->owner;
    v.shown = shown_part(w);
    v.title = w->text;
    v.framed = frame_of(w).caption;
    v.active = s.active == h;
    v.topmost = (w->ex_style & WS_EX_TOPMOST) != 0;
    v.takes_focus = (w->ex_style & WS_EX_NOACTIVATE) == 0;
    v.mouse_through = (w->ex_style & WS_EX_TRANSPARENT) != 0;
    v.resizable = (w->style & WS_THICKFRAME) != 0;
    out.push_back(v);
  }
  return out;
}

void shown_cells(HWND top, std::vector<Cell> *cells) {
  State &s = state();
  if (s.screen_dirty) compose();
  cells->clear();
  Wnd *w = get(top);
  if (!w) return;
  const RECT r = shown_part(w);
  const int width = r.right - r.left, height = r.bottom - r.top;
  cells->resize(static_cast<size_t>(std::max(0, width * height)));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Cell *c = store_cell(w, r.left + x, r.top + y);
      if (c) (*cells)[static_cast<size_t>(y * width + x)] = *c;
    }
  // The caret, where its window shows it.
  Wnd *cw = get(s.caret_owner);
  if (!cw || s.caret_hidden != 0 || top_level(cw->handle) != top || !IsWindowVisible(cw->handle))
    return;
  const POINT o = client_origin(cw);
  const RECT vis = client_screen_rect(cw);
  for (int y = o.y + s.caret_y; y < o.y + s.caret_y + s.caret_h; ++y)
    for (int x = o.x + s.caret_x; x < o.x + s.caret_x + s.caret_w; ++x) {
      if (x < vis.left || x >= vis.right || y < vis.top || y >= vis.bottom) continue;
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
      Cell &c = (*cells)[static_cast<size_t>((y - r.top) * width + (x - r.left))];
      std::swap(c.fg, c.bg);
      c.attr |= CELL_CARET;
    }
}

bool shown_menu(HWND *owner, RECT *box, std::vector<Cell> *cells) {
  State &s = state();
  if (!s.menu.active || !s.menu.open) return false;
  if (s.screen_dirty) compose();
  RECT b{};
  if (!menu_popup_box(&b)) return false;
  *owner = s.menu.hwnd;
  *box = b;
  const int width = b.right - b.left, height = b.bottom - b.top;
  cells->assign(static_cast<size_t>(std::max(0, width * height)), Cell{});
  // The popup is drawn over everything on the composed screen.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int sx = b.left + x, sy = b.top + y;
      if (sx < 0 || sy < 0 || sx >= s.cols || sy >= s.rows) continue;
      (*cells)[static_cast<size_t>(y * width + x)] =
          s.screen[static_cast<size_t>(sy * s.cols + sx)];
    }
  return true;
}

void set_cell_pixels(int width, int height) {
  state().cell_pixels_x = std::max(1, width);
  state().cell_pixels_y = std::max(1, height);
}

bool shown_busy() {
  return busy_cursor_on();
}

uint64_t shown_revision() {
  return state().revision;
}

void device_placed(HWND top, const RECT &shown) {
  Wnd *w = get(top);
  if (!w || w->iconic) return;
  const RECT now = shown_part(w);
  if (now.left == shown.left && now.top == shown.top && now.right == shown.right &&
      now.bottom == shown.bottom)
    return;
  // The frame around the shown part stays as it was.
  const int left = shown.left - (now.left - w->rect.left);
  const int top_row = shown.top - (now.top - w->rect.top);
  const int width =
      (shown.right - shown.left) + (w->rect.right - w->rect.left) - (now.right - now.left);
  const int height =
      (shown.bottom - shown.top) + (w->rect.bottom - w->rect.top) - (now.bottom - now.top);
  MoveWindow(top, left, top_row, std::max(1, width), std::max(1, height), TRUE);
}

void device_focus(HWND top) {
  State &s = state();
  Wnd *w = get(top);
  const bool own = w != nullptr && !is_child_style(w);
  const bool was_own = s.own_window_focused;
  const HWND had = s.focus;
  s.own_window_focused = own;
  if (own) {
    if (s.active != top) {
      activate(top, false);
      if (!is_descendant(top, s.focus)) {
        HWND back = w->last_focus && get(w->last_focus) ? w->last_focus : top;
        SetFocus(back);
      }
    }
    // The window that held the layer's focus while the display's was in another program has it
    // for real now (GetFocus names it from here on): it shows so, as a field that highlights or
    // puts its caret where the typing goes. A window just given the focus above was told already.
    if (!was_own && s.focus == had && is_descendant(top, s.focus))
      SendMessage(s.focus, WM_SETFOCUS, 0, 0);
  } else {
    if (s.active) activate(0, false);
    // And the other way: the display's focus went to another program, the layer's stays where it
    // was for when the person comes back.
    if (was_own && s.focus && get(s.focus)) SendMessage(s.focus, WM_KILLFOCUS, 0, 0);
  }
  mark_dirty();
}

void device_close(HWND top) {
  if (get(top)) PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace plat::win

POINT plat::ui_pointer_cell() {
  POINT p;
  GetCursorPos(&p);
  if (!plat::win::foreign_windows()) return p;
  const plat::win::State &s = plat::win::state();
  return POINT{static_cast<int16_t>(p.x / s.cell_pixels_x),
               static_cast<int16_t>(p.y / s.cell_pixels_y)};
}
