// The macro file on disk: acceptance checks, reading through the read cache, writing.
// REQUIRES for every function: the instance lock is held (db::Access).
#pragma once

#include <morix/mfile.h>

#include <cstdint>

#include "db/state.h"

namespace db {

// Writes count bytes at offset (open, seek, write, close); drops overlapping cache slots after a
// complete write. Returns count, the bytes written when short, or -1.
int32_t file_write(const void *buffer, int32_t offset, int32_t count);

// Reads through the cache; the same as DB_READ_MFILE without taking the lock again.
int32_t file_read(void *buffer, int32_t offset, int32_t count);

// Empties all six cache slots.
void cache_clear();

}  // namespace db
