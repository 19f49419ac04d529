// morix autostart on|off: the person's XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/morix.desktop
// (~/.config/autostart/morix.desktop), which starts morix run with the desktop session.
#pragma once

#include <string>
#include <vector>

#include "controller/commands.h"

namespace morix::controller {

int cmd_autostart(const Args &args);

// The value of a desktop entry's Exec key that runs words[0] with the other words as its arguments:
// each word quoted where the desktop entry's rules reserve a character of it, with '%' doubled and
// the value's own escapes; "" when a word holds a control character or is not UTF-8, which no
// entry can carry.
std::string desktop_exec(const std::vector<std::string> &words);

}  // namespace morix::controller
