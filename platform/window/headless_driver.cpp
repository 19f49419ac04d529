// The part of the headless test driving that belongs to the message loops: the idle hook, running
// what waits, a resized screen, and the caret as a test reads it.
#include "platform/window/headless.h"
#include "platform/window/internal.h"

namespace plat::headless {

using win::state;

void set_idle(std::function<bool()> idle) {
  win::ensure_started();
  state().idle = std::move(idle);
}

void pump() {
  win::ensure_started();
  MSG m;
  for (int guard = 0; guard < 1000000; ++guard) {
    if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) return;
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int16_t>(m.wParam));  // left for the program's loop
      return;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

void resize(int columns, int rows) {
  win::ensure_started();
  win::resize_screen(columns, rows);
}

CaretInfo caret() {
  win::State &s = state();
  CaretInfo c{};
  win::Wnd *w = win::get(s.caret_owner);
  if (!w) return c;
  POINT o = win::client_origin(w);
  c.owner = s.caret_owner;
  c.visible = s.caret_hidden == 0 && IsWindowVisible(s.caret_owner);
  c.x = static_cast<int16_t>(o.x + s.caret_x);
  c.y = static_cast<int16_t>(o.y + s.caret_y);
  c.width = s.caret_w;
  c.height = s.caret_h;
  return c;
}

}  // namespace plat::headless
