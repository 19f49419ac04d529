/*
 * Binds a dialog window to its Box object. make() hands the object to the dialog procedure, which
 * enters it in g_boxes at WM_INITDIALOG and routes later messages to the object's virtual methods.
 * close() and the destructor take the window out of g_boxes before destroying it, so a window
 * being torn down no longer calls into its box. A closed box has window_ at 0 and lives on until
 * the desk sweeps it.
 */
#include "controller/boxes/box.h"

#include <map>
#include <string>

#include "controller/boxes/desk.h"

namespace morix::controller {

namespace {
std::map<HWND, Box *> g_boxes;  // the open boxes by their windows, for their procedure
}  // namespace

Box::~Box() {
  if (window_ && IsWindow(window_)) {
    // Erased first: the derived part is already gone here, and a message sent during DestroyWindow
    // would end in the pure virtual command().
    g_boxes.erase(window_);
    DestroyWindow(window_);
  }
}

bool Box::make(const plat::DialogTemplate &tmpl, HWND owner) {
  owner_ = owner;
  plat::DialogTemplate shown = tmpl;
  shown.style |= WS_VISIBLE;
  window_ = CreateDialogIndirectParam(desk_.instance(), &shown, owner, proc,
                                      reinterpret_cast<LPARAM>(this));
  if (!window_) return false;
  desk_.box_made(this);
  return true;
}

void Box::close() {
  if (closed_) return;
  // Set before the window goes, so that a nested close() returns at once and box_closed() no
  // longer counts this box as open.
  closed_ = true;
  const HWND w = window_;
  g_boxes.erase(w);
  window_ = 0;
  if (w && IsWindow(w)) DestroyWindow(w);
  desk_.box_closed(this);
}

BOOL Box::proc(HWND dialog, uint16_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    Box *box = reinterpret_cast<Box *>(lParam);
    g_boxes[dialog] = box;
    // init() runs before CreateDialogIndirectParam returns to make(), and the control helpers it
    // calls need window_.
    box->window_ = dialog;
    box->init();
    return FALSE;  // init() puts the focus where the box wants it
  }
  auto it = g_boxes.find(dialog);
  if (it == g_boxes.end()) return FALSE;
  Box *box = it->second;
  switch (message) {
    case WM_COMMAND: {
      const auto id = static_cast<int16_t>(wParam);
      const uint16_t code = HIWORD(static_cast<uint32_t>(lParam));
      // Escape, a Cancel button, the close box and the window manager's close.
      if (id == IDCANCEL) {
        box->cancel();
        return TRUE;
      }
      return box->command(id, code) ? TRUE : FALSE;
    }
    case WM_NCDESTROY:
      g_boxes.erase(dialog);
      return FALSE;
    default:
      return box->message(message, wParam, lParam) ? TRUE : FALSE;
  }
}

void Box::set_text(int16_t id, const std::string &text) {
  SetDlgItemText(window_, id, text.c_str());
}

std::string Box::text(int16_t id) const {
  char buffer[512] = "";
  GetDlgItemText(window_, id, buffer, sizeof buffer);
  return buffer;
}

void Box::check(int16_t id, bool on) {
  CheckDlgButton(window_, id, on ? 1 : 0);
}

bool Box::checked(int16_t id) const {
  return IsDlgButtonChecked(window_, id) != 0;
}

void Box::enable(int16_t id, bool on) {
  EnableWindow(GetDlgItem(window_, id), on ? TRUE : FALSE);
}

void Box::focus(int16_t id) {
  SetFocus(GetDlgItem(window_, id));
}

void Box::focus_text(int16_t id) {
  focus(id);
  SendDlgItemMessage(window_, id, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
}

}  // namespace morix::controller
