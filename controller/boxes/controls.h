// The controls of the boxes beyond the window layer's own: a field that takes a key combination by
// its being pressed, and a list of rows that a click or Enter chooses from. Both notify their
// parent through WM_COMMAND (their id, and the code in the high word of lParam).
#pragma once

#include <morix/records.h>

#include <string>
#include <vector>

#include "platform/window/api.h"

namespace morix::controller {

// Registers the classes "morixkey" and "morixrows" for the instance (again after the window layer
// started afresh).
void register_box_controls(HINSTANCE instance);

// ---- The key field ----
// It shows its key ("{F9}"); every key pressed while it has the focus becomes its key, Shift, Ctrl
// and Alt with it, but Tab (which moves on), Enter and Escape (the box's buttons). A modifier
// alone changes nothing.
constexpr uint16_t KEYN_CHANGE = 1;
void key_field_set(HWND field, KEY key);
KEY key_field_get(HWND field);

// ---- The rows ----
// One line of text each, one of them chosen; Up, Down, Page Up, Page Down, Home, End move the
// choice, and the list scrolls to keep it in sight.
constexpr uint16_t ROWSN_SELECT = 1;  // the choice moved
constexpr uint16_t ROWSN_CHOOSE = 2;  // a click (or a double click, see rows_choose_on_click)
void rows_set(HWND rows, const std::vector<std::string> &lines);
int rows_selection(HWND rows);  // -1 when there are none
void rows_select(HWND rows, int index);
// Whether one click chooses a row (the macro list), or only a double click does.
void rows_choose_on_click(HWND rows, bool on_click);

}  // namespace morix::controller
