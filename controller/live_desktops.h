// morix record, play and run as each desktop carries them out. live.cpp reads the command line into
// these and picks the desktop.
#pragma once

#include <morix/records.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controller/live_session.h"
#include "controller/macro_choice.h"

namespace morix::controller {

struct RecordCommand {
  LiveOptions live;
  std::string name = "Recorded";
  std::optional<std::string> text;  // headless: what to type (else standard input)
  std::optional<KEY> stop_key;      // X11: a key that ends the recording besides Ctrl+Shift+R
  std::string display;
};

struct PlayCommand {
  LiveOptions live;
  std::string name;                      // as given, for messages
  MacroChoice choice;                    // the macro to play
  std::optional<std::string> clipboard;  // headless: the text on the clipboard at the start
  double delay_seconds = 0;              // X11: time to focus the target window, counted down
  std::string display;
};

struct RunCommand {
  LiveOptions live;
  bool new_file = false;  // the default macro file, made by this run: kept the person's own
  std::optional<std::string> clipboard;  // headless: the text on the clipboard at the start
  std::string display;
  bool window = false;  // --window: the Morix window at the start, and every question in a box
  // Headless: where the typing comes from, piece by piece (false: no more), each typed as it is,
  // without the Enter that comes between two lines of standard input (its default).
  std::function<bool(std::string *line)> next_line;
  // Whether the person watches a terminal; without it, as watches_terminal() finds.
  std::optional<bool> terminal;
};

// A desktop the live commands work on. Each carries out record, play and run in its own way; a new
// desktop is one more class of this kind and one more case of live_desktop().
class LiveDesktop {
 public:
  virtual ~LiveDesktop() = default;
  virtual int record(const RecordCommand &command) = 0;
  virtual int play(const PlayCommand &command) = 0;
  virtual int run(const RunCommand &command) = 0;
};

// The headless desktop (its editor stands in for an application) and the X11 display.
std::unique_ptr<LiveDesktop> headless_live_desktop();
std::unique_ptr<LiveDesktop> x11_live_desktop();

}  // namespace morix::controller
