// The macro file on disk: acceptance checks, reading through the read cache, writing.
// REQUIRES for every function: the instance lock is held (db::Access).
#pragma once

#include <morix/mfile.h>

#include <cstdint>

#include "db/state.h"

namespace db {

// Writes count bytes at offset (open, seek, write, close); drops overlapping cache slots once the
// seek has succeeded, also when the write stops short. Returns count, the bytes written when short,
// or -1.
int32_t file_write(const void *buffer, int32_t offset, int32_t count);

// The system's reason for a failed read (fallback when it gave none), with 7111.
void report_read_failure(int fallback);

// Brings count bytes at offset into the cache when they can be read, without a report.
void prefetch(int32_t offset, int32_t count);

// Reads through the cache; the same as DB_READ_MFILE without taking the lock again.
int32_t file_read(void *buffer, int32_t offset, int32_t count);

// The path the file is opened by: the name given, or the full path resolved when it was created.
const char *file_path();

// Empties all six cache slots.
void cache_clear();

// This process's descriptor of the instance's file, open for reading from the load of DB_BEGIN to
// DB_END: reads that miss the cache are preads on it, with no path to resolve. Each program of a
// shared instance opens its own on its first read; HFILE_ERROR while nothing is begun (every read
// then opens the file).
HFILE held_reader();
void hold_reader(HFILE file);  // the descriptor a load has opened (owned from here on)
void drop_reader();            // closes it; the instance's programs open theirs again

// While a new file is made under its temporary name, its writes and reads go to that descriptor
// instead (HFILE_ERROR: back to the file).
void set_creation_target(HFILE file);

// False, with the reason on the error stack, when the path names something other than a regular
// file or nothing (a directory, FIFO, device, socket, or a loop of symbolic links). *kind, when
// given, receives what it names.
bool usable_kind(plat::FileKind *kind = nullptr);

// DB_OPEN_MFILE without taking the lock: a descriptor, or -1.
int open_mfile(bool create, bool read_only);

// DB_ACCESS without taking the lock: 0 when the file satisfies the mode, else -1.
int16_t file_access(int16_t mode);

// Reads and checks the three headers of an existing file and loads both blocks (DB_BEGIN step 3.1
// to 3.3). False when the file is refused; the reason is on the error stack.
bool load_file();

}  // namespace db
