// A box that asks for a text (a macro's new name, an application, a file), with a check box when
// the question has one (Universal): OK hands them to the function, which returns what is wrong
// ("" when nothing is, and the box closes); Cancel closes it.
#pragma once

#include <functional>
#include <string>

#include "controller/boxes/box.h"

namespace morix::controller {

struct TextQuestion {
  std::string caption;
  std::string label;  // before the field, with its mnemonic: "&Name:"
  std::string text;   // what the field holds at first
  int limit = 255;    // the most characters
  std::string check;  // the check box's text; empty: none
  bool checked = false;
};

class TextBox : public Box {
 public:
  using Answer = std::function<std::string(const std::string &text, bool checked)>;
  TextBox(Desk &desk, TextQuestion question, Answer answer, HWND owner);
  bool open() override;

 private:
  void init() override;
  bool command(int16_t id, uint16_t code) override;

  TextQuestion question_;
  Answer answer_;
  HWND owner_window_;
};

}  // namespace morix::controller
