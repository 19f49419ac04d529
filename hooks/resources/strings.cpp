// MORIXWH's own string table: the application names given to modules that are not Windows programs.
#include "hooks/state.h"
#include "platform/resources.h"

namespace wh {

namespace {
const plat::StringResource kStrings[] = {
    {5005, "MSDOS"},
    {6163, "WINOLDAP"},
};
}  // namespace

HINSTANCE module() {
  static const HINSTANCE instance = [] {
    HINSTANCE h = plat::RegisterModule("MORIXWH");
    plat::RegisterStrings(h, kStrings, sizeof kStrings / sizeof kStrings[0]);
    return h;
  }();
  return instance;
}

}  // namespace wh
