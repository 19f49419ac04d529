// The in-memory key table: one record per bound key, hashed into 128 chains.
// REQUIRES for every function: the instance lock is held (db::Access).
#pragma once

#include <morix/records.h>

#include <cstdint>

namespace db {

bool load_key_table();           // for an existing file, at DB_BEGIN
bool install_default_hotkeys();  // for a new file, at DB_BEGIN
bool add_key_record(KEY key, int16_t mdex, bool universal, const char *appl);
void remove_key_records(int16_t mdex);
void discard_key_table();  // at DB_END

// True for the twelve hotkey function codes.
bool valid_function(int16_t code);

}  // namespace db
