// Starting the program a launch event asks for.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace morix::controller {

// Splits a launch command into a program and its arguments (blanks separate them, double quotes
// group).
std::vector<std::string> split_command(const std::string &command);
// Starts the program directly, never through a shell. False when it cannot be started, with the
// system's error number in *error when given (0 for a command of no words).
bool launch_command(const std::string &command, pid_t *pid, int *error = nullptr);

}  // namespace morix::controller
