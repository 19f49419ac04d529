// Showing, hiding, minimising, maximising, moving and sizing windows, and keeping them on the
// screen.
#include <algorithm>

#include "platform/window/internal.h"

namespace plat::win {

// The handle is saved first because either message can destroy the window, so a caller must look
// its own pointer up again afterwards. The frame is measured once, before WM_SIZE, while WM_MOVE
// adds those client offsets to the rectangle as the WM_SIZE handler left it.
void send_size_move(Wnd *w) {
  Frame f = frame_of(w);
  int16_t cw = static_cast<int16_t>(f.client.right - f.client.left);
  int16_t ch = static_cast<int16_t>(f.client.bottom - f.client.top);
  WPARAM kind = w->iconic ? SIZEICONIC : w->zoomed ? SIZEFULLSCREEN : SIZENORMAL;
  HWND h = w->handle;
  SendMessage(h, WM_SIZE, kind,
              MAKELPARAM(static_cast<WORD>(std::max<int16_t>(cw, 0)),
                         static_cast<WORD>(std::max<int16_t>(ch, 0))));
  w = get(h);
  if (!w) return;
  int16_t x = static_cast<int16_t>(w->rect.left + f.client.left);
  int16_t y = static_cast<int16_t>(w->rect.top + f.client.top);
  SendMessage(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// A top-level window only needs the screen composed again, but a child uncovers cells that its
// parent has to repaint. The child's rectangle goes to the parent unconverted.
void invalidate_parent_area(Wnd *w) {
  if (!is_child_style(w)) {
    mark_dirty();
    return;
  }
  Wnd *p = get(w->parent);
  if (p && !p->destroying) InvalidateRect(p->handle, &w->rect, TRUE);
}

// Messages go out only for what changed, after the new rectangle and store are in place, so that
// handlers see the new geometry. Handlers may destroy the window, hence the fresh lookup by handle
// after each message.
void set_window_rect(Wnd *w, RECT r, bool repaint) {
  HWND h = w->handle;
  bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
               (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  bool moved = r.left != w->rect.left || r.top != w->rect.top;
  if (!sized && !moved) {
    if (repaint) invalidate_all(w, true);
    return;
  }
  // The old area has to be invalidated while w->rect still holds it; the last line of the function
  // does the same for a child's new area.
  if (w->visible) invalidate_parent_area(w);
  w->rect = r;
  if (!is_child_style(w)) resize_store(w);
  mark_dirty();
  Frame f = frame_of(w);
  if (sized) {
    WPARAM kind = w->iconic ? SIZEICONIC : w->zoomed ? SIZEFULLSCREEN : SIZENORMAL;
    SendMessage(h, WM_SIZE, kind,
                MAKELPARAM(static_cast<WORD>(std::max(0, f.client.right - f.client.left)),
                           static_cast<WORD>(std::max(0, f.client.bottom - f.client.top))));
  }
  w = get(h);
  if (!w) return;
  if (moved)
    SendMessage(h, WM_MOVE, 0,
                MAKELPARAM(static_cast<WORD>(w->rect.left + f.client.left),
                           static_cast<WORD>(w->rect.top + f.client.top)));
  w = get(h);
  if (!w) return;
  // A pure move with repaint false leaves the window's own contents valid; a change of size
  // repaints them regardless.
  if (repaint || sized) invalidate_all(w, true);
  if (w->visible && is_child_style(w)) invalidate_parent_area(w);
}

// Both measures are clamped to 1..1000, so the product stays within 1,000,000 cells and the screen
// is never empty. The old cells are dropped, and maximised windows are stretched to the new size
// before the rest are fitted.
void resize_screen(int cols, int rows) {
  State &s = state();
  s.cols = std::clamp(cols, 1, 1000);
  s.rows = std::clamp(rows, 1, 1000);
  s.screen.assign(static_cast<size_t>(s.cols * s.rows), Cell{});
  std::vector<HWND> zoomed;
  // Handles are gathered before any window is resized: the messages sent by set_window_rect may
  // destroy windows or reorder s.zorder, which would upset a loop running over it.
  for (HWND h : s.zorder)
    if (Wnd *w = get(h); w && w->zoomed) zoomed.push_back(h);
  for (HWND h : zoomed)
    if (Wnd *w = get(h))
      set_window_rect(w, RECT{0, 0, static_cast<int16_t>(s.cols), static_cast<int16_t>(s.rows)},
                      true);
  // A smaller screen leaves no window, frame or scroll bar out of reach.
  std::vector<HWND> tops = s.zorder;
  for (HWND h : tops) keep_on_screen(h);
  mark_dirty();
}

namespace {

// WM_SHOWWINDOW, then the window is visible; false when it went away meanwhile.
bool make_visible(HWND hwnd) {
  // The flag is set only after the message, so the handler still finds the window hidden.
  SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
  Wnd *w = get(hwnd);
  if (!w) return false;
  w->visible = true;
  return true;
}

// The handle must be live on entry, as ShowWindow has checked. An already hidden window gets no
// message.
void hide(HWND hwnd, bool child) {
  State &s = state();
  Wnd *w = get(hwnd);
  if (!w->visible) return;
  SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
  w = get(hwnd);
  if (!w) return;
  w->visible = false;
  invalidate_parent_area(w);
  kill_focus_within(hwnd);
  if (!child && s.active == hwnd) {
    // s.active is cleared before WM_ACTIVATE goes out, so the handler no longer finds this window
    // active. Only then is a successor chosen.
    s.active = 0;
    SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    if (HWND n = next_active(hwnd)) activate(n, false);
  }
}

void minimize(HWND hwnd, bool child) {
  if (child) return;
  Wnd *w = get(hwnd);
  if (w->iconic) return;
  // A maximised window's rect is the whole screen, so it must not overwrite the normal rectangle.
  // A window at {5, 3, 45, 18} maximised on an 80 by 25 screen has rect {0, 0, 80, 25}; minimising
  // it then keeps {5, 3, 45, 18} for restore.
  if (!w->zoomed) w->normal_rect = w->rect;
  w->iconic = true;
  w->zoomed = false;
  if (!w->visible && !make_visible(hwnd)) return;
  SendMessage(hwnd, WM_SIZE, SIZEICONIC, 0);
  if (!get(hwnd)) return;
  // Only the keyboard focus is taken away here; s.active is not changed by this function itself.
  if (state().active == hwnd) kill_focus_within(hwnd);
  mark_dirty();
}

void maximize(HWND hwnd, bool child) {
  if (child) return;
  State &s = state();
  Wnd *w = get(hwnd);
  if (!w->zoomed) {
    // A minimised window saved its normal rectangle when it was minimised, so it is not saved
    // again.
    if (!w->iconic) w->normal_rect = w->rect;
    w->iconic = false;
    w->zoomed = true;
    w->rect = RECT{0, 0, static_cast<int16_t>(s.cols), static_cast<int16_t>(s.rows)};
    resize_store(w);
    if (!w->visible && !make_visible(hwnd)) return;
    send_size_move(get(hwnd));
    if (!(w = get(hwnd))) return;
    invalidate_all(w, true);
  }
  activate(hwnd, false);
}

// A minimised or maximised top-level window takes its normal rectangle back; false when it went
// away meanwhile.
bool restore(HWND hwnd, bool child) {
  Wnd *w = get(hwnd);
  // Both flags are cleared together, so a window minimised while maximised returns to its normal
  // rectangle, not to the full screen. They are cleared before send_size_move, which derives
  // SIZENORMAL from them.
  if (!child && (w->iconic || w->zoomed)) {
    w->iconic = false;
    w->zoomed = false;
    w->rect = w->normal_rect;
    resize_store(w);
    send_size_move(w);
    if (!(w = get(hwnd))) return false;
    invalidate_all(w, true);
  }
  return true;
}

void show(HWND hwnd, int16_t command, bool child) {
  State &s = state();
  if (!get(hwnd)->visible) {
    if (!make_visible(hwnd)) return;
    Wnd *w = get(hwnd);
    invalidate_all(w, true);
    if (child) invalidate_parent_area(w);
    // A topmost window comes up above the others however it is shown.
    if (!child && (w->ex_style & WS_EX_TOPMOST)) raise_window(hwnd);
    mark_dirty();
  }
  // The two non-activating commands still activate a top-level window when no window is active at
  // all.
  if (!child && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
    activate(hwnd, false);
  else if (!child && !s.active)
    activate(hwnd, false);
}

}  // namespace

}  // namespace plat::win

using namespace plat::win;

BOOL ShowWindow(HWND hwnd, int16_t command) {
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  // The result is the visibility before the call, not success. It is read now because the window
  // may be gone by the end.
  BOOL was = w->visible ? TRUE : FALSE;
  bool child = is_child_style(w);
  switch (command) {
    case SW_HIDE:
      hide(hwnd, child);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      minimize(hwnd, child);
      break;
    case SW_SHOWMAXIMIZED:
      maximize(hwnd, child);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      if (restore(hwnd, child)) show(hwnd, command, child);
      break;
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
      show(hwnd, command, child);
      break;
  }
  return was;
}

BOOL IsWindowVisible(HWND hwnd) {
  // One hidden ancestor is enough for FALSE, even if the window's own flag is set. For a dead
  // handle the loop never runs, and the lookup after it gives FALSE.
  for (Wnd *w = get(hwnd); w; w = is_child_style(w) ? get(w->parent) : nullptr)
    if (!w->visible) return FALSE;
  return get(hwnd) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Wnd *w = get(hwnd);
  return w && w->iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Wnd *w = get(hwnd);
  return w && w->zoomed ? TRUE : FALSE;
}

void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  Wnd *w = get(hwnd);
  if (!w) return;
  RECT r = make_rect(x, y, width, height);
  // Placed anew, by the program or the person: that is where it is wanted.
  w->fitted = false;
  if (w->iconic || w->zoomed) {
    w->normal_rect = r;  // takes effect when restored
    return;
  }
  set_window_rect(w, r, repaint != 0);
}

void GetWindowRect(HWND hwnd, RECT *rect) {
  Wnd *w = get(hwnd);
  if (!rect) return;
  *rect = w ? screen_rect(w) : RECT{};
}

void GetClientRect(HWND hwnd, RECT *rect) {
  Wnd *w = get(hwnd);
  if (!rect) return;
  if (!w) {
    *rect = {};
    return;
  }
  // The origin is always 0, 0. A window smaller than its frame reports an empty client area rather
  // than a negative size.
  Frame f = frame_of(w);
  *rect = {0, 0, static_cast<int16_t>(std::max(0, f.client.right - f.client.left)),
           static_cast<int16_t>(std::max(0, f.client.bottom - f.client.top))};
}

namespace plat {

void keep_on_screen(HWND window) {
  Wnd *w = get(window);
  if (!w || is_child_style(w)) return;
  const State &s = state();
  auto fit = [&s](RECT r) {
    // The size is cut to the screen first, so the upper bounds for x and y cannot fall below 0,
    // which std::clamp requires.
    int width = std::min(r.right - r.left, s.cols), height = std::min(r.bottom - r.top, s.rows);
    int x = std::clamp<int>(r.left, 0, s.cols - width),
        y = std::clamp<int>(r.top, 0, s.rows - height);
    return make_rect(x, y, width, height);
  };
  auto same = [](const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  // A window fitted before is fitted from where it was wanted, so that a screen that grows again
  // gives it back its place and size, as far as the screen now allows.
  const bool restored_later = w->iconic || w->zoomed;
  const RECT placed = restored_later ? w->normal_rect : w->rect;
  // On a screen shrunk from 80 to 60 columns, a window at {50, 5, 80, 15} moves to {30, 5, 60, 15}
  // and keeps the first rectangle as wanted. Back at 80 columns the goal is {50, 5, 80, 15} again,
  // it fits, and fitted is cleared.
  const RECT goal = w->fitted ? w->wanted : placed;
  const RECT r = fit(goal);
  // Both fields are written before set_window_rect, whose messages may destroy the window or move
  // it again through MoveWindow, which clears fitted.
  w->fitted = !same(r, goal);
  w->wanted = w->fitted ? goal : RECT{};
  if (same(r, placed)) return;
  if (restored_later)
    w->normal_rect = r;
  else
    set_window_rect(w, r, true);
}

}  // namespace plat
