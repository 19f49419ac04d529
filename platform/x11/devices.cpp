#include "platform/x11/devices.h"

#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cstring>

namespace plat::x11 {

void Devices::load(Display *display) {
  person_.clear();
  xtest_.clear();
  xtest_keyboard_ = 0;
  int count = 0;
  XIDeviceInfo *info = XIQueryDevice(display, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) {
    const XIDeviceInfo &d = info[i];
    if (d.use != XISlaveKeyboard && d.use != XISlavePointer)
      continue;  // a master, or a floating slave
    // The server names its injection devices "Virtual core XTEST keyboard/pointer" (and one per
    // master for further masters).
    if (d.name && std::strstr(d.name, "XTEST")) {
      xtest_.push_back(d.deviceid);
      if (d.use == XISlaveKeyboard && xtest_keyboard_ == 0) xtest_keyboard_ = d.deviceid;
    } else {
      person_.push_back(d.deviceid);
    }
  }
  if (info) XIFreeDeviceInfo(info);
}

bool Devices::is_xtest(int deviceid) const {
  return std::find(xtest_.begin(), xtest_.end(), deviceid) != xtest_.end();
}

}  // namespace plat::x11
