// The current application: the module of the window the user last worked in, leaving out the
// controller program's own windows.
#include <morix/morixwh.h>

#include "hooks/state.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/window/window.h"

namespace {

bool equals(const char *a, const char *b) {
  return lstrcmp(a, b) == 0;
}

// The newest listed window that still exists, or -1.
int first_live_entry() {
  wh::State &s = wh::state();
  for (int i = 0; i < wh::kPrevWindows; ++i)
    if (s.prev[i].window && IsWindow(s.prev[i].window)) return i;
  return -1;
}

}  // namespace

extern "C" {

MORIX_API int16_t AP_FIX_NAME(char *path) {
  wh::State &s = wh::state();
  AnsiUpper(path);
  // A Linux program is named by its file's base name, whatever dots it has.
  char *base = nullptr;
  for (char *p = path; *p; p = AnsiNext(p))
    if (*p == '/') base = p + 1;
  if (base) {
    char *to = path;
    for (int n = 0; *base && n < wh::kLinuxNameMax; ++n) *to++ = *base++;
    *to = 0;
    return static_cast<int16_t>(lstrlen(path));
  }
  char *dot = path;
  while (*dot && *dot != '.') dot = AnsiNext(dot);
  const char *ext = *dot ? dot + 1 : dot;
  if (equals(ext, "PIF")) {
    lstrcpy(path, s.oldap_name);
  } else if (*ext == 0 || (!equals(ext, "EXE") && !equals(ext, "MOD"))) {
    lstrcpy(path, s.msdos_name);
  } else {
    char *from = dot;
    while (from > path) {
      char *prev = AnsiPrev(path, from);
      if (*prev == '\\') break;
      from = prev;
    }
    char *to = path;
    while (from < dot) *to++ = *from++;
    *to = 0;
  }
  return static_cast<int16_t>(lstrlen(path));
}

MORIX_API void PUSH_PREV_WIN(HWND window, int16_t had_focus) {
  wh::State &s = wh::state();
  if (window == 0) {
    window = GetFocus();
    had_focus = 1;
    if (window == 0) {
      window = GetActiveWindow();
      had_focus = 0;
    }
    if (window == 0) return;
  }
  if (GetWindowWord(window, GWW_HINSTANCE) == s.controller_instance) return;
  int i = 0;
  while (i < wh::kPrevWindows - 1 && !(s.prev[i].window == window && s.prev[i].had_focus == 1)) ++i;
  if (i < wh::kPrevWindows - 1) had_focus = 1;
  for (int k = i; k > 0; --k) s.prev[k] = s.prev[k - 1];
  s.prev[0] = wh::PrevWindow{window, had_focus};
}

MORIX_API void AP_GET_CURRENT(char *buffer) {
  wh::State &s = wh::state();
  lstrcpy(buffer, "None");
  PUSH_PREV_WIN(0, 0);
  int i = first_live_entry();
  if (i < 0) return;
  HWND top = s.prev[i].window;
  for (HWND up = GetParent(top); up != 0; up = GetParent(up)) top = up;
  if (top != s.cached_window) {
    HINSTANCE instance = GetWindowWord(top, GWW_HINSTANCE);
    if (instance != s.cached_instance) {
      s.cached_window = top;
      s.cached_instance = instance;
      s.cached_name[0] = 0;
      GetModuleFileName(instance, s.cached_name, sizeof s.cached_name);
      AP_FIX_NAME(s.cached_name);
    }
  }
  // Callers pass 18 bytes; a longer module name is cut to fit.
  plat::copy_text(buffer, wh::kApplBuffer, s.cached_name);
}

MORIX_API int16_t REACT_PREV_WIN(void) {
  wh::State &s = wh::state();
  int i = first_live_entry();
  if (i < 0) return 0;
  if (s.prev[i].had_focus == 1)
    SetFocus(s.prev[i].window);
  else
    SetActiveWindow(s.prev[i].window);
  return 1;
}

}  // extern "C"
