// The playback options (function 6055): speed (as --speed takes it), repeat, mouse moves, and what
// Escape does. OK applies them to what the session plays next and keeps them in the profile.
#pragma once

#include "controller/boxes/box.h"

namespace morix::controller {

class PlaybackOptionsBox : public Box {
 public:
  explicit PlaybackOptionsBox(Desk &desk, HWND owner = 0) : Box(desk), owner_window_(owner) {}
  bool open() override;

 private:
  void init() override;
  bool command(int16_t id, uint16_t code) override;
  void apply();

  HWND owner_window_;
};

}  // namespace morix::controller
