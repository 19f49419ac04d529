// The macro control box (function 6061): the state of the session, and Record or Stop, Suspend or
// Resume, Discard, Play and Close. The hotkey opens it during a recording, which it suspends.
#pragma once

#include "controller/boxes/box.h"

namespace morix::controller {

class ControlBox : public Box {
 public:
  explicit ControlBox(Desk &desk, HWND owner = 0) : Box(desk), owner_window_(owner) {}
  bool open() override;
  void refresh() override;

 private:
  void init() override { refresh(); }
  bool command(int16_t id, uint16_t code) override;

  HWND owner_window_;
};

}  // namespace morix::controller
