// The system's measures, the module file name and the beep.
#include <algorithm>
#include <cstring>

#include "platform/os.h"
#include "platform/resources.h"
#include "platform/window/internal.h"

using namespace plat::win;

namespace {

// The path of this program's executable; empty when the system does not tell.
std::string own_executable_path() {
  char path[4096];
  ssize_t n = plat::os().readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0) return std::string();
  return std::string(path, static_cast<size_t>(n));
}

}  // namespace

int16_t GetSystemMetrics(int16_t index) {
  ensure_started();
  State &s = state();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return static_cast<int16_t>(s.cols);
    case SM_CYSCREEN:
      return static_cast<int16_t>(s.rows);
    case SM_CYFULLSCREEN:
      return static_cast<int16_t>(s.rows - 1);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYCAPTION:
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYMENU:
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
    case SM_CYICON:
      return 1;
    case SM_CXICON:
      return 3;
    case SM_MOUSEPRESENT:
      return 1;
    case SM_CXMIN:
      return 10;
    case SM_CYMIN:
      return 3;
    default:
      return 0;
  }
}

int16_t GetModuleFileName(HINSTANCE instance, char *buffer, int16_t limit) {
  if (!buffer || limit <= 0) return 0;
  std::string name;
  const char *module = instance ? plat::ModuleName(instance) : nullptr;
  if (module && *module) {
    // Modules are named like programs of the original system, NAME.EXE; a module named by the path
    // of a program on this system keeps its path.
    name = module;
    if (name.find('.') == std::string::npos && name.find('/') == std::string::npos) name += ".EXE";
  } else {
    name = own_executable_path();
    if (name.empty()) return 0;
  }
  size_t n = std::min<size_t>(name.size(), static_cast<size_t>(limit - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return static_cast<int16_t>(n);
}

void MessageBeep(uint16_t) {}
