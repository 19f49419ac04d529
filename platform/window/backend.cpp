// The backend in use, and the calls a backend makes of the window layer.
#include "platform/window/backend.h"

#include "platform/window/headless.h"
#include "platform/window/internal.h"

namespace plat::win {

void set_backend(std::unique_ptr<Backend> backend) {
  state().backend = std::move(backend);
}

void device_lost() {
  ui_end_session(true);
  PostQuitMessage(0);
}

bool caret_cell(POINT *cell) {
  plat::headless::CaretInfo caret = plat::headless::caret();
  if (!caret.owner || !caret.visible) return false;
  *cell = POINT{caret.x, caret.y};
  return true;
}

}  // namespace plat::win

namespace plat {

void ui_present() {
  win::ensure_started();
  if (win::state().backend) win::state().backend->present();
}

bool ui_shows_windows() {
  win::ensure_started();
  return win::state().backend && win::state().backend->shows_windows();
}

void ui_stop() {
  win::State &s = win::state();
  s.backend.reset();
  win::reset_window_layer(s.cols, s.rows);
  s.started = false;
}

}  // namespace plat
