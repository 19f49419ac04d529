// Taking over a terminal: the terminal backend, and ncurses with it, are loaded only then.
#include <string>

#include "platform/module.h"
#include "platform/terminal_module.h"
#include "platform/window/ui.h"

namespace plat {
namespace {

const terminal::ModuleApi *terminal_module() {
  static const terminal::ModuleApi *api = [] {
    std::string error;
    using Entry = const terminal::ModuleApi *(*)();
    void *entry = module_entry(terminal::kModuleFile, terminal::kModuleEntry, &error);
    return entry != nullptr ? reinterpret_cast<Entry>(entry)() : nullptr;
  }();
  return api;
}

}  // namespace

bool ui_start_terminal() {
  const terminal::ModuleApi *api = terminal_module();
  return api != nullptr && api->start();
}

bool ui_start_terminal_on(const char *term, std::FILE *out, std::FILE *in) {
  const terminal::ModuleApi *api = terminal_module();
  return api != nullptr && api->start_on(term, out, in);
}

}  // namespace plat
