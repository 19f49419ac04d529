// The window layer's top-level windows as top-level X windows: each one a window that a window
// manager frames, moves, resizes, stacks and closes, its cells drawn through Xft into a pixmap of
// its own and copied to the screen where they changed. What the person does to them (keys, the
// mouse, moves, the focus, the close) goes back to the layer.
//
// Nothing here wakes the program: the windows are brought up to date when its loop is about to
// wait, and only when the layer changed something shown since.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/backend.h"
#include "platform/x11_drawing/cell_font.h"

namespace plat::x11 {

class Surfaces {
 public:
  // What the desktop around the windows does for them.
  struct Desk {
    // A key event of the display as the layer's input (its virtual key, scan code and modifiers).
    std::function<InputEvent(unsigned keycode, unsigned state, Time time)> key_event;
    // Gives an X window the focus the way the display's window manager wants it asked.
    std::function<void(Window window)> give_focus;
  };

  Surfaces(Display *display, Desk desk);
  ~Surfaces();
  Surfaces(const Surfaces &) = delete;
  Surfaces &operator=(const Surfaces &) = delete;

  // Opens the font. False with *error when no font can be opened.
  bool start(std::string *error);
  // Makes the layer's screen of cells as large as the display (once the layer is the backend's).
  void fit_screen();

  // An event of the connection; true when it was one of these windows' own.
  bool take_event(const XEvent &event);
  // What the events taken meant for the focus, given to the layer once they are all in (the focus
  // leaving one of these windows for another is one change, not two).
  void settle_focus();
  // Brings the X windows in line with the layer and draws what changed.
  void present();

  bool owns(Window window) const;
  // The X window of a layer window, None when it has none.
  Window window_of(HWND hwnd) const;
  int cell_width() const { return font_.width(); }
  int cell_height() const { return font_.height(); }

 private:
  struct Surface {
    HWND hwnd = 0;
    Window window = None;
    Pixmap back = None;  // what the window shows, drawn before it is copied over
    XftDraw *draw = nullptr;
    int columns = 0, rows = 0;
    RECT placed{};  // where the layer and the display agree the window is, in cells
    std::string title;
    bool framed = false, topmost = false, takes_focus = true;
    bool viewable = false;
    std::vector<Cell> drawn;  // the cells the pixmap holds
  };

  Surface *surface_of(Window window);
  Surface &make(const win::ShownWindow &shown);
  void destroy(Surface &s);
  void set_title(Surface &s, const std::string &title);
  void resize_back(Surface &s, int columns, int rows);
  // Draws the cells that differ from what the pixmap holds, and copies them to the window.
  void draw(Surface &s, const std::vector<Cell> &cells);
  void draw_run(Surface &s, int row, int from, int to, const std::vector<Cell> &cells);
  void copy(const Surface &s, int x, int y, int width, int height);
  void present_menu();
  void placed_by_display(Surface &s);
  InputEvent mouse_event(const Surface &s, InputEvent::Kind kind, int x, int y, Time time) const;

  Display *display_;
  Desk desk_;
  int screen_;
  Window root_;
  CellFont font_;
  Atom wm_protocols_, wm_delete_window_, net_wm_name_, utf8_string_, net_wm_pid_,
      net_wm_window_type_, type_normal_, type_dialog_, type_notification_, net_wm_state_,
      state_above_;
  std::map<HWND, Surface> surfaces_;
  Surface menu_;  // the open menu's popup
  HWND menu_owner_ = 0;
  uint64_t presented_revision_ = ~uint64_t{0};
  int64_t raise_round_ns_ = 0;  // the windows above all others raised again: when, how often
  int raises_ = 0;
  bool busy_ = false;  // the windows show the busy pointer
  Cursor busy_cursor_ = None;
  HWND active_asked_ = 0;  // the active window whose focus was last asked for
  // The focus as the events taken so far tell it: one of these windows, 0 another program's.
  HWND device_focus_ = 0;
  bool focus_changed_ = false;
  bool focus_went_with_window_ = false;  // the focused window was destroyed since present()
  std::vector<Cell> cells_;              // present()'s, kept to spare an allocation each time
};

}  // namespace plat::x11
