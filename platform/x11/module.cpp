// The entry point of the X11 desktop's module. The module is linked with -Bsymbolic-functions, so
// these are its own functions, not the platform library's forwarders of the same names.
#include "platform/x11/module.h"

extern "C" __attribute__((visibility("default"))) const plat::x11::Module *morixplat_x11_module() {
  static const plat::x11::Module module{sizeof(plat::x11::Module),
                                        plat::x11::start,
                                        plat::x11::start_windows,
                                        plat::x11::stop,
                                        plat::x11::grab_hotkeys,
                                        plat::x11::pass_keys,
                                        plat::x11::on_keymap_change,
                                        plat::x11::watch_fd,
                                        plat::x11::unwatch_fd,
                                        plat::x11::catch_up,
                                        plat::x11::release_devices,
                                        plat::x11::take_left_out,
                                        plat::x11::wait_for_window_of,
                                        plat::x11::focus_and_wait,
                                        plat::x11::lost,
                                        plat::x11::keyboard_layout,
                                        plat::x11::set_recorded_layout,
                                        plat::x11::take_play_report};
  return &module;
}
