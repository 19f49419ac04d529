// What morix says on standard error. Every line a command writes there begins with one prefix,
// "morix COMMAND: " ("morix: " before a command is known), so that a script or a person can tell
// whose line it is however the lines of several programs mix. Progress (what a live command is
// doing) is said through progress(), which -q silences and -v makes more talkative.
#pragma once

#include <cstdio>
#include <string>

namespace morix::controller {

// The command whose lines follow; "" for morix itself. CommandLine sets it for every command.
void set_command(const std::string &command);
// "morix COMMAND: ", or "morix: ".
std::string message_prefix();

// Standard error with the prefix at the start of every line. Unbuffered, so that its lines keep
// their order with anything else written to standard error.
std::FILE *messages();
// printf to messages().
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));

// For a log file: every line also begins with the local time, and after_write is called after each
// write (to keep the log small).
void set_log_lines(bool stamped, void (*after_write)());

enum class Verbosity { Quiet, Normal, Verbose };
void set_verbosity(Verbosity verbosity);
Verbosity verbosity();
// Where progress goes: messages(), or a stream that drops everything when quiet.
std::FILE *progress();
// printf to progress() when verbose, else nothing.
void detail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The readable cause of a report that MERR_TEXT wrote (its lines newest first): the text of the
// oldest line, the most specific one, without its number and detail ("Invalid macro file header"
// from "7033 Invalid macro file header"). "" for an empty report.
std::string report_cause(const std::string &report);

}  // namespace morix::controller
