// The X11 desktop is a module of its own, libmorixplat_x11.so beside the platform library, and the
// only part of the platform that links the X client libraries. The platform loads it the first time
// a program asks for the desktop (platform/x11/loader.cpp), so a program that never uses a display
// maps no X library. This table, which the module hands out, is all the two share.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/x11.h"

namespace plat::x11 {

// The functions of x11.h as the module implements them.
struct Module {
  size_t size = 0;  // sizeof(Module) as the module was built: a module of another build is refused
  bool (*start)(const std::string &display, std::string *error) = nullptr;
  bool (*start_windows)(const std::string &display, std::string *error) = nullptr;
  void (*stop)() = nullptr;
  std::optional<std::vector<size_t>> (*grab_hotkeys)(const std::vector<Hotkey> &keys) = nullptr;
  void (*pass_keys)(bool on) = nullptr;
  void (*on_keymap_change)(std::function<void()> callback) = nullptr;
  void (*watch_fd)(int fd, std::function<void()> on_ready) = nullptr;
  void (*unwatch_fd)(int fd) = nullptr;
  void (*catch_up)() = nullptr;
  void (*release_devices)() = nullptr;
  LeftOut (*take_left_out)() = nullptr;
  HWND (*wait_for_window_of)(long pid, int timeout_ms) = nullptr;
  bool (*focus_and_wait)(HWND window, int timeout_ms) = nullptr;
  bool (*lost)() = nullptr;
  std::string (*keyboard_layout)() = nullptr;
  void (*set_recorded_layout)(const std::string &symbols) = nullptr;
  PlayReport (*take_play_report)() = nullptr;
};

}  // namespace plat::x11

// The module's one entry point, which the loader looks up by name.
#define MORIXPLAT_X11_ENTRY "morixplat_x11_module"
extern "C" const plat::x11::Module *morixplat_x11_module();
