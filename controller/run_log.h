// Where morix run says what happens when nobody would see its standard error: a desktop launcher
// or an autostart entry often gives a program /dev/null there. Its messages then go to a log file,
// $XDG_STATE_HOME/morix/morix.log (~/.local/state/morix/morix.log), mode 0600, each line under the
// time; the log is moved to morix.log.1 once it reaches kLogCap bytes, at the start or while the
// program runs, so that it never holds more than twice that. A standard error that leads somewhere
// stays as it is: a terminal, a file, a pipe or a socket (a session's .xsession-errors, a script's
// redirection), and the journal of a systemd service (INVOCATION_ID, or JOURNAL_STREAM naming the
// standard error).
#pragma once

#include <cstddef>
#include <string>

namespace morix::controller {

constexpr size_t kLogCap = 1024 * 1024;

enum class MessagesGo { Stderr, Journal, Log };
// Where the messages of morix run go, from what standard error is and the environment.
MessagesGo where_messages_go();

// The log file of morix run ("" without a home folder).
std::string run_log_file();

// For morix run, before it starts: sends the messages to the log file when where_messages_go()
// says so and the log can be opened (else they stay where they were). True when they go there.
bool log_messages_of_run();

}  // namespace morix::controller
