// morix export, import and copy: a macro taken out of a file as text or into another file.
#pragma once

#include "controller/commands.h"

namespace morix::controller {

// Each returns the process exit code: 0 done, 1 failed, 2 wrong usage.
int cmd_export(const Args &args);
int cmd_import(const Args &args);
int cmd_copy(const Args &args);

}  // namespace morix::controller
