// What the live session asks of the boxes and windows it shows on its desktop: the Morix window,
// the boxes the hotkeys open, the status letters and its questions. LiveSession holds one through
// use_boxes(); without it, it says everything on its report and asks on the terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace morix::controller {

class Boxes {
 public:
  virtual ~Boxes() = default;
  // ACT_OPEN: opens the box of the function (OPEN_*). False when it is not shown here, and the
  // session does it its own way.
  virtual bool open(int16_t function) = 0;
  // ACT_SHOW_WINDOW and ACT_TOGGLE_STATUS, with the same meaning of false.
  virtual bool show_morix_window() = 0;
  virtual bool toggle_status_letters() = 0;
  // Whether questions are asked in boxes, rather than on the terminal.
  virtual bool asks() const = 0;
  // Asks a yes-or-no question in a box and returns at once; answer is called from the message loop
  // with the answer, or with nothing when the session ends before one.
  virtual void ask(const std::string &question,
                   std::function<void(std::optional<bool>)> answer) = 0;
  // The session's state changed: the windows that show it follow.
  virtual void state_changed() = 0;
};

}  // namespace morix::controller
