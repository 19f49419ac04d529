// A question of the live session (replace, launch, resume after Escape) in a box: Yes or No, No
// being what Enter and Escape give, as the terminal's "[y/N]". The session goes on meanwhile; the
// answer comes back through the function it gave.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "controller/boxes/box.h"

namespace morix::controller {

class QuestionBox : public Box {
 public:
  QuestionBox(Desk &desk, std::string question, std::function<void(std::optional<bool>)> answer,
              HWND owner = 0);
  bool open() override;
  void abandon() override;

 private:
  void init() override;
  bool command(int16_t id, uint16_t code) override;
  void cancel() override { answer(false); }
  void answer(std::optional<bool> yes);

  std::string question_;
  std::function<void(std::optional<bool>)> answer_;
  HWND owner_window_;
};

}  // namespace morix::controller
