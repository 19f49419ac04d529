// The platform's side of the X11 desktop: each function of x11.h goes to the module
// (platform/x11/module.h), which is loaded from beside the platform library the first time a
// program asks whether there is a desktop or starts it. Until then, and when the module cannot be
// loaded, they act as a build without the desktop.
#include <dlfcn.h>
#include <limits.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "platform/os.h"
#include "platform/x11/module.h"

#ifndef MORIXPLAT_X11_MODULE_FILE
#error "MORIXPLAT_X11_MODULE_FILE names the module's file (platform/x11/sources.cmake)"
#endif

namespace plat::x11 {
namespace {

std::mutex g_load_mutex;
std::atomic<const Module *> g_module{nullptr};

// The module's path: in the folder this library was loaded from, in the build tree as when
// installed (without the "bin/../" of the RUNPATH that found it, for the messages).
std::string module_path() {
  Dl_info info{};
  std::string folder;
  if (dladdr(reinterpret_cast<void *>(&module_path), &info) != 0 && info.dli_fname != nullptr) {
    char resolved[PATH_MAX];
    folder = os().realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    folder.erase(folder.rfind('/') + 1);  // npos + 1: no folder, the loader's search
  }
  return folder + MORIXPLAT_X11_MODULE_FILE;
}

// The module, loaded on the first call that succeeds; nullptr with *error (if given) saying why
// not. A failure is not kept: a later call tries again.
const Module *load(std::string *error) {
  if (const Module *module = g_module.load(std::memory_order_acquire)) return module;
  std::lock_guard<std::mutex> lock(g_load_mutex);
  if (const Module *module = g_module.load(std::memory_order_relaxed)) return module;

  const std::string path = module_path();
  std::string why;
  const Module *module = nullptr;
  if (void *handle = os().dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    const auto entry =
        reinterpret_cast<const Module *(*)()>(os().dlsym(handle, MORIXPLAT_X11_ENTRY));
    module = entry ? entry() : nullptr;
    if (module == nullptr || module->size != sizeof(Module)) {
      module = nullptr;
      why = path + " is not the X11 desktop of this build";
    }
  } else {
    const char *reason = os().dlerror();
    why = reason ? reason : path + ": cannot be loaded";
  }
  if (module == nullptr) {
    if (error) *error = "cannot load the X11 desktop: " + why;
    return nullptr;
  }
  g_module.store(module, std::memory_order_release);
  return module;
}

// The module if it is loaded already; the calls that follow start() never load it.
const Module *loaded() {
  return g_module.load(std::memory_order_acquire);
}

}  // namespace

bool available() {
  return load(nullptr) != nullptr;
}

bool start(const std::string &display, std::string *error) {
  const Module *module = load(error);
  return module != nullptr && module->start(display, error);
}

bool start_windows(const std::string &display, std::string *error) {
  const Module *module = load(error);
  return module != nullptr && module->start_windows(display, error);
}

void stop() {
  if (const Module *module = loaded()) module->stop();
}

std::optional<std::vector<size_t>> grab_hotkeys(const std::vector<Hotkey> &keys) {
  if (const Module *module = loaded()) return module->grab_hotkeys(keys);
  std::vector<size_t> all(keys.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}

void pass_keys(bool on) {
  if (const Module *module = loaded()) module->pass_keys(on);
}

void on_keymap_change(std::function<void()> callback) {
  if (const Module *module = loaded()) module->on_keymap_change(std::move(callback));
}

void watch_fd(int fd, std::function<void()> on_ready) {
  if (const Module *module = loaded()) module->watch_fd(fd, std::move(on_ready));
}

void unwatch_fd(int fd) {
  if (const Module *module = loaded()) module->unwatch_fd(fd);
}

void catch_up() {
  if (const Module *module = loaded()) module->catch_up();
}

void release_devices() {
  if (const Module *module = loaded()) module->release_devices();
}

LeftOut take_left_out() {
  const Module *module = loaded();
  return module ? module->take_left_out() : LeftOut{};
}

HWND wait_for_window_of(long pid, int timeout_ms) {
  const Module *module = loaded();
  return module ? module->wait_for_window_of(pid, timeout_ms) : 0;
}

bool focus_and_wait(HWND window, int timeout_ms) {
  const Module *module = loaded();
  return module && module->focus_and_wait(window, timeout_ms);
}

bool lost() {
  const Module *module = loaded();
  return module && module->lost();
}

std::string keyboard_layout() {
  const Module *module = loaded();
  return module ? module->keyboard_layout() : std::string();
}

void set_recorded_layout(const std::string &symbols) {
  if (const Module *module = loaded()) module->set_recorded_layout(symbols);
}

PlayReport take_play_report() {
  const Module *module = loaded();
  return module ? module->take_play_report() : PlayReport{};
}

}  // namespace plat::x11
