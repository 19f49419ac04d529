// The status letters: a small window in the top right corner of the screen, above the others,
// that takes neither the focus nor clicks, showing R while the session records, S while the
// recording is suspended, P while it plays, and nothing when it is idle.
#pragma once

#include "platform/types.h"

namespace morix::controller {

class LiveSession;

class StatusLetters {
 public:
  StatusLetters(LiveSession &session, HINSTANCE instance);
  ~StatusLetters();
  StatusLetters(const StatusLetters &) = delete;
  StatusLetters &operator=(const StatusLetters &) = delete;

  void set_on(bool on);
  bool on() const { return on_; }
  // Shows the session's state now.
  void update();
  // The letter for the state, ' ' when idle.
  static char letter_of(const LiveSession &session);

 private:
  static LRESULT proc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam);
  LiveSession &session_;
  HINSTANCE instance_;
  HWND window_ = 0;
  bool on_ = false;
  char shown_ = ' ';
};

}  // namespace morix::controller
