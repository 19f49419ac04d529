// Error stack helpers shared inside MORIXDB.
#pragma once

#include <cstdint>

namespace db {
// Message text of an error number: strings 7000 and up from the string table, 1..36 the system's
// texts, anything else (or a missing string) message 7048. At most 100 characters and never more
// than size - 1; returns the length, 0 with an empty buffer when not even 7048 has a text.
// REQUIRES: nothing (reads only the resources).
int message_text(int number, char *buffer, int size);
}  // namespace db
