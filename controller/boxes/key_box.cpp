/*
 * Shows a key field and passes the pressed key to the function given by the caller, which decides
 * whether the box may close.
 */
#include "controller/boxes/key_box.h"

#include <utility>

#include "controller/boxes/controls.h"
#include "controller/boxes/desk.h"

namespace morix::controller {

namespace {

constexpr int16_t kKey = 100, kStatus = 101;

const plat::DialogItemTemplate kItems[] = {
    {"static", "&Key:", -1, 8, 8, 40, 8, SS_LEFT},
    {"morixkey", "", kKey, 52, 8, 212, 8, WS_TABSTOP},
    {"static", "", kStatus, 8, 24, 256, 16, SS_LEFT | SS_NOPREFIX},
    {"button", "OK", IDOK, 80, 48, 40, 8, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", "Cancel", IDCANCEL, 144, 48, 40, 8, BS_PUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kTemplate{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 16, 24, 272, 64, "Morix", kItems};

}  // namespace

KeyBox::KeyBox(Desk &desk, std::string caption, KEY key, Answer answer, HWND owner)
    : Box(desk),
      caption_(std::move(caption)),
      key_(key),
      answer_(std::move(answer)),
      owner_window_(owner) {}

bool KeyBox::open() {
  // A copy, since the caption differs from box to box. It points into caption_, a member, so the
  // text outlives this call.
  plat::DialogTemplate t = kTemplate;
  t.caption = caption_.c_str();
  return make(t, owner_window_);
}

void KeyBox::init() {
  key_field_set(GetDlgItem(window(), kKey), key_);
  set_text(kStatus, "Press the key, then Enter.");
  focus(kKey);
}

bool KeyBox::command(int16_t id, uint16_t) {
  if (id != IDOK) return id == kKey;
  // The box does not judge the key itself, not even an empty one. An answer such as "taken" is
  // shown as the status and the box stays open for another key.
  const std::string wrong = answer_(key_field_get(GetDlgItem(window(), kKey)));
  if (wrong.empty())
    close();
  else
    set_text(kStatus, wrong);
  return true;
}

}  // namespace morix::controller
