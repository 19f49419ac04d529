// Cursors: the system's stock cursors, the current one and its show count, the pointer position.
#include "platform/window/headless.h"
#include "platform/window/internal.h"

using namespace plat::win;
using plat::ForeignWindows;

namespace {

constexpr HCURSOR kArrow = 1, kWait = 2, kIbeam = 3, kCross = 4;

uint16_t resource_id(const char *name) {
  auto v = reinterpret_cast<uintptr_t>(name);
  return v <= 0xFFFF ? static_cast<uint16_t>(v) : 0;
}

// The busy cursor goes up before long work inside one message, when no loop waits and shows the
// screen: a terminal shows the change at once.
void show_busy_change(bool was_busy) {
  State &s = state();
  if (plat::headless::busy_cursor_shown() == was_busy) return;
  mark_dirty();
  if (s.backend && (s.backend->is_terminal() || s.backend->shows_windows())) s.backend->present();
}

}  // namespace

HCURSOR LoadCursor(HINSTANCE instance, const char *name) {
  uint16_t id = resource_id(name);
  if (!id) return 0;
  return LoadCursor(instance, id);
}

HCURSOR LoadCursor(HINSTANCE instance, uint16_t id) {
  if (instance) return 0;
  switch (id) {
    case IDC_ARROW:
      return kArrow;
    case IDC_WAIT:
      return kWait;
    case IDC_IBEAM:
      return kIbeam;
    case IDC_CROSS:
      return kCross;
    default:
      return 0;
  }
}

HCURSOR SetCursor(HCURSOR cursor) {
  ensure_started();
  bool was_busy = plat::headless::busy_cursor_shown();
  HCURSOR old = state().cursor;
  state().cursor = cursor;
  mark_dirty();
  show_busy_change(was_busy);
  return old;
}

int16_t ShowCursor(BOOL show) {
  ensure_started();
  bool was_busy = plat::headless::busy_cursor_shown();
  state().cursor_count = static_cast<int16_t>(state().cursor_count + (show ? 1 : -1));
  mark_dirty();
  show_busy_change(was_busy);
  return state().cursor_count;
}

void GetCursorPos(POINT *point) {
  ForeignWindows *f = foreign_windows();
  if (point) *point = f ? f->cursor() : state().pointer;
}

void SetCursorPos(int x, int y) {
  state().pointer = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

namespace plat::headless {
bool busy_cursor_shown() {
  return state().cursor == kWait && state().cursor_count >= 0;
}
}  // namespace plat::headless

namespace plat::win {
bool busy_cursor_on() {
  return plat::headless::busy_cursor_shown();
}
}  // namespace plat::win
