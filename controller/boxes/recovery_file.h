// A recording that could not be defined is kept as a macro text (docs/macro-text.md) in a file of
// its own under $XDG_STATE_HOME/morix (else ~/.local/state/morix), so that `morix import` can
// define it later: nothing the person recorded is lost to a full disk or a session that ended
// first.
#pragma once

#include <string>
#include <vector>

#include "controller/macro_text.h"

namespace morix::controller {

// The folder the recovery files go to.
std::string recovery_folder();

// Writes text to a new file in the folder, made for the user alone (the folder 0700, the file 0600,
// never through a link someone put in its place): its path, or "" with *error saying why.
std::string keep_in_recovery_file(const std::string &text, std::string *error);

// The events of the recording that waits for its definition, read back from the macro file (it
// lies beyond the file's logical end, up to its end event): false, with *error, when they cannot
// be read. Read before a definition is tried: a failed one may have moved the logical end.
bool read_waiting_recording(std::vector<Event> *events, std::string *error);

// Keeps a recording as the macro it was to become: the file's path, or "" with *error.
std::string keep_recording(const Macro &macro, std::string *error);

}  // namespace morix::controller
