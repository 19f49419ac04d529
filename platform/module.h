// Parts of the platform that bring libraries of their own (the X11 desktop and its X client
// libraries, the terminal and ncurses) are modules beside the platform library, loaded when a
// program first uses them: a program that needs neither (morix ls) loads neither.
#pragma once

#include <string>

namespace plat {

// The entry function of the module file (a name, looked for in the platform library's own folder),
// loaded once per process; nullptr with *error saying why.
void *module_entry(const char *file, const char *entry, std::string *error);

}  // namespace plat
