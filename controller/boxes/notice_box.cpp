#include "controller/boxes/notice_box.h"

#include <utility>

#include "controller/boxes/desk.h"

namespace morix::controller {

namespace {

constexpr int16_t kText = 100;

const plat::DialogItemTemplate kItems[] = {
    {"static", "", kText, 8, 8, 256, 56, SS_LEFT | SS_NOPREFIX},
    {"button", "OK", IDOK, 116, 72, 40, 8, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kTemplate{
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 16, 32, 272, 88, "Morix", kItems};

}  // namespace

NoticeBox::NoticeBox(Desk &desk, std::string caption, std::string text, HWND owner)
    : Box(desk), caption_(std::move(caption)), text_(std::move(text)), owner_window_(owner) {}

bool NoticeBox::open() {
  plat::DialogTemplate t = kTemplate;
  t.caption = caption_.c_str();
  return make(t, owner_window_);
}

void NoticeBox::init() {
  set_text(kText, text_);
  focus(IDOK);
}

bool NoticeBox::command(int16_t id, uint16_t) {
  if (id != IDOK) return false;
  close();
  return true;
}

}  // namespace morix::controller
