#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault.h"

namespace {
thread_local int g_last_error = 0;

int fail_with(int error) {
  g_last_error = error;
  errno = error;
  return -1;
}

void remember_path(OFSTRUCT *record, const char *name) {
  char resolved[PATH_MAX];
  if (realpath(name, resolved) != nullptr) {
    strncpy(record->szPathName, resolved, sizeof record->szPathName - 1);
  } else {
    strncpy(record->szPathName, name, sizeof record->szPathName - 1);
  }
  record->szPathName[sizeof record->szPathName - 1] = '\0';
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
  if (auto f = plat::fault::check(plat::fault::Op::Open); f.fail) {
    int error = f.error ? f.error : EACCES;
    record->nErrCode = static_cast<WORD>(error);
    return fail_with(error);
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
  int fd = open(path, flags, 0666);
  if (fd < 0) {
    record->nErrCode = static_cast<WORD>(errno);
    return fail_with(errno);
  }
  if (!(mode & OF_REOPEN)) remember_path(record, path);
  if (mode & OF_EXIST) {
    close(fd);
    return 0;
  }
  return fd;
}

int32_t _lread(HFILE file, void *buffer, uint32_t count) {
  if (auto f = plat::fault::check(plat::fault::Op::Read); f.fail) {
    if (f.mode == plat::fault::Mode::Short && count > 0) count /= 2;
    else return fail_with(f.error ? f.error : EIO);
  }
  uint32_t done = 0;
  auto *bytes = static_cast<unsigned char *>(buffer);
  while (done < count) {
    ssize_t n = read(file, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_with(errno);
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(done);
}

int32_t _lwrite(HFILE file, const void *buffer, uint32_t count) {
  if (auto f = plat::fault::check(plat::fault::Op::Write); f.fail) {
    if (f.mode == plat::fault::Mode::Short && count > 0) count /= 2;
    else return fail_with(f.error ? f.error : ENOSPC);
  }
  uint32_t done = 0;
  auto *bytes = static_cast<const unsigned char *>(buffer);
  while (done < count) {
    ssize_t n = write(file, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_with(errno);
    }
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(done);
}

int32_t _llseek(HFILE file, int32_t offset, int origin) {
  if (auto f = plat::fault::check(plat::fault::Op::Seek); f.fail) return fail_with(f.error ? f.error : EINVAL);
  off_t pos = lseek(file, offset, origin);
  if (pos < 0) return fail_with(errno);
  if (pos > INT32_MAX) return fail_with(EOVERFLOW);
  return static_cast<int32_t>(pos);
}

HFILE _lclose(HFILE file) { return close(file) == 0 ? 0 : fail_with(errno); }

namespace plat {

int access_test(const char *path, int mode) {
  if (path == nullptr || path[0] == '\0') return -1;
  struct stat st {};
  if (stat(path, &st) != 0) return -1;
  if (mode == 0) return 0;
  if (access(path, W_OK) != 0) return -1;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return -1;
  return 0;
}

int last_file_error() { return g_last_error; }

}  // namespace plat
