#include "platform/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
  if ((mode & OF_CREATE) && plat::fault::crashed()) return fail_with(EIO);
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
    if (f.mode == plat::fault::Mode::Short && count > 0)
      count /= 2;
    else
      return fail_with(f.error ? f.error : EIO);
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
    if (f.mode == plat::fault::Mode::Short && count > 0)
      count /= 2;
    else
      return fail_with(f.error ? f.error : ENOSPC);
  }
  // After a simulated crash the caller believes its bytes went down; none do.
  const uint32_t asked = count;
  count = plat::fault::crash_write(count);
  uint32_t done = 0;
  auto *bytes = static_cast<const unsigned char *>(buffer);
  if (count < asked) {
    while (done < count) {
      ssize_t n = write(file, bytes + done, count - done);
      if (n <= 0) break;
      done += static_cast<uint32_t>(n);
    }
    plat::fault::after_torn_write();
    return static_cast<int32_t>(asked);
  }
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
  if (auto f = plat::fault::check(plat::fault::Op::Seek); f.fail)
    return fail_with(f.error ? f.error : EINVAL);
  off_t pos = lseek(file, offset, origin);
  if (pos < 0) return fail_with(errno);
  if (pos > INT32_MAX) return fail_with(EOVERFLOW);
  return static_cast<int32_t>(pos);
}

HFILE _lclose(HFILE file) {
  return close(file) == 0 ? 0 : fail_with(errno);
}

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

int last_file_error() {
  return g_last_error;
}

FileKind file_kind(const char *path) {
  struct stat st {};
  if (path == nullptr || path[0] == '\0') return FileKind::Missing;
  if (stat(path, &st) != 0) {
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
  if (auto f = fault::check(fault::Op::Sync); f.fail) return fail_with(f.error ? f.error : EIO);
  if (fault::crashed()) return 0;
  return fdatasync(file) == 0 ? 0 : fail_with(errno);
}

int sync_directory_of(const char *path) {
  if (auto f = fault::check(fault::Op::Sync); f.fail) return fail_with(f.error ? f.error : EIO);
  if (fault::crashed()) return 0;
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail_with(errno);
  int rc = fsync(fd);
  int error = errno;
  close(fd);
  return rc == 0 ? 0 : fail_with(error);
}

int truncate_file(HFILE file, int64_t length) {
  if (auto f = fault::check(fault::Op::Truncate); f.fail) return fail_with(f.error ? f.error : EIO);
  if (fault::crashed()) return 0;
  return ftruncate(file, static_cast<off_t>(length)) == 0 ? 0 : fail_with(errno);
}

int remove_file(const char *path) {
  if (auto f = fault::check(fault::Op::Remove); f.fail)
    return fail_with(f.error ? f.error : EACCES);
  if (fault::crashed()) return 0;
  return unlink(path) == 0 ? 0 : fail_with(errno);
}

int64_t file_length(HFILE file) {
  struct stat st {};
  if (fstat(file, &st) != 0) return fail_with(errno);
  return static_cast<int64_t>(st.st_size);
}

namespace {
int range_lock(HFILE file, int64_t offset, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  return fcntl(file, F_OFD_SETLK, &fl) == 0 ? 0 : fail_with(errno);
}
}  // namespace

int lock_range(HFILE file, int64_t offset, bool exclusive) {
  if (auto f = fault::check(fault::Op::RangeLock); f.fail)
    return fail_with(f.error ? f.error : ENOLCK);
  return range_lock(file, offset, exclusive ? F_WRLCK : F_RDLCK);
}

int unlock_range(HFILE file, int64_t offset) {
  return range_lock(file, offset, F_UNLCK);
}

int lock_holder(const char *path) {
  // Open-description locks do not name their owner (F_OFD_GETLK gives -1): look for a process whose
  // open descriptor of this file carries a lock.
  struct stat target {};
  if (stat(path, &target) != 0) return 0;
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return 0;
  int found = 0;
  const pid_t self = getpid();
  while (found == 0) {
    dirent *d = readdir(proc);
    if (d == nullptr) break;
    const int pid = atoi(d->d_name);
    if (pid <= 0 || pid == self) continue;
    const std::string fds = "/proc/" + std::string(d->d_name) + "/fd";
    DIR *dir = opendir(fds.c_str());
    if (dir == nullptr) continue;
    while (dirent *fd = readdir(dir)) {
      if (fd->d_name[0] == '.') continue;
      struct stat st {};
      if (stat((fds + "/" + fd->d_name).c_str(), &st) != 0 || st.st_dev != target.st_dev ||
          st.st_ino != target.st_ino)
        continue;
      FILE *info =
          fopen(("/proc/" + std::string(d->d_name) + "/fdinfo/" + fd->d_name).c_str(), "re");
      if (info == nullptr) continue;
      char line[256];
      while (fgets(line, sizeof line, info) != nullptr)
        if (strncmp(line, "lock:", 5) == 0) found = pid;
      fclose(info);
      if (found != 0) break;
    }
    closedir(dir);
  }
  closedir(proc);
  return found;
}

}  // namespace plat
