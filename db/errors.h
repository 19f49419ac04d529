// The error stack inside MORIXDB: db/errors.cpp keeps it, the dialogs of db/dialogs/ show it.
#pragma once

#include <cstdint>

#include "db/state.h"

namespace db {
// Message text of an error number: strings 7000 and up from the string table, 1..36 the system's
// texts, anything else (or a missing string) message 7048. At most 100 characters and never more
// than size - 1; returns the length, 0 with an empty buffer when not even 7048 has a text.
// REQUIRES: nothing (reads only the resources).
int message_text(int number, char *buffer, int size);

// The detail of an entry, or nullptr; unlock the region after use. REQUIRES: the lock.
const char *lock_detail(ErrorEntry &e);

// Empties the stack as after a shown report. REQUIRES: the lock.
void clear_stack(ErrorStack &s);
// Takes every entry of that number out of the pending report, the others keeping their order (for
// a context that turned out not to hold). REQUIRES: the lock.
void drop_number(ErrorStack &s, int16_t number);

// A flag shared by all programs (the open error dialog, the running assertion report) with the
// process that set it. It stays held only while that process lives: one that died with its dialog
// or box open must not keep every later one away. REQUIRES: the lock.
bool flag_held(int16_t &flag, int32_t &pid);
void take_flag(int16_t &flag, int32_t &pid);
void drop_flag(int16_t &flag, int32_t &pid);

// Appends text at *used, keeping room for the terminating zero of a buffer of size bytes.
void append_text(char *buffer, int size, int *used, const char *text);
}  // namespace db
