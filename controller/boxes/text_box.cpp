/*
 * Asks for a line of text, with an optional check box, and lets the caller's function judge it.
 * open() builds the dialog under the question's caption, init() fills in the rest, and OK passes
 * the field and the check box to answer_. The box closes only when that returns an empty string,
 * so answer_ may run several times for one box.
 */
#include "controller/boxes/text_box.h"

#include <utility>

#include "controller/boxes/desk.h"

namespace morix::controller {

namespace {

constexpr int16_t kLabel = 100, kText = 101, kCheck = 102, kStatus = 103;

const plat::DialogItemTemplate kItems[] = {
    {"static", "", kLabel, 8, 8, 56, 8, SS_LEFT},
    {"edit", "", kText, 68, 8, 196, 8, WS_TABSTOP},
    {"button", "", kCheck, 68, 24, 196, 8, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"static", "", kStatus, 8, 40, 256, 16, SS_LEFT | SS_NOPREFIX},
    {"button", "OK", IDOK, 80, 64, 40, 8, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", "Cancel", IDCANCEL, 144, 64, 40, 8, BS_PUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kTemplate{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 16, 24, 272, 80, "Morix", kItems};

}  // namespace

TextBox::TextBox(Desk &desk, TextQuestion question, Answer answer, HWND owner)
    : Box(desk), question_(std::move(question)), answer_(std::move(answer)), owner_window_(owner) {}

bool TextBox::open() {
  // A copy, as kTemplate is shared by all text boxes. The caption's characters belong to
  // question_, which lives as long as the box.
  plat::DialogTemplate t = kTemplate;
  t.caption = question_.caption.c_str();
  return make(t, owner_window_);
}

void TextBox::init() {
  set_text(kLabel, question_.label);
  SendDlgItemMessage(window(), kText, EM_LIMITTEXT, static_cast<WPARAM>(question_.limit), 0);
  set_text(kText, question_.text);
  if (question_.check.empty()) {
    // The control still exists but stays unchecked, so answer_ gets false here whatever
    // question_.checked says.
    ShowWindow(GetDlgItem(window(), kCheck), SW_HIDE);
  } else {
    set_text(kCheck, question_.check);
    check(kCheck, question_.checked);
  }
  focus(kText);
}

bool TextBox::command(int16_t id, uint16_t) {
  // Notifications from the field and the check box are claimed without doing anything; other ids,
  // Cancel among them, are reported as not handled here.
  if (id != IDOK) return id == kText || id == kCheck;
  // Called while the box is still open, so that a complaint can be shown in the status line and
  // the text corrected.
  const std::string wrong = answer_(text(kText), checked(kCheck));
  if (wrong.empty())
    close();
  else
    set_text(kStatus, wrong);
  return true;
}

}  // namespace morix::controller
