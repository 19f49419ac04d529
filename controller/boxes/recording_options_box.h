// The recording options (function 6058): mouse moves, click positions relative to the active
// window or to the screen, the application of the macro or universal, and the key the next
// recording suggests. OK applies them to what the session records next and keeps them in the
// profile.
#pragma once

#include "controller/boxes/box.h"

namespace morix::controller {

class RecordingOptionsBox : public Box {
 public:
  explicit RecordingOptionsBox(Desk &desk, HWND owner = 0) : Box(desk), owner_window_(owner) {}
  bool open() override;

 private:
  void init() override;
  bool command(int16_t id, uint16_t code) override;
  void apply();

  HWND owner_window_;
};

}  // namespace morix::controller
