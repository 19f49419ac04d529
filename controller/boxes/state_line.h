// The live session's state in a line, as the Morix window and the control box show it.
#pragma once

#include <string>

#include "controller/live_session.h"

namespace morix::controller {

// "Idle", "Recording \"Macro 2\": 12 events", "Recording \"Macro 2\" is suspended: 12 events",
// "Recording ended: name it and give it a key", "Playing \"Greet\": 40%", "Playing \"Greet\" is
// interrupted". The recording's name is the one it is to get; expected_ms how long the playback
// takes (0: unknown or no waiting).
std::string state_line(const LiveSession &session, const std::string &recording_name,
                       uint32_t expected_ms = 0);

// How long the playback that starts takes: the macro's recorded length scaled as the options
// play it, repeats included; 0 when it does not wait.
uint32_t expected_playing_ms(double recorded_seconds, const LiveOptions &options);

}  // namespace morix::controller
