// What the person should know, in a box with OK: that the hotkeys are off, why a command failed,
// where a recording was kept.
#pragma once

#include <string>

#include "controller/boxes/box.h"

namespace morix::controller {

class NoticeBox : public Box {
 public:
  NoticeBox(Desk &desk, std::string caption, std::string text, HWND owner = 0);
  bool open() override;

 private:
  void init() override;
  bool command(int16_t id, uint16_t code) override;

  std::string caption_, text_;
  HWND owner_window_;
};

}  // namespace morix::controller
