// What a window holds: its parent, words, text and enabled state.
#include <algorithm>

#include "platform/window/internal.h"

using namespace plat::win;
using plat::ForeignWindows;

BOOL IsWindow(HWND hwnd) {
  // A handle that belongs to another program's window is answered by its ForeignWindows, not by
  // the layer's own table.
  if (ForeignWindows *f = foreign_of(hwnd)) return f->exists(hwnd) ? TRUE : FALSE;
  return get(hwnd) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
  Wnd *w = get(hwnd);
  if (!w) return 0;
  // A window that is not a child answers with its owner, which is 0 when it has none.
  return is_child_style(w) ? w->parent : w->owner;
}

WORD GetWindowWord(HWND hwnd, int16_t index) {
  if (ForeignWindows *f = foreign_of(hwnd)) return index == GWW_HINSTANCE ? f->instance(hwnd) : 0;
  Wnd *w = get(hwnd);
  if (!w) return 0;
  if (index == GWW_HINSTANCE) return w->instance;
  if (index == GWW_HWNDPARENT) return GetParent(hwnd);
  if (index == GWW_ID) return static_cast<WORD>(w->id);
  // index is a byte offset into 16-bit words: 4 reads words[2]. An offset past the end reads as 0.
  if (index >= 0 && static_cast<size_t>(index / 2) < w->words.size())
    return w->words[static_cast<size_t>(index / 2)];
  return 0;
}

void SetWindowText(HWND hwnd, const char *text) {
  SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

int GetWindowText(HWND hwnd, char *buffer, int limit) {
  // A negative limit becomes 0 before the cast, instead of a huge unsigned count.
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT,
                                      static_cast<WPARAM>(std::clamp(limit, 0, 0xFFFF)),
                                      reinterpret_cast<LPARAM>(buffer)));
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  BOOL was_disabled = w->enabled ? FALSE : TRUE;
  bool now = enable != 0;
  // Setting the state it already has sends no WM_ENABLE and repaints nothing.
  if (w->enabled == now) return was_disabled;
  w->enabled = now;
  if (!now) kill_focus_within(hwnd);  // a disabled window cannot keep the focus
  SendMessage(hwnd, WM_ENABLE, now ? TRUE : FALSE, 0);
  // The WM_ENABLE handler may have destroyed the window, so it is looked up again.
  if ((w = get(hwnd))) invalidate_all(w, false);
  mark_dirty();
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Wnd *w = get(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}
