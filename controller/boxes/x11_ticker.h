// Ticks for the boxes on the X11 desktop while something moves by itself (a recording's count, a
// playback's progress):
// a timer that the desktop's loop watches, armed only while ticks are wanted, so that an idle
// session is never woken.
#pragma once

#include <functional>

namespace morix::controller {

class X11Ticker {
 public:
  explicit X11Ticker(std::function<void()> tick);
  ~X11Ticker();
  X11Ticker(const X11Ticker &) = delete;
  X11Ticker &operator=(const X11Ticker &) = delete;

  // Four ticks a second while on.
  void set(bool on);

 private:
  std::function<void()> tick_;
  int fd_ = -1;
};

}  // namespace morix::controller
