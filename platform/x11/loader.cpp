// The X11 desktop as the platform library offers it: the functions of x11.h, carried out by the
// X11 module, which is loaded on the first call that needs the display. Without the module (a
// platform built without the X client libraries, or a module that will not load) there is no
// desktop to start, and the calls that need none do nothing.
#include <string>

#include "platform/module.h"
#include "platform/x11/module.h"

namespace plat::x11 {
namespace {

// The module's functions once it is loaded; nullptr before, or when it cannot be, with the reason.
const ModuleApi *g_api = nullptr;

const ModuleApi *load(std::string *error) {
  if (g_api != nullptr) return g_api;
#ifdef MORIX_X11_MODULE
  using Entry = const ModuleApi *(*)();
  if (void *entry = module_entry(kModuleFile, kModuleEntry, error))
    g_api = reinterpret_cast<Entry>(entry)();
#else
  *error = "this build of Morix has no X11 desktop (it was built without the X client libraries)";
#endif
  return g_api;
}

}  // namespace

bool available() {
#ifdef MORIX_X11_MODULE
  return true;
#else
  return false;
#endif
}

bool start(const std::string &display, std::string *error) {
  const ModuleApi *api = load(error);
  return api != nullptr && api->start(display, error);
}

// The rest act on a started desktop: without one (so without the module loaded) there is nothing
// to stop, grab or watch.
void stop() {
  if (g_api) g_api->stop();
}

std::vector<size_t> grab_hotkeys(const std::vector<Hotkey> &keys) {
  if (g_api) return g_api->grab_hotkeys(keys);
  std::vector<size_t> all(keys.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

void on_keymap_change(std::function<void()> callback) {
  if (g_api) g_api->on_keymap_change(std::move(callback));
}

void watch_fd(int fd, std::function<void()> on_ready) {
  if (g_api) g_api->watch_fd(fd, std::move(on_ready));
}

void unwatch_fd(int fd) {
  if (g_api) g_api->unwatch_fd(fd);
}

void catch_up() {
  if (g_api) g_api->catch_up();
}

void release_devices() {
  if (g_api) g_api->release_devices();
}

LeftOut take_left_out() {
  return g_api ? g_api->take_left_out() : LeftOut{};
}

}  // namespace plat::x11
