// The X11 desktop is a module of its own (libmorixplat_x11.so, linked with the X client libraries),
// which the platform library loads when a program first asks for the desktop (platform/module.h).
// This is what the module hands over: its implementation of each function of x11.h.
#pragma once

#include "platform/x11/x11.h"

namespace plat::x11 {

struct ModuleApi {
  bool (*start)(const std::string &display, std::string *error);
  void (*stop)();
  std::vector<size_t> (*grab_hotkeys)(const std::vector<Hotkey> &keys);
  void (*on_keymap_change)(std::function<void()> callback);
  void (*watch_fd)(int fd, std::function<void()> on_ready);
  void (*unwatch_fd)(int fd);
  void (*catch_up)();
  void (*release_devices)();
  LeftOut (*take_left_out)();
};

constexpr char kModuleFile[] = "libmorixplat_x11.so";
constexpr char kModuleEntry[] = "morixplat_x11_module";  // extern "C" const ModuleApi *(void)

// The module's own implementations, which its entry hands over.
namespace module {
bool start(const std::string &display, std::string *error);
void stop();
std::vector<size_t> grab_hotkeys(const std::vector<Hotkey> &keys);
void on_keymap_change(std::function<void()> callback);
void watch_fd(int fd, std::function<void()> on_ready);
void unwatch_fd(int fd);
void catch_up();
void release_devices();
LeftOut take_left_out();
}  // namespace module

}  // namespace plat::x11
