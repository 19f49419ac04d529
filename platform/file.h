// Files: opened by name or reopened by the full path the system resolved, read and written in one
// transfer per call. Handles are POSIX descriptors.
#pragma once

#include <string>

#include "platform/types.h"

constexpr int OFS_MAXPATHNAME = 4096;

struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;                     // errno of a failed open
  char szPathName[OFS_MAXPATHNAME];  // the full path the system resolved
};

enum : uint16_t {
  OF_READ = 0x0000,
  OF_WRITE = 0x0001,
  OF_READWRITE = 0x0002,
  OF_CREATE = 0x1000,  // create (mode 0600), or truncate an existing file to nothing
  OF_EXIST = 0x4000,
  OF_REOPEN = 0x8000,  // open szPathName of the record instead of the name
};

using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;

HFILE OpenFile(const char *name, OFSTRUCT *record, uint16_t mode);
int32_t _lread(HFILE file, void *buffer, uint32_t count);         // bytes read or -1
int32_t _lwrite(HFILE file, const void *buffer, uint32_t count);  // bytes written or -1
int32_t _llseek(HFILE file, int32_t offset, int origin);          // new position or -1
HFILE _lclose(HFILE file);                                        // 0 or -1

namespace plat {
// Opens path without resolving it (nor following a symbolic link at its end with no_follow), for
// reading or for reading and writing, never blocking on a FIFO: a descriptor, or HFILE_ERROR with
// last_file_error() set.
HFILE open_file(const char *path, bool writable, bool no_follow = false);
// Transfers at an offset, without moving the file position: the bytes moved (fewer at the end of
// the file when reading), or -1 with last_file_error() set.
int32_t read_at(HFILE file, void *buffer, uint32_t count, int64_t offset);
int32_t write_at(HFILE file, const void *buffer, uint32_t count, int64_t offset);

// The file system's access test: mode 0 asks whether the path exists, mode 2 whether it also may be
// written. A file without any write permission bit counts as read-only even for the superuser.
// Returns 0 when the mode is satisfied, -1 otherwise.
int access_test(const char *path, int mode);
// errno of the last failed file operation of this process.
int last_file_error();

// What a path names, following symbolic links. Missing: nothing there (or a dangling link); Loop: a
// loop of symbolic links; Unreadable: stat failed for another reason (see last_file_error()).
enum class FileKind { Missing, Regular, Directory, Fifo, Device, Socket, Loop, Unreadable };
FileKind file_kind(const char *path);
const char *file_kind_text(FileKind kind);  // "directory", "FIFO" ...

// Durable changes: each returns 0, or -1 with last_file_error() set.
int sync_file(HFILE file);                // the file's data and length reach the device
int sync_directory_of(const char *path);  // a file made or removed in path's folder stays so
std::string folder_of(const char *path);  // ".", "/", or the part before the last slash
int truncate_file(HFILE file, int64_t length);
int remove_file(const char *path);
int64_t file_length(HFILE file);  // bytes, or -1

// Advisory locks on byte ranges that belong to the open file description, so that closing another
// descriptor of the same file in this process does not drop them (unlike classic POSIX locks). The
// file must be open for writing for an exclusive lock. Returns 0, or -1 when another description
// holds a conflicting lock (EAGAIN) or the call fails.
int lock_range(HFILE file, int64_t offset, bool exclusive);
int unlock_range(HFILE file, int64_t offset);
// A process of this user that holds an open-description lock on path, or 0 when none is found.
int lock_holder(const char *path);
}  // namespace plat
