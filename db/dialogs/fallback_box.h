// The box shown when the error dialog or a question cannot be: no memory for its text, or no
// dialog at all.
#pragma once

namespace db {
// Lets go of the instance lock while it waits. REQUIRES: the lock.
void fallback_box();
}  // namespace db
