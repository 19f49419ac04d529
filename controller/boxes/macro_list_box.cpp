/*
 * Builds a popup sized to its content, listing the current application's macros and the universal
 * ones. open() gathers the rows before the window exists, init() hands them to the list, and
 * play_chosen() turns the selected row back into a macro and gives it to the desk.
 */
#include "controller/boxes/macro_list_box.h"

#include <morix/morixwh.h>

#include <algorithm>

#include "controller/boxes/controls.h"
#include "controller/boxes/desk.h"
#include "controller/boxes/macro_rows.h"

namespace morix::controller {

namespace {
constexpr int16_t kRows = 100;
constexpr int kMostRows = 12;
}  // namespace

bool MacroListBox::open() {
  // The application the person works in: the controller's own windows never count.
  char appl[WH_APPL_BUFFER] = "";
  AP_GET_CURRENT(appl);
  appl_ = appl;
  size_t width = 30;
  for (const MacroRow &r : macro_rows()) {
    if (!r.universal && r.appl != appl_) continue;
    // Both vectors grow together, so the index of a row is also the index of its macro.
    macros_.push_back(r.mdex);
    // Names line up in a column: a key text of 7 characters gets 7 spaces to fill 14, and one of
    // 14 or more gets a single space.
    lines_.push_back(" " + r.key + std::string(r.key.size() < 14 ? 14 - r.key.size() : 1, ' ') +
                     r.name + (r.universal ? " (universal)" : ""));
    width = std::max(width, lines_.back().size() + 1);
  }
  // This row has no partner in macros_, so choosing it closes the box and plays nothing.
  if (lines_.empty()) lines_.push_back(" No macro works in " + appl_ + ".");
  // Between 30 and 70 characters, at 4 units each in the template.
  width = std::min<size_t>(std::max(width, lines_.front().size() + 1), 70);
  const int rows = std::min<int>(static_cast<int>(lines_.size()), kMostRows);
  caption_ = "Macros for " + appl_;
  items_ = {{"morixrows", "", kRows, 0, 0, static_cast<int16_t>(width * 4),
             static_cast<int16_t>(rows * 8), WS_TABSTOP}};
  plat::DialogTemplate t{WS_POPUP | WS_CAPTION | WS_SYSMENU,
                         0,
                         0,
                         static_cast<int16_t>(width * 4),
                         static_cast<int16_t>(rows * 8),
                         caption_.c_str(),
                         items_};
  if (!make(t)) return false;
  // Near the pointer, as far as the screen lets it.
  const POINT at = plat::ui_pointer_cell();
  RECT r;
  GetWindowRect(window(), &r);
  MoveWindow(window(), at.x, at.y, r.right - r.left, r.bottom - r.top, TRUE);
  plat::keep_on_screen(window());
  return true;
}

void MacroListBox::init() {
  HWND rows = GetDlgItem(window(), kRows);
  rows_choose_on_click(rows, true);
  rows_set(rows, lines_);
  rows_select(rows, 0);
  focus(kRows);
}

bool MacroListBox::command(int16_t id, uint16_t code) {
  if ((id == kRows && code == ROWSN_CHOOSE) || id == IDOK) {
    play_chosen();
    return true;
  }
  return id == kRows;
}

void MacroListBox::play_chosen() {
  const int at = rows_selection(GetDlgItem(window(), kRows));
  const int16_t m =
      at >= 0 && at < static_cast<int>(macros_.size()) ? macros_[static_cast<size_t>(at)] : -1;
  // The selection is read first, while the window is there, and the box closes before the desk is
  // asked to play.
  close();
  if (m >= 0) desk_.play(m);
}

}  // namespace morix::controller
