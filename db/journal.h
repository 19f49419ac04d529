// The rollback journal of a change of the macro file: FILE-journal beside the file.
//
// Why a rollback journal: the file format has no room for a second copy of the index or a commit
// record, and every reader (older programs among them) reads the file in place. A rollback journal
// keeps the format byte for byte: before a byte the file held when the change began is overwritten,
// its original value is in the journal and synced. A crash at any point then leaves either an
// untouched file (no journal, or one whose header or record was never completed: the file was not
// yet written there) or a journal that puts every changed byte back and cuts the file to its old
// length. Bytes beyond the old length need no journal: cutting the file removes them. The commit is
// the journal's header made invalid and synced, before the journal is removed: a journal that a
// power loss brings back is then no journal (its creation is synced with its folder, so that a
// power loss cannot take it away while the file keeps the changed bytes).
//
// A journal belongs to one file: its header names the file's device and inode, its length, and
// the header area (the first 128 bytes) as it was when the change began; every value the change
// writes into the header area is journalled before it is written. A journal is applied only to the
// file it names and only when that file's header area holds, byte for byte, values the change can
// have left there. Anything else at the journal's name is input from somebody else: it is applied
// only when it is a regular file (never through a symbolic link), owned by the file's owner (or by
// this user, or the superuser) and writable by nobody else.
//
// Layout, little-endian: a header ("MXJOURN2", a random nonce, flags, device, inode, the original
// length, the length of the header area kept and its 128 bytes, a checksum of the header), then
// records (kind, offset, length, checksum of nonce, kind, place and bytes, the bytes). A record is
// valid only when its checksum holds, so a torn last record is ignored. Kinds: the original bytes
// of a range, the bytes about to be written into the header area, a part of the header area that
// may hold anything.
//
// REQUIRES for every function: the instance lock is held; the change's functions run inside a
// change (db/change.h) with the file's writer and commit locks held.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace db::journal {

std::string path_of(const char *file);

// Starts the journal of a change of file, which holds original_length bytes and is open for
// reading and writing as file_fd (kept by the caller until the change ends). The journal itself is
// made by the first protect that saves anything: a change that writes nothing makes none.
void start(const char *file, HFILE file_fd, int64_t original_length);

// Before bytes [offset, offset + count) are written (after: the bytes to be written, or null):
// saves the original bytes of the part below the original length that is not saved yet, and the
// values written into the header area, and syncs the journal. False, with the reason on the error
// stack, when they cannot be saved: then those bytes must not be written.
struct Span {
  int32_t offset, count;
  const uint8_t *after = nullptr;
};
bool protect(const Span *spans, size_t n);

// True when the journal has a file on disk.
bool active();

// The change is complete. When it wrote (wrote) or journalled anything: syncs the file, makes the
// journal's header invalid and syncs it, and removes the journal. False when the change cannot be
// made durable; the journal then still puts the file back.
bool commit(bool wrote);

// The change failed: puts the saved bytes back, cuts the file to its original length when it is
// longer, syncs, and removes the journal. False when the file could not be put back: the journal
// stays, for the next program to put it back (7864 pushed).
bool roll_back(bool wrote);

// Lets go of the change's journal without touching the disk (the change never began).
void forget();

// Something (of any kind) is at the journal's name of file.
bool present(const char *file);

// What was at the journal's name of a change that never ended, found under the file's locks.
enum class Recovery {
  None,        // nothing there (any more)
  RolledBack,  // the file is as before that change, the journal gone
  Discarded,   // it was read whole and is no journal (its change never touched the file): removed
  SetAside,    // it names another file: renamed beside it (a warning with both names pending)
  Ignored,     // it is not to be trusted, or could not be moved away: left where it is, the file
               // read as it is (a warning pending)
  Failed,      // it could not be read, or it is this file's and cannot be applied (the reason on
               // the error stack): the file must not be read
};
// Examines the journal and applies it when it is the file's. file_fd: the file open for reading and
// writing, with the writer and commit locks held; HFILE_ERROR for a program that cannot write the
// file (the system's reason: cannot_write), which then only finds out what the journal is (and
// fails with 7864 and that reason when it is the file's).
Recovery recover(const char *file, HFILE file_fd, int cannot_write = EACCES);

}  // namespace db::journal
