// Event streams: what the macro definitions need of the recording on stack level 0.
// REQUIRES for every function: the instance lock is held (db::Access).
#pragma once

#include <cstdint>

#include "db/state.h"

namespace db {

// This process's finished recording (stopped, not yet defined, not overwritten by a reading of its
// own); nullptr otherwise.
MacroLevel *finished_recording();

// The recording has become a macro: it cannot be defined a second time.
void recording_defined();

// DB_END: a recording of this process that never became a macro is dropped, and the bytes it wrote
// beyond the file's end are cut off again.
void drop_unused_recording();

}  // namespace db
