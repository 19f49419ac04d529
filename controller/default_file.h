// The person's own macro file, which morix run uses when it is named none (the viewer too):
// $XDG_DATA_HOME/morix/macros.mxm, or ~/.local/share/morix/macros.mxm. morix path prints it.
#pragma once

#include <optional>
#include <string>

#include "controller/commands.h"

namespace morix::controller {

// The default macro file with its folder made (mode 0700, as every missing folder above it), for a
// command about to begin it; nothing after saying why on standard error (no home folder is known,
// the folder cannot be made).
std::optional<std::string> prepared_default_file();

// After the default file was begun: a file the command has just made is the person's alone (mode
// 0600), since what was recorded may be anything they typed.
void keep_private(const std::string &file, bool existed_before);

// morix path: prints the default macro file.
int cmd_path(const Args &args);

}  // namespace morix::controller
