// morix play while a morix run is resident on the same shared instance: the playback is handed to
// the resident controller through the instance's door (platform/instance_door.h), which plays it
// through its own engine's request queue into the application that has the focus, and tells the
// asker how it ended. A window manager's key binding or a script can start a macro that way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controller/live_desktops.h"
#include "controller/options.h"

namespace morix::controller {

// What morix play asks of the resident controller: the macro and how to play it.
struct PlayRequest {
  uint64_t device = 0, inode = 0;  // the macro file, as the asker found the resident's
  int16_t mdex = 0;
  std::string name;  // the macro's name when it was asked for: it must still be that macro
  int16_t speed = 50;
  std::optional<double> pace;
  int16_t repeat = 1;
  bool moves = false;
};

// The resident's replies: Playing while it plays, then one of the others, the last one.
struct PlayReply {
  enum Kind : uint8_t { Playing = 1, Played, Failed, Refused } kind = Refused;
  std::string text;  // why, for Failed and Refused
};

// The bytes that cross the door, and back; decoding refuses bytes of another kind or version.
std::string encode(const PlayRequest &request);
bool decode(const std::string &bytes, PlayRequest *request);
std::string encode(const PlayReply &reply);
bool decode(const std::string &bytes, PlayReply *reply);

// When a resident morix run keeps the instance's door open: hands the command's playback to it,
// waits for its end and says how it went; the exit code. Nothing when there is no resident run
// (the command plays itself, or is refused by the controller that holds the instance). line is
// the command line read, for the options that are the resident's own.
std::optional<int> play_through_resident(const PlayCommand &command, const CommandLine &line);

}  // namespace morix::controller
