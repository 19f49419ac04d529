// The command lines of the morix commands, read with getopt_long the way Linux tools read theirs:
// --opt=value and --opt value, -o value, long names shortened to any unique prefix, options before
// or after the operands, and "--" ending the options. --help and -h are known to every command.
//
// Reading a command's line names the command for its messages (messages.h). Wrong usage is reported
// on standard error as "morix COMMAND: why", followed by the command's usage line (the first line
// of its help) under the same prefix, and gives exit code 2.
#pragma once

#include <morix/records.h>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "controller/commands.h"

namespace morix::controller {

struct OptionSpec {
  const char *name;          // the long name, without the dashes: "speed"
  bool takes_value = false;  // required: --speed 10, --speed=10
  char letter = 0;           // the short form ('o' for -o), or 0
};

// One option as the command line gave it.
struct GivenOption {
  std::string name;     // its long name, whichever form was written
  std::string value;    // empty for an option without a value
  std::string written;  // as written, for messages: "--speed", "-o"
};

class CommandLine {
 public:
  // Reads args (the words after the command's name) for "morix COMMAND". help is the command's
  // whole help text; its first line is the usage line.
  CommandLine(const char *command, const char *help, const Args &args,
              std::initializer_list<OptionSpec> options);

  // False when nothing is to be done: the help was printed (exit code 0) or wrong usage was
  // reported (exit code 2). exit_code() tells which.
  bool ok() const { return !done_; }
  int exit_code() const { return code_; }

  // The options in the order given, and the operands.
  const std::vector<GivenOption> &options() const { return given_; }
  const Args &operands() const { return operands_; }
  // Whether the option was given at all.
  bool has(const char *name) const;

  // Wrong usage: prints why and the usage line on standard error; returns 2 (also kept as
  // exit_code()).
  int wrong(const std::string &why);
  // The number of operands lies within [low, high]; else reports wrong usage and returns false.
  bool expect_operands(size_t low, size_t high);

  // Checks of an option's value: each reports wrong usage naming the option, what it takes and the
  // value given, and returns false.
  bool number(const GivenOption &o, long low, long high, long *out);
  bool seconds(const GivenOption &o, double low, double high, double *out);
  // A playback speed: the hooks engine's number, 1 to 32767 (50 the recorded pace), into *speed,
  // or a factor of the recorded pace as people write it (2x, 0.5x, 150%), 0.05 to 1000, into
  // *pace; the one not given is left as it is, but a number clears *pace.
  bool speed(const GivenOption &o, int16_t *speed, std::optional<double> *pace);
  // *index: the position of the value among the choices ("resume", "finish", "ask").
  bool choice(const GivenOption &o, std::initializer_list<const char *> choices, size_t *index);
  // Any key notation of key_names.h.
  bool key(const GivenOption &o, KEY *out);

  const std::string &command() const { return command_; }

 private:
  std::string command_;
  std::string usage_;
  std::vector<GivenOption> given_;
  Args operands_;
  bool done_ = false;
  int code_ = 0;
};

// A playback speed as --speed takes it (the engine's number, or a pace: 2x, 0.5x, 150%), into
// *speed or *pace as CommandLine::speed does; false when the text is neither.
bool parse_speed(const std::string &text, int16_t *speed, std::optional<double> *pace);

// The first line of a help text.
std::string usage_line(const char *help);

}  // namespace morix::controller
