// The options of the playback and recording boxes, kept in the profile (section "Morix") so that
// the next morix run starts with them; what its command line gives counts over them.
//
// Keys: PlaySpeed (as --speed takes it), PlayRepeat, PlayMoves (0 or 1), PlayEscape (ask, resume,
// finish), RecordMoves, RecordPositions (client or screen), RecordApplication (empty: the one the
// recording starts in), RecordUniversal, RecordKey (a key name, F9).
#pragma once

#include <optional>
#include <string>

#include "controller/live_session.h"

namespace morix::controller {

// Takes into *options what the profile holds; a value that does not read is left out.
void load_saved_options(LiveOptions *options);
// False when the profile cannot be written.
bool save_playback_options(const LiveOptions &options);
bool save_recording_options(const LiveOptions &options);

// The speed as --speed and the box write it: "50", "2x".
std::string speed_text(int16_t speed, const std::optional<double> &pace);

}  // namespace morix::controller
