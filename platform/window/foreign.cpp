// The windows of other programs, while a real display has installed them.
#include "platform/window/foreign.h"

#include "platform/window/internal.h"

namespace plat::win {

namespace {
ForeignWindows *g_foreign = nullptr;
}  // namespace

ForeignWindows *foreign_windows() {
  return g_foreign;
}

ForeignWindows *foreign_of(HWND hwnd) {
  return g_foreign && is_foreign_window(hwnd) ? g_foreign : nullptr;
}

}  // namespace plat::win

namespace plat {
void set_foreign_windows(ForeignWindows *windows) {
  win::g_foreign = windows;
}
}  // namespace plat
