// morix record, play and run: the hooks engine driven on a desktop, the X11 display or the headless
// desktop with an editor of the application NOTEPAD to type into.
#pragma once

#include "controller/commands.h"

namespace morix::controller {

// morix record FILE [NAME] [--key KEY] [--text TEXT] ...: records the person's input and defines
// it.
int cmd_record(const Args &args);
// morix play FILE NAME [--speed N] [--repeat N] ...: plays the macro.
int cmd_play(const Args &args);
// morix run FILE: a session with the hotkeys live.
int cmd_run(const Args &args);

}  // namespace morix::controller
