// Windows of other programs on a real display. The window layer hands them out as proxy handles
// from a range of their own, so that code written for the system's window calls (the focus, the
// active window, its instance and module, its client origin) works with them as with the layer's
// own.
#pragma once

#include "platform/types.h"

namespace plat {

// Proxy handles: kFirstForeignWindow and above; the layer's own windows stay below.
constexpr HWND kFirstForeignWindow = 0x8000;
inline bool is_foreign_window(HWND h) {
  return h >= kFirstForeignWindow;
}

class ForeignWindows {
 public:
  virtual ~ForeignWindows() = default;
  // The top-level window the user works in (it has the keyboard focus), 0 when there is none.
  virtual HWND focus() = 0;
  virtual bool exists(HWND window) = 0;
  // The module (plat::RegisterModule, named by the program's path) of the window's program; 0
  // unknown.
  virtual HINSTANCE instance(HWND window) = 0;
  // Screen position of the window's client area; false when the window is gone.
  virtual bool client_origin(HWND window, POINT *origin) = 0;
  // Makes the window the active one and gives it the keyboard focus; false when that failed.
  virtual bool activate(HWND window) = 0;
  virtual POINT cursor() = 0;
};

// While foreign windows are installed, GetFocus and GetActiveWindow answer with them, and the
// window calls that take a proxy handle (IsWindow, GetParent, GetWindowWord, SetFocus,
// SetActiveWindow, ClientToScreen, ScreenToClient) ask them; GetCursorPos gives the display's
// pointer. nullptr uninstalls them. The caller keeps the object alive while it is installed.
void set_foreign_windows(ForeignWindows *windows);

}  // namespace plat
