// The command lines of morix record, play and run: the options the three share, read into what the
// desktops carry out.
#pragma once

#include <morix/records.h>

#include <optional>
#include <string>
#include <vector>

#include "controller/live_session.h"
#include "controller/options.h"

namespace morix::controller {

enum class Desktop { Headless, X11 };

// A live command's command line as read.
struct LiveArgs {
  std::vector<std::string> positional;
  Desktop desktop = Desktop::Headless;
  std::string display;
  LiveOptions live;
  std::optional<std::string> text;
  std::optional<std::string> clipboard;  // headless: the text on the clipboard at the start
  std::optional<KEY> stop_key;
  double delay = 0;
  // The headless desktop was taken for want of a display, not asked for: the command says so.
  bool no_display = false;
};

// Reads the command line into *args; false when nothing is to run (help printed, or wrong usage
// reported: line.exit_code() tells).
bool read_live_args(CommandLine &line, LiveArgs *args);

// The options every live command has.
inline constexpr OptionSpec kDesktopOption{"desktop", true}, kDisplayOption{"display", true},
    kVerboseOption{"verbose", false, 'v'}, kQuietOption{"quiet", false, 'q'};
// A command's help with the options every live command has.
std::string live_help(const std::string &help);
// The help of --launch, for the commands that play.
extern const char kLaunchHelp[];

}  // namespace morix::controller
