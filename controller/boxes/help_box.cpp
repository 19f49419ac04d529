/*
 * Shows a fixed text in a scrolling list with an OK button. open() makes the window over the owner
 * given at construction, init() fills the list, and command() closes the box on OK.
 */
#include "controller/boxes/help_box.h"

#include <string>
#include <vector>

#include "controller/boxes/controls.h"
#include "controller/boxes/desk.h"

namespace morix::controller {

namespace {

constexpr int16_t kRows = 100;

// The list is 120 units high at 8 units a row, so 15 rows show at once and the longer text below
// has to scroll.
const plat::DialogItemTemplate kItems[] = {
    {"morixrows", "", kRows, 0, 0, 288, 120, WS_TABSTOP},
    {"button", "OK", IDOK, 124, 128, 40, 8, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kTemplate{
    WS_POPUP | WS_CAPTION | WS_SYSMENU, 8, 8, 288, 136, "Morix - Help", kItems};

// One string is one row, and nothing here wraps a long one, so new text has to be broken by hand
// to fit the width of the list. The rows are constant: they name the usual hotkeys and do not look
// up what the macro file binds, so a changed default must be changed here as well.
const char *const kLines[] = {
    " Morix records what you type and click, and plays it back with a key.",
    "",
    " Hotkeys (in every application; the macro file may bind others):",
    "   Ctrl+Shift+R  start a recording; again: end it and name the macro",
    "   Ctrl+Shift+S  suspend the recording, and resume it",
    "   Ctrl+Shift+D  throw the recording away",
    "   Ctrl+Shift+C  the macro control box (during a recording)",
    "   Ctrl+Shift+M  the macros of the application you are in",
    "   Ctrl+Shift+B  playback options   Ctrl+Shift+E  recording options",
    "   Ctrl+Shift+W  this window        Ctrl+Shift+L  the status letters",
    "   Escape        interrupts a playback",
    "",
    " The end of a recording asks for its name and key: press the key in",
    " the box (F9 or the next free function key is suggested). A key or",
    " name another macro has is refused there. Define makes the macro;",
    " Discard throws the recording away. A recording that cannot be",
    " defined is kept in a file under ~/.local/state/morix, which",
    " morix import defines later.",
    "",
    " The list: Enter or a double click plays the chosen macro into the",
    " window you were in. Macro: Rename, Key, Application, Delete,",
    " Export to a text file, Import one. File: another macro file.",
    " Options: what the next recording and playback do; they are kept.",
    " View: the status letters (R recording, S suspended, P playing) and",
    " the macro file viewer.",
};

}  // namespace

bool HelpBox::open() {
  return make(kTemplate, owner_window_);
}

void HelpBox::init() {
  rows_set(GetDlgItem(window(), kRows),
           std::vector<std::string>(std::begin(kLines), std::end(kLines)));
  focus(kRows);
}

bool HelpBox::command(int16_t id, uint16_t) {
  if (id == IDOK) {
    close();
    return true;
  }
  // Notices from the list need no action but count as handled; other ids are reported as not
  // handled.
  return id == kRows;
}

}  // namespace morix::controller
