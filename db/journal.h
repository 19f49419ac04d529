// The rollback journal of a change of the macro file: FILE-journal beside the file.
//
// Why a rollback journal: the file format has no room for a second copy of the index or a commit
// record, and every reader (older programs among them) reads the file in place. A rollback journal
// keeps the format byte for byte: before a byte the file held when the change began is overwritten,
// its original value is in the journal and synced. A crash at any point then leaves either an
// untouched file (no journal, or one whose header or record was never completed: the file was not
// yet written there) or a journal that puts every changed byte back and cuts the file to its old
// length. Bytes beyond the old length need no journal: cutting the file removes them.
//
// Layout, little-endian: a header ("MXJOURN1", a random nonce, flags, the original length, a
// checksum of the header), then records (offset, length, checksum of nonce, place and bytes, the
// bytes). A record is valid only when its checksum holds, so a torn last record is ignored.
//
// REQUIRES for every function: the instance lock is held, inside a change (db/change.h).
#pragma once

#include <cstdint>
#include <string>

namespace db::journal {

std::string path_of(const char *file);

// Starts the journal of a change of file, which holds original_length bytes; -1 when the change
// creates the file: then the journal is written at once, before the file exists.
bool start(const char *file, int64_t original_length);

// Before bytes [offset, offset + count) are written: saves the original bytes of the part below the
// original length that is not saved yet, and syncs the journal. False, with the system's error on
// the error stack, when they cannot be saved: then those bytes must not be written.
bool protect(int32_t offset, int32_t count);
// The same for several ranges, with one write and one sync of the journal.
struct Span {
  int32_t offset, count;
};
bool protect(const Span *spans, size_t n);

// A change that creates the file has made it: rolling back removes it (and only then).
void file_made();

// True when the journal has a file on disk.
bool active();

// The change is complete: syncs the file, then removes the journal. False when the change cannot be
// made durable; the journal then still puts the file back.
bool commit();

// The change failed: puts the saved bytes back, cuts the file to its original length (removes a
// file the change created), syncs, and removes the journal. False when the file could not be put
// back: the journal stays, for the next program to put it back.
bool roll_back();

// A journal left by a change that never ended. None: there is none, or it never became valid (the
// file was not touched); it is removed. RolledBack: the file is as before that change.
enum class Recovery { None, RolledBack, Failed };
Recovery recover(const char *file);

}  // namespace db::journal
