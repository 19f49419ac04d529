// The Morix window's help: the hotkeys, the boxes and the commands, in a list that scrolls.
#pragma once

#include "controller/boxes/box.h"

namespace morix::controller {

class HelpBox : public Box {
 public:
  HelpBox(Desk &desk, HWND owner) : Box(desk), owner_window_(owner) {}
  bool open() override;

 private:
  void init() override;
  bool command(int16_t id, uint16_t code) override;

  HWND owner_window_;
};

}  // namespace morix::controller
