// The window layer as a backend sees it: what a backend implements (showing the composed screen,
// taking in its device's input) and what it may call of the layer. Backends include this header
// and the platform's base headers, never the layer's state; with it come ui.h (the screen of cells,
// queue_input_event, ui_request_close, ui_end_session, ui_start_headless) and foreign.h (the
// windows of other programs on a real display).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/window/foreign.h"
#include "platform/window/ui.h"

namespace plat::win {

// One backend at a time shows the screen and brings the input. It takes over its device as it is
// made and gives it back as it is destroyed.
class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the composed screen (screen_cells); called when a loop is about to wait.
  virtual void present() {}
  // Waits for device input and queues it (queue_input_event); false when no input will ever come
  // (headless).
  virtual bool wait_input() = 0;
  // Queues device input that has already arrived, without waiting.
  virtual void poll_input() {}
  // A terminal shows a change of the busy cursor at once, even while no loop waits.
  virtual bool is_terminal() const { return false; }
  // Whether the layer's own windows are shown on the device, for a person (or a test reading the
  // screen) to see and use; a backend that only brings a real display's input says false.
  virtual bool shows_windows() const { return false; }
};

// ---- What a backend calls ----

// Makes backend the one in use and destroys the one before; nullptr leaves none (a terminal lets
// go of its screen before it takes the next).
void set_backend(std::unique_ptr<Backend> backend);
// A clean window layer on a screen of columns by rows cells: every window destroyed without its
// procedure being called, and the classes, queue, focus, caret, cursor and key state as at start.
void reset_window_layer(int columns, int rows);
// The device's screen changed size: maximised windows follow it, the others are kept on it, and
// windows fitted to a smaller screen before go back towards their own place (keep_on_screen).
void resize_screen(int columns, int rows);
// The device has gone for good (its terminal closed): every top-level window learns that the
// session ends, and the program's loop gets WM_QUIT.
void device_lost();
// The screen cell of the caret's top left corner; false while no caret shows.
bool caret_cell(POINT *cell);
// The US-layout key that types ch, for a device that reports characters; false when none does.
bool char_key(uint8_t ch, uint16_t *vk, bool *shift, bool *ctrl);
// The descriptor that becomes readable when a watched file changes (ui_watch_file), or -1 while
// none is watched. A backend waits on it beside its device and returns from wait_input when it is
// readable; the loop then takes the changes.
int file_watch_descriptor();

// ---- A desktop that shows each top-level window as a window of its own ----
// A real display's window manager frames, moves and stacks the windows; the layer's own caption
// and border are not shown there, only what lies inside them.

struct ShownWindow {
  HWND handle = 0;
  HWND owner = 0;              // the top-level window it belongs to (a dialog's), 0: none
  RECT shown{};                // the part shown, in screen cells
  std::string title;           // the caption's text
  bool framed = false;         // it has a caption: a window manager frames it
  bool active = false;         // the layer's active window
  bool topmost = false;        // WS_EX_TOPMOST
  bool takes_focus = true;     // not WS_EX_NOACTIVATE
  bool mouse_through = false;  // WS_EX_TRANSPARENT
  bool resizable = false;      // WS_THICKFRAME: the person may resize it
};
// The pixels of a cell on the device, for ui_pointer_cell (1 by 1 until a device says).
void set_cell_pixels(int width, int height);
// The visible top-level windows that are not minimised, bottom first.
std::vector<ShownWindow> shown_windows();
// The cells of a window's shown part as a person sees them (the caret inverted), row-major, as
// wide as its shown rectangle.
void shown_cells(HWND top, std::vector<Cell> *cells);
// The open menu's popup: its owner, its box in screen cells and its cells; false when none is open.
bool shown_menu(HWND *owner, RECT *box, std::vector<Cell> *cells);
// Whether the busy cursor is up (the hour glass): a desktop with a pointer shows it as its own.
bool shown_busy();
// Counts every change of what is shown, so that a backend redraws only after one.
uint64_t shown_revision();
// The person moved or resized a window on the device: its shown part is now there, in cells.
void device_placed(HWND top, const RECT &shown);
// The device's keyboard focus moved to the top-level window top, or away from the layer's windows
// (0): top becomes the active window, and GetFocus answers with the layer's own focus while it is
// one of the layer's.
void device_focus(HWND top);
// The person asked the window manager to close the window.
void device_close(HWND top);

}  // namespace plat::win
