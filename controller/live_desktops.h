// morix record, play and run as each desktop carries them out. live.cpp reads the command line into
// these and picks the desktop.
#pragma once

#include <morix/records.h>

#include <functional>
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

int record_on_headless(const RecordCommand &command);
int play_on_headless(const PlayCommand &command);
int run_on_headless(const RunCommand &command);

int record_on_x11(const RecordCommand &command);
int play_on_x11(const PlayCommand &command);
int run_on_x11(const RunCommand &command);

}  // namespace morix::controller
