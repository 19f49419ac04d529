#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "platform/os.h"

namespace {
thread_local int g_last_error = 0;

int fail_with(int error) {
  g_last_error = error;
  errno = error;
  return -1;
}

void remember_path(OFSTRUCT *record, const char *name) {
  char resolved[PATH_MAX];
  const char *full = plat::os().realpath(name, resolved) != nullptr ? resolved : name;
  const size_t n = strnlen(full, sizeof record->szPathName - 1);
  memcpy(record->szPathName, full, n);
  record->szPathName[n] = '\0';
}
}  // namespace

HFILE OpenFile(const char *name, OFSTRUCT *record, uint16_t mode) {
  if (record == nullptr) return fail_with(EINVAL);
  record->cBytes = sizeof(OFSTRUCT) > 255 ? 255 : static_cast<BYTE>(sizeof(OFSTRUCT));
  record->fFixedDisk = 1;
  record->nErrCode = 0;
  const char *path = (mode & OF_REOPEN) ? record->szPathName : name;
  if (path == nullptr || path[0] == '\0') {
    record->nErrCode = ENOENT;
    return fail_with(ENOENT);
  }
  int flags = O_CLOEXEC;
  if (mode & OF_CREATE) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else if (mode & OF_READWRITE) {
    flags |= O_RDWR;
  } else if (mode & OF_WRITE) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  // A FIFO must not block the open (it is refused once open); on regular files it changes nothing.
  if (!(mode & OF_CREATE)) flags |= O_NONBLOCK;
  int fd = plat::os().open(path, flags, 0600);
  if (fd < 0) {
    record->nErrCode = static_cast<WORD>(errno);
    return fail_with(errno);
  }
  if (!(mode & OF_REOPEN)) remember_path(record, path);
  if (mode & OF_EXIST) {
    plat::os().close(fd);
    return 0;
  }
  return fd;
}

int32_t _lread(HFILE file, void *buffer, uint32_t count) {
  const ssize_t n = plat::os().read(file, buffer, count);
  return n < 0 ? fail_with(errno) : static_cast<int32_t>(n);
}

int32_t _lwrite(HFILE file, const void *buffer, uint32_t count) {
  const ssize_t n = plat::os().write(file, buffer, count);
  return n < 0 ? fail_with(errno) : static_cast<int32_t>(n);
}

int32_t _llseek(HFILE file, int32_t offset, int origin) {
  off_t pos = plat::os().lseek(file, offset, origin);
  if (pos < 0) return fail_with(errno);
  if (pos > INT32_MAX) return fail_with(EOVERFLOW);
  return static_cast<int32_t>(pos);
}

HFILE _lclose(HFILE file) {
  return plat::os().close(file) == 0 ? 0 : fail_with(errno);
}

namespace plat {

HFILE open_file(const char *path, bool writable, bool no_follow) {
  if (path == nullptr || path[0] == '\0') return fail_with(ENOENT);
  const int flags = (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                    (no_follow ? O_NOFOLLOW : 0);
  const int fd = os().open(path, flags, 0);
  return fd < 0 ? fail_with(errno) : fd;
}

int32_t read_at(HFILE file, void *buffer, uint32_t count, int64_t offset) {
  if (offset < 0) return fail_with(EINVAL);
  const ssize_t n = os().pread(file, buffer, count, static_cast<off_t>(offset));
  return n < 0 ? fail_with(errno) : static_cast<int32_t>(n);
}

int32_t write_at(HFILE file, const void *buffer, uint32_t count, int64_t offset) {
  if (offset < 0) return fail_with(EINVAL);
  const ssize_t n = os().pwrite(file, buffer, count, static_cast<off_t>(offset));
  return n < 0 ? fail_with(errno) : static_cast<int32_t>(n);
}

int access_test(const char *path, int mode) {
  if (path == nullptr || path[0] == '\0') return -1;
  struct stat st {};
  if (os().stat(path, &st) != 0) return -1;
  if (mode == 0) return 0;
  if (os().access(path, W_OK) != 0) return -1;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return -1;
  return 0;
}

int last_file_error() {
  return g_last_error;
}

FileKind file_kind(const char *path) {
  struct stat st {};
  if (path == nullptr || path[0] == '\0') return FileKind::Missing;
  if (os().stat(path, &st) != 0) {
    g_last_error = errno;
    if (errno == ENOENT) return FileKind::Missing;
    return errno == ELOOP ? FileKind::Loop : FileKind::Unreadable;
  }
  if (S_ISREG(st.st_mode)) return FileKind::Regular;
  if (S_ISDIR(st.st_mode)) return FileKind::Directory;
  if (S_ISFIFO(st.st_mode)) return FileKind::Fifo;
  if (S_ISSOCK(st.st_mode)) return FileKind::Socket;
  return FileKind::Device;
}

const char *file_kind_text(FileKind kind) {
  switch (kind) {
    case FileKind::Missing:
      return "no such file";
    case FileKind::Regular:
      return "regular file";
    case FileKind::Directory:
      return "directory";
    case FileKind::Fifo:
      return "FIFO";
    case FileKind::Device:
      return "device";
    case FileKind::Socket:
      return "socket";
    case FileKind::Loop:
      return "loop of symbolic links";
    case FileKind::Unreadable:
      break;
  }
  return "cannot be examined";
}

int sync_file(HFILE file) {
  return os().fdatasync(file) == 0 ? 0 : fail_with(errno);
}

std::string folder_of(const char *path) {
  const std::string name(path);
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

int sync_directory_of(const char *path) {
  return os().fsync_directory(folder_of(path).c_str()) == 0 ? 0 : fail_with(errno);
}

int truncate_file(HFILE file, int64_t length) {
  return os().ftruncate(file, static_cast<off_t>(length)) == 0 ? 0 : fail_with(errno);
}

int remove_file(const char *path) {
  return os().unlink(path) == 0 ? 0 : fail_with(errno);
}

int64_t file_length(HFILE file) {
  struct stat st {};
  if (os().fstat(file, &st) != 0) return fail_with(errno);
  return static_cast<int64_t>(st.st_size);
}

namespace {
int range_lock(HFILE file, int64_t offset, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  return os().fcntl_lock(file, F_OFD_SETLK, &fl) == 0 ? 0 : fail_with(errno);
}
}  // namespace

int lock_range(HFILE file, int64_t offset, bool exclusive) {
  return range_lock(file, offset, exclusive ? F_WRLCK : F_RDLCK);
}

int unlock_range(HFILE file, int64_t offset) {
  return range_lock(file, offset, F_UNLCK);
}

int lock_holder(const char *path) {
  return os().lock_holder(path);
}

}  // namespace plat
