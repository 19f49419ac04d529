// The terminal backend is a module of its own (libmorixplat_term.so, linked with ncurses), which
// the platform library loads when a program first takes over a terminal (platform/module.h). This
// is what the module hands over: its implementation of ui_start_terminal and ui_start_terminal_on.
#pragma once

#include <cstdio>

namespace plat::terminal {

struct ModuleApi {
  bool (*start)();
  bool (*start_on)(const char *term, std::FILE *out, std::FILE *in);
};

constexpr char kModuleFile[] = "libmorixplat_term.so";
constexpr char kModuleEntry[] = "morixplat_term_module";  // extern "C" const ModuleApi *(void)

}  // namespace plat::terminal
