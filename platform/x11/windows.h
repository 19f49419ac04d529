// The top-level windows of the display's other programs, as the window layer's foreign windows: the
// window the user works in, its program, its client origin, and handing the focus back to it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/window/backend.h"

namespace plat::x11 {

class Windows : public plat::ForeignWindows {
 public:
  Windows(Display *display, bool xres);

  // Selects the events that tell when the focus may have moved (on the root window and on every
  // top-level window), so that focus() asks the server only then. Until it is called, focus() asks
  // every time.
  void watch();
  // An event of the connection: a change of focus, active window, pointer window or the set of
  // top-level windows makes the next focus() ask again.
  void take_event(const XEvent &event);

  HWND focus() override;
  bool exists(HWND window) override;
  HINSTANCE instance(HWND window) override;
  bool client_origin(HWND window, POINT *origin) override;
  bool activate(HWND window) override;
  POINT cursor() override;

  // The X window behind a proxy handle, None when there is none.
  Window window_of(HWND proxy) const;
  // The proxy of a top-level window, made on first sight.
  HWND proxy_of(Window window);
  // The top-level window that holds w: the one carrying WM_STATE, else the child of the root.
  Window top_level(Window w);
  // What exists() found holds until the display's next events are taken in.
  void forget_liveness() { alive_.clear(); }
  // A mapped top-level window of the process or of a process it started; None when there is none.
  Window mapped_window_of_process(long pid);

 private:
  // A property of one 32-bit item of the given type; false when the window has none.
  bool number_property(Window w, Atom property, Atom type, unsigned long *value);
  Window window_property(Window w, Atom property);
  bool has_wm_state(Window w);
  std::string program_path(Window w);
  long pid_of(Window w);
  // The program's window in a child of the root: itself, or the one a window manager's frame holds.
  Window client_in(Window frame);
  bool wm_supports_active_window();
  void watch_top_level(Window w);
  bool watching_ = false;
  bool focus_known_ = false;
  HWND focus_ = 0;
  int64_t wm_checked_ns_ = 0;
  bool wm_active_window_ = false;

  Display *display_;
  Window root_;
  bool xres_;
  Atom net_active_window_, net_supported_, net_wm_pid_, wm_state_;
  std::vector<Window> proxies_;  // index: handle - kFirstForeignWindow
  std::map<Window, HWND> handles_;
  std::map<Window, Window> top_levels_;    // window -> its top level, as found before
  std::map<Window, HINSTANCE> instances_;  // top level -> module of its program
  std::map<HWND, bool> alive_;
};

}  // namespace plat::x11
