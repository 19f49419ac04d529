// A box that takes a macro's new key by its being pressed: OK hands it to the function, which
// returns what is wrong with it ("" when nothing is, and the box closes).
#pragma once

#include <morix/records.h>

#include <functional>
#include <string>

#include "controller/boxes/box.h"

namespace morix::controller {

class KeyBox : public Box {
 public:
  using Answer = std::function<std::string(KEY key)>;
  KeyBox(Desk &desk, std::string caption, KEY key, Answer answer, HWND owner);
  bool open() override;

 private:
  void init() override;
  bool command(int16_t id, uint16_t code) override;

  std::string caption_;
  KEY key_;
  Answer answer_;
  HWND owner_window_;
};

}  // namespace morix::controller
