// morix record, play and run: the hooks engine driven on the headless desktop, with an editor of the
// application NOTEPAD to type into.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "controller/commands.h"

namespace morix::controller {

// morix record FILE [NAME] [--key KEY] [--text TEXT]: types TEXT (else standard input) into the editor
// while recording and defines the recording as macro NAME of NOTEPAD under KEY (default F9).
int cmd_record(const Args &args);
// morix play FILE NAME [--speed N] [--repeat N]: plays the macro into the editor, prints what it got.
int cmd_play(const Args &args);
// morix run FILE: a session with the hotkeys live; standard input is typed into the editor, with
// {Ctrl+Shift+R}, {F9}, {Enter}, {Wait 500} and the like for keys and pauses.
int cmd_run(const Args &args);

// Splits a launch command into a program and its arguments (blanks separate them, double quotes group)
// and starts the program directly, never through a shell. False when it cannot be started.
bool launch_command(const std::string &command, pid_t *pid);
std::vector<std::string> split_command(const std::string &command);

// Queues the keys of a script: text is typed, {Name} presses a key ({Ctrl+Shift+R}, {F9}, {Enter},
// {Esc}, {Tab}, {Space}), {Wait N} lets N milliseconds pass. False on an unknown name.
bool type_script(const std::string &script, std::string *error);

}  // namespace morix::controller
