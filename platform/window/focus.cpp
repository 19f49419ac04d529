// The keyboard focus, the active window and the mouse capture.
#include <algorithm>

#include "platform/window/internal.h"

namespace plat::win {

namespace {

bool topmost(HWND h) {
  const Wnd *w = get(h);
  return w && (w->ex_style & WS_EX_TOPMOST);
}

// SetFocus and SetActiveWindow on a foreign window: it becomes the active one and has the focus.
HWND activate_foreign(ForeignWindows *f, HWND hwnd) {
  HWND was = state().own_window_focused ? state().focus : f->focus();
  state().own_window_focused = false;
  f->activate(hwnd);
  return was;
}

}  // namespace

void raise_window(HWND h) {
  auto &z = state().zorder;
  auto it = std::find(z.begin(), z.end(), h);
  if (it == z.end()) return;
  z.erase(it);
  z.push_back(h);
  // Owned windows stay above their owner.
  std::vector<HWND> owned;
  for (HWND o : z)
    if (o != h) {
      Wnd *ow = get(o);
      if (ow && ow->owner == h) owned.push_back(o);
    }
  for (HWND o : owned) {
    z.erase(std::find(z.begin(), z.end(), o));
    z.push_back(o);
  }
  // Topmost windows stay above all others, in their own order.
  std::stable_partition(z.begin(), z.end(), [](HWND o) { return !topmost(o); });
  mark_dirty();
}

bool activatable(const Wnd *w) {
  return w && !(w->ex_style & WS_EX_NOACTIVATE);
}

// The window that takes over when the active one goes away: its owner, else the topmost other one.
HWND next_active(HWND leaving) {
  Wnd *w = get(leaving);
  if (w && w->owner) {
    Wnd *o = get(w->owner);
    if (o && o->visible && o->enabled && !o->destroying) return o->handle;
  }
  auto &z = state().zorder;
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    Wnd *c = get(*it);
    if (c && c->handle != leaving && c->visible && c->enabled && !c->destroying && !c->iconic &&
        activatable(c))
      return c->handle;
  }
  return 0;
}

void kill_focus_within(HWND hwnd) {
  State &s = state();
  if (!is_descendant(hwnd, s.focus)) return;
  HWND f = s.focus;
  s.focus = 0;
  SendMessage(f, WM_KILLFOCUS, 0, 0);
}

void activate(HWND hwnd, bool by_click) {
  State &s = state();
  HWND top = top_level(hwnd);
  if (top && !activatable(get(top))) {
    raise_window(top);
    return;
  }
  if (top == s.active) {
    if (top) raise_window(top);
    return;
  }
  HWND old = s.active;
  // A menu of the window that stops being active closes.
  if (s.menu.active && top_level(s.menu.hwnd) == old) menu_end();
  if (Wnd *o = get(old)) {
    o->last_focus = is_descendant(old, s.focus) ? s.focus : o->last_focus;
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(top, 0));
  }
  s.active = top;
  mark_dirty();
  if (!top) return;
  raise_window(top);
  SendMessage(top, WM_NCACTIVATE, TRUE, 0);
  SendMessage(top, WM_ACTIVATE, by_click ? WA_CLICKACTIVE : WA_ACTIVE, MAKELPARAM(old, 0));
}

}  // namespace plat::win

using namespace plat::win;
using plat::ForeignWindows;

HWND SetFocus(HWND hwnd) {
  State &s = state();
  if (ForeignWindows *f = foreign_of(hwnd)) return activate_foreign(f, hwnd);
  HWND old = s.focus;
  if (hwnd == old) return old;
  if (hwnd) {
    Wnd *w = get(hwnd);
    if (!w || !activatable(get(top_level(hwnd)))) return old;
    for (Wnd *a = w; a; a = is_child_style(a) ? get(a->parent) : nullptr)
      if (!a->enabled && a != w) return old;
    HWND top = top_level(hwnd);
    if (top != s.active) {
      s.suppress_activate_focus = true;
      activate(top, false);
      s.suppress_activate_focus = false;
      old = s.focus;
      if (old == hwnd) return old;
    }
  }
  s.focus = hwnd;
  if (old && get(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  if (s.focus == hwnd && hwnd && get(hwnd)) SendMessage(hwnd, WM_SETFOCUS, old, 0);
  mark_dirty();
  return old;
}

// On a real display the user's focus is mostly in another program's window; when it is in one of
// the layer's own windows (a desktop that shows them), the layer's focus is the one.
HWND GetFocus() {
  ForeignWindows *f = foreign_windows();
  return f && !state().own_window_focused ? f->focus() : state().focus;
}

HWND SetActiveWindow(HWND hwnd) {
  if (ForeignWindows *f = foreign_of(hwnd)) return activate_foreign(f, hwnd);
  HWND old = state().active;
  Wnd *w = get(hwnd);
  if (!w || is_child_style(w)) return old;
  activate(hwnd, false);
  return old;
}

HWND GetActiveWindow() {
  ForeignWindows *f = foreign_windows();
  return f && !state().own_window_focused ? f->focus() : state().active;
}

HWND SetCapture(HWND hwnd) {
  HWND old = state().capture;
  state().capture = get(hwnd) ? hwnd : 0;
  return old;
}
void ReleaseCapture() {
  state().capture = 0;
}
