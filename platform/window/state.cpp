// The window layer's state, and the small questions every part of the layer asks of it.
#include <algorithm>

#include "platform/clock.h"
#include "platform/keystate.h"
#include "platform/window/internal.h"

namespace plat::win {

namespace {
State g_state;
}  // namespace

State &state() {
  return g_state;
}

void ensure_started() {
  if (!g_state.started) ui_start_headless(80, 25);
}

void reset_window_layer(int cols, int rows) {
  State &s = g_state;
  // Destroy windows without calling their procedures: a fresh start must not run old code.
  s.wnds.clear();
  s.zorder.clear();
  s.classes.clear();
  s.menus.clear();
  s.posted.clear();
  s.input.clear();
  drop_all_file_watches();
  s.quit = false;
  s.quit_code = 0;
  s.focus = s.active = s.capture = s.sysmodal = 0;
  s.sysmodal_stack.clear();
  s.caret_owner = 0;
  s.caret_hidden = 1;
  s.cursor = 1;
  s.cursor_count = 0;
  s.pointer = {0, 0};
  s.last_click_hwnd = 0;
  s.menu = {};
  s.scroll = {};
  s.drag = {};
  s.idle = nullptr;
  s.listbox_capacity = 0;
  s.close_vk = 0;
  s.close_modifiers = 0;
  s.next_handle = 1;
  s.cols = static_cast<int>(std::clamp(cols, 1, 1000));
  s.rows = static_cast<int>(std::clamp(rows, 1, 1000));
  s.screen.assign(static_cast<size_t>(s.cols * s.rows), Cell{});
  s.screen_dirty = true;
  s.started = true;
  keystate::release_all();
  register_system_classes();
}

Wnd *get(HWND h) {
  if (h == 0 || h >= g_state.wnds.size()) return nullptr;
  return g_state.wnds[h].get();
}

bool is_child_style(const Wnd *w) {
  return (w->style & WS_CHILD) != 0 && w->parent != 0;
}

HWND top_level(HWND h) {
  Wnd *w = get(h);
  while (w && is_child_style(w)) w = get(w->parent);
  return w ? w->handle : 0;
}

bool is_descendant(HWND ancestor, HWND h) {
  for (Wnd *w = get(h); w; w = is_child_style(w) ? get(w->parent) : nullptr)
    if (w->handle == ancestor) return true;
  return false;
}

void mark_dirty() {
  g_state.screen_dirty = true;
  ++g_state.revision;
}

RECT make_rect(int x, int y, int width, int height) {
  // A window's cells are kept in memory: sizes from a damaged profile must not take it all.
  width = std::clamp(width, 0, kMaxWindowCells);
  height = std::clamp(height, 0, kMaxWindowCells);
  x = std::clamp(x, -16384, 16383);
  y = std::clamp(y, -16384, 16383);
  return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + width),
          static_cast<int16_t>(y + height)};
}

void post(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetCurrentTime();
  m.pt = g_state.pointer;
  g_state.posted.push_back(m);
}

void invalidate_all(Wnd *w, bool erase) {
  InvalidateRect(w->handle, nullptr, erase ? TRUE : FALSE);
}

}  // namespace plat::win
