// Test driving of the headless backend: typed keys, characters and clicks go through the same
// system queue as a terminal's input, the screen reads back as text with colours, and an idle hook
// runs whenever a message loop finds nothing to do.
//
// Modal loops never hang: when GetMessage finds no message, no input and nothing to paint, it calls
// the idle hook; when there is no hook, or the hook returns false, or it returned true 1000 times
// in a row without producing anything, GetMessage returns WM_QUIT (FALSE). A modal loop (DialogBox,
// MessageBox) that receives WM_QUIT ends with result 0 and posts WM_QUIT again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"
#include "platform/window/ui.h"

namespace plat::headless {

enum : unsigned { SHIFT = 1, CTRL = 2, ALT = 4 };

// Press and release a key, with the modifiers held around it.
void key(uint16_t vk, unsigned modifiers = 0);
void key_down(uint16_t vk);
void key_up(uint16_t vk);
// Each character through the key that types it (US layout), else as a bare character event.
void type(const std::string &text);
// Two clicks on the same cell within 500 ms of the clock (GetCurrentTime, virtual in tests) make a
// double click for a class with CS_DBLCLKS: advance the clock between clicks meant to stay single.
void click(int x, int y);         // left button down and up at a screen cell
void double_click(int x, int y);  // two clicks at the same moment
void mouse_down(int x, int y);
void mouse_up(int x, int y);
void mouse_move(int x, int y);
// The wheel turned at a screen cell: notches, positive away from the user (up).
void wheel(int x, int y, int notches);

// Return true to keep the loop waiting (having queued input or posted a message), false to let it
// end.
void set_idle(std::function<bool()> idle);
// Runs the messages, input and paints that are waiting, then returns (without the idle hook).
void pump();
// Changes the screen size as a resized terminal would.
void resize(int columns, int rows);

Cell cell(int x, int y);
// Screen text from a cell, count characters long (clipped at the row's end).
std::string text_at(int x, int y, int count);
// First cell (row by row) where the text starts; x = -1 when it is not on the screen.
POINT find(const std::string &text);

struct CaretInfo {
  HWND owner;  // 0: no caret
  bool visible;
  int16_t x, y;  // screen cell of its top left corner
  int16_t width, height;
};
CaretInfo caret();
bool busy_cursor_shown();  // the wait cursor is current and the cursor is shown

}  // namespace plat::headless

namespace plat::headless {
// Caps how many items a list box accepts (0: no cap); beyond it LB_ADDSTRING returns LB_ERRSPACE.
void listbox_capacity(int items);
}  // namespace plat::headless
