// Client and screen coordinates, and the window under a screen cell.
#include "platform/window/internal.h"

using namespace plat::win;
using plat::ForeignWindows;

namespace {

// Screen position of a window's client area, a foreign one's too; false when there is no window.
bool origin_of(HWND hwnd, POINT *origin) {
  if (ForeignWindows *f = foreign_of(hwnd)) return f->client_origin(hwnd, origin);
  Wnd *w = get(hwnd);
  if (!w) return false;
  *origin = client_origin(w);
  return true;
}

bool contains(const RECT &r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

HWND child_from_point(Wnd *w, int sx, int sy) {
  RECT c = client_screen_rect(w);
  if (!contains(c, sx, sy)) return w->handle;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Wnd *k = get(*it);
    if (k && k->visible && contains(screen_rect(k), sx, sy)) return child_from_point(k, sx, sy);
  }
  return w->handle;
}

}  // namespace

void ClientToScreen(HWND hwnd, POINT *point) {
  POINT o;
  if (!point || !origin_of(hwnd, &o)) return;
  point->x = static_cast<int16_t>(point->x + o.x);
  point->y = static_cast<int16_t>(point->y + o.y);
}

void ScreenToClient(HWND hwnd, POINT *point) {
  POINT o;
  if (!point || !origin_of(hwnd, &o)) return;
  point->x = static_cast<int16_t>(point->x - o.x);
  point->y = static_cast<int16_t>(point->y - o.y);
}

HWND WindowFromPoint(POINT point) {
  auto &z = state().zorder;
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    Wnd *w = get(*it);
    // The mouse goes through a transparent window to what lies below it.
    if (!w || !w->visible || w->iconic || (w->ex_style & WS_EX_TRANSPARENT)) continue;
    if (contains(screen_rect(w), point.x, point.y)) return child_from_point(w, point.x, point.y);
  }
  return 0;
}
