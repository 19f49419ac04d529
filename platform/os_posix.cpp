// The real operating system behind plat::Os: the only file of the libraries that calls it.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/os.h"

namespace plat {
namespace {

class PosixOs final : public Os {
 public:
  constexpr PosixOs() = default;

  int open(const char *path, int flags, mode_t mode) override { return ::open(path, flags, mode); }

  ssize_t read(int fd, void *buffer, size_t count) override {
    size_t done = 0;
    auto *bytes = static_cast<unsigned char *>(buffer);
    while (done < count) {
      const ssize_t n = ::read(fd, bytes + done, count - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  ssize_t write(int fd, const void *buffer, size_t count) override {
    size_t done = 0;
    auto *bytes = static_cast<const unsigned char *>(buffer);
    while (done < count) {
      const ssize_t n = ::write(fd, bytes + done, count - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }

  ssize_t pread(int fd, void *buffer, size_t count, off_t offset) override {
    size_t done = 0;
    auto *bytes = static_cast<unsigned char *>(buffer);
    while (done < count) {
      const ssize_t n = ::pread(fd, bytes + done, count - done, offset + off_t(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) override {
    size_t done = 0;
    auto *bytes = static_cast<const unsigned char *>(buffer);
    while (done < count) {
      const ssize_t n = ::pwrite(fd, bytes + done, count - done, offset + off_t(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }
  int close(int fd) override { return ::close(fd); }
  int unlink(const char *path) override { return ::unlink(path); }
  int rename(const char *from, const char *to) override { return ::rename(from, to); }
  int rename_noreplace(const char *from, const char *to) override {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // A link fails as well when the new name exists.
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
  }
  int mkdir(const char *path, mode_t mode) override { return ::mkdir(path, mode); }
  int mkstemp(char *name_template) override { return ::mkstemp(name_template); }
  int stat(const char *path, struct stat *st) override { return ::stat(path, st); }
  int fstat(int fd, struct stat *st) override { return ::fstat(fd, st); }
  int lstat(const char *path, struct stat *st) override { return ::lstat(path, st); }
  int access(const char *path, int mode) override { return ::access(path, mode); }
  int fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int fsync(int fd) override { return ::fsync(fd); }
  int fdatasync(int fd) override { return ::fdatasync(fd); }

  int fsync_directory(const char *folder) override {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return rc;
  }

  int ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int fcntl_lock(int fd, int command, struct flock *lock) override {
    return ::fcntl(fd, command, lock);
  }
  char *realpath(const char *path, char *resolved) override { return ::realpath(path, resolved); }
  ssize_t readlink(const char *path, char *buffer, size_t size) override {
    return ::readlink(path, buffer, size);
  }
  DIR *opendir(const char *path) override { return ::opendir(path); }
  struct dirent *readdir(DIR *dir) override {
    return ::readdir(dir);
  }
  int closedir(DIR *dir) override { return ::closedir(dir); }
  int lock_holder(const char *path) override;

  int shm_open(const char *name, int flags, mode_t mode) override {
    return ::shm_open(name, flags, mode);
  }
  int shm_size(int fd, off_t length) override { return ::ftruncate(fd, length); }
  void *mmap(void *address, size_t length, int protection, int flags, int fd,
             off_t offset) override {
    return ::mmap(address, length, protection, flags, fd, offset);
  }
  int munmap(void *address, size_t length) override { return ::munmap(address, length); }
  int shm_unlink(const char *name) override { return ::shm_unlink(name); }

  pid_t self() override { return ::getpid(); }
  pid_t thread_self() override { return static_cast<pid_t>(::syscall(SYS_gettid)); }
  uid_t user() override { return ::geteuid(); }
  int alive(pid_t pid) override { return ::kill(pid, 0); }
  int signal(pid_t pid, int sig) override { return ::kill(pid, sig); }
  uint64_t start_time(pid_t pid) override;
  char process_state(pid_t pid) override;
  long futex_wait(std::atomic<uint32_t> *word, uint32_t expected,
                  const timespec *timeout) override {
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAIT, expected, timeout,
                     nullptr, 0);
  }
  long futex_wake(std::atomic<uint32_t> *word, int waiters) override {
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAKE, waiters, nullptr,
                     nullptr, 0);
  }

  int inotify_init1(int flags) override { return ::inotify_init1(flags); }
  int inotify_add_watch(int fd, const char *path, uint32_t mask) override {
    return ::inotify_add_watch(fd, path, mask);
  }
  int inotify_rm_watch(int fd, int watch) override { return ::inotify_rm_watch(fd, watch); }
  ssize_t read_events(int fd, void *buffer, size_t count) override {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, count);
      if (n >= 0 || errno != EINTR) return n;
    }
  }
  int ppoll(struct pollfd *fds, nfds_t count, const timespec *timeout,
            const sigset_t *mask) override {
    return ::ppoll(fds, count, timeout, mask);
  }
  int thread_sigmask(int how, const sigset_t *set, sigset_t *old) override {
    const int rc = ::pthread_sigmask(how, set, old);
    if (rc == 0) return 0;
    errno = rc;
    return -1;
  }

  int clock_gettime(clockid_t clock, timespec *now) override { return ::clock_gettime(clock, now); }
  int usleep(useconds_t microseconds) override { return ::usleep(microseconds); }

  void *malloc(size_t size) override { return ::malloc(size); }
  void free(void *block) override { ::free(block); }

  void *dlopen(const char *path, int flags) override { return ::dlopen(path, flags); }
  void *dlsym(void *handle, const char *name) override { return ::dlsym(handle, name); }
  const char *dlerror() override { return ::dlerror(); }
};

// The fields of /proc/<pid>/stat after the command name, which is in parentheses and may contain
// anything: the text from the state letter on, or "" when the file cannot be read.
std::string stat_fields(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE *f = std::fopen(path, "re");
  if (f == nullptr) return "";
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const char *p = strrchr(buf, ')');
  if (p == nullptr || p[1] != ' ') return "";
  return p + 2;
}

uint64_t PosixOs::start_time(pid_t pid) {
  const std::string fields = stat_fields(pid);
  // The state is field 3, the start time field 22.
  const char *p = fields.c_str();
  for (int field = 3; *p && field < 22; ++p)
    if (*p == ' ') ++field;
  return strtoull(p, nullptr, 10);
}

char PosixOs::process_state(pid_t pid) {
  const std::string fields = stat_fields(pid);
  return fields.empty() ? 0 : fields[0];
}

int PosixOs::lock_holder(const char *path) {
  // Open-description locks do not name their owner (F_OFD_GETLK gives -1): look for a process whose
  // open descriptor of this file carries a lock.
  struct stat target {};
  if (::stat(path, &target) != 0) return 0;
  DIR *proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  int found = 0;
  const pid_t me = ::getpid();
  while (found == 0) {
    dirent *d = ::readdir(proc);
    if (d == nullptr) break;
    const int pid = atoi(d->d_name);
    if (pid <= 0 || pid == me) continue;
    const std::string fds = "/proc/" + std::string(d->d_name) + "/fd";
    DIR *dir = ::opendir(fds.c_str());
    if (dir == nullptr) continue;
    while (dirent *fd = ::readdir(dir)) {
      if (fd->d_name[0] == '.') continue;
      struct stat st {};
      if (::stat((fds + "/" + fd->d_name).c_str(), &st) != 0 || st.st_dev != target.st_dev ||
          st.st_ino != target.st_ino)
        continue;
      FILE *info =
          std::fopen(("/proc/" + std::string(d->d_name) + "/fdinfo/" + fd->d_name).c_str(), "re");
      if (info == nullptr) continue;
      char line[256];
      while (std::fgets(line, sizeof line, info) != nullptr)
        if (strncmp(line, "lock:", 5) == 0) found = pid;
      std::fclose(info);
      if (found != 0) break;
    }
    ::closedir(dir);
  }
  ::closedir(proc);
  return found;
}

// Never destroyed: files are still closed by destructors that run after this file's would.
union Posix {
  constexpr Posix() : os() {}
  ~Posix() {}
  PosixOs os;
};
constinit Posix g_posix;
constinit std::atomic<Os *> g_current{&g_posix.os};

}  // namespace

Os &os() {
  return *g_current.load(std::memory_order_acquire);
}

Os &posix_os() {
  return g_posix.os;
}

Os *set_os(Os *next) {
  return g_current.exchange(next != nullptr ? next : &g_posix.os, std::memory_order_acq_rel);
}

}  // namespace plat
