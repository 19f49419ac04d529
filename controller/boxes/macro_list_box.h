// The macro list (function 6028): a popup near the pointer with the macros that work in the
// application that has the focus; Enter or a click plays the chosen one into it, once the focus is
// back there. Escape closes it.
#pragma once

#include <string>
#include <vector>

#include "controller/boxes/box.h"

namespace morix::controller {

class MacroListBox : public Box {
 public:
  explicit MacroListBox(Desk &desk) : Box(desk) {}
  bool open() override;

 private:
  void init() override;
  bool command(int16_t id, uint16_t code) override;
  void play_chosen();

  std::string appl_;
  std::vector<int16_t> macros_;
  std::vector<std::string> lines_;
  std::vector<plat::DialogItemTemplate> items_;
  std::string caption_;
};

}  // namespace morix::controller
