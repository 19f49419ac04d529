// The entry of the X11 desktop module: what the platform library calls x11.h through.
#include "platform/x11/module.h"

extern "C" __attribute__((visibility("default"))) const plat::x11::ModuleApi *
morixplat_x11_module() {
  namespace m = plat::x11::module;
  static const plat::x11::ModuleApi api{
      m::start,      m::stop,     m::grab_hotkeys,    m::on_keymap_change, m::watch_fd,
      m::unwatch_fd, m::catch_up, m::release_devices, m::take_left_out};
  return &api;
}
