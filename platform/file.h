// Files: opened by name or reopened by the full path the system resolved, read and written in one
// transfer per call. Handles are POSIX descriptors.
#pragma once

#include "platform/types.h"

constexpr int OFS_MAXPATHNAME = 4096;

struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;  // errno of a failed open
  char szPathName[OFS_MAXPATHNAME];  // the full path the system resolved
};

enum : uint16_t {
  OF_READ = 0x0000,
  OF_WRITE = 0x0001,
  OF_READWRITE = 0x0002,
  OF_CREATE = 0x1000,  // create, or truncate an existing file to nothing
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
// The file system's access test: mode 0 asks whether the path exists, mode 2 whether it also may be
// written. A file without any write permission bit counts as read-only even for the superuser.
// Returns 0 when the mode is satisfied, -1 otherwise.
int access_test(const char *path, int mode);
// errno of the last failed file operation of this process.
int last_file_error();
}  // namespace plat
