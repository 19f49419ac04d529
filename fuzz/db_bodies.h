// For fuzz targets: reads every macro body of the begun data base through the event stream.
#pragma once

namespace fuzz {

// Reads each MACRO entry's body to its end or first failure, branches into the next macro and
// back, and starts the level over. REQUIRES: DB_BEGIN has succeeded; the lock is not held.
void read_macro_bodies();

}  // namespace fuzz
