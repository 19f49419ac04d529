// The platform as built without the X client libraries: there is no X11 desktop to start.
#include "platform/x11/x11.h"

namespace plat::x11 {

bool available() {
  return false;
}

bool start(const std::string &, std::string *error) {
  *error = "this build of Morix has no X11 desktop (it was built without the X client libraries)";
  return false;
}

bool start_windows(const std::string &display, std::string *error) {
  return start(display, error);
}

void stop() {}

std::optional<std::vector<size_t>> grab_hotkeys(const std::vector<Hotkey> &keys) {
  std::vector<size_t> all(keys.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return all;
}
void pass_keys(bool) {}

void on_keymap_change(std::function<void()>) {}
void watch_fd(int, std::function<void()>) {}
void unwatch_fd(int) {}
void catch_up() {}
void release_devices() {}
LeftOut take_left_out() {
  return LeftOut{};
}
bool lost() {
  return false;
}
HWND wait_for_window_of(long, int) {
  return 0;
}
bool focus_and_wait(HWND, int) {
  return false;
}

std::string keyboard_layout() {
  return "";
}
void set_recorded_layout(const std::string &) {}
PlayReport take_play_report() {
  return PlayReport{};
}

}  // namespace plat::x11
