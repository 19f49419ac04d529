// The input devices of the server: which slaves belong to the person (keyboards, mice) and which
// are the XTEST devices that injected input comes from.
#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace plat::x11 {

class Devices {
 public:
  // Reads the device list again (at start and whenever the hierarchy changes).
  void load(Display *display);
  bool is_xtest(int deviceid) const;
  // Slave keyboards and pointers attached to a master, other than the XTEST ones.
  const std::vector<int> &person() const { return person_; }
  int xtest_keyboard() const { return xtest_keyboard_; }

 private:
  std::vector<int> person_, xtest_;
  int xtest_keyboard_ = 0;
};

}  // namespace plat::x11
