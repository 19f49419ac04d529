// The one seam between the libraries and the operating system, after LevelDB's Env and SQLite's
// VFS: every system call the platform layer and the file code of the libraries make goes through
// plat::os(). Tests put a wrapper in front of it (fault injection, a simulated crash, a clock of
// their own) without touching the code that calls it.
//
// Each method mirrors the POSIX call it is named after: the same arguments, -1 (or MAP_FAILED,
// nullptr) with errno set on failure. Where a method does more than one call, its comment says so.
//
// os() may be read by any thread at any time; set_os() is for tests, which install a wrapper
// before the threads that use it start and remove it after they end. A wrapper stays alive while
// installed, and wrappers are removed in the reverse order of their installation.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace plat {

class Os {
 public:
  virtual ~Os() = default;

  // Files.
  virtual int open(const char *path, int flags, mode_t mode) = 0;  // open(2)
  // read(2), repeated until count bytes are in or the file ends; EINTR is retried.
  virtual ssize_t read(int fd, void *buffer, size_t count) = 0;
  // write(2), repeated until all count bytes are out; EINTR is retried.
  virtual ssize_t write(int fd, const void *buffer, size_t count) = 0;
  virtual off_t lseek(int fd, off_t offset, int whence) = 0;  // lseek(2)
  // pread(2) at offset, repeated until count bytes are in or the file ends; EINTR is retried.
  virtual ssize_t pread(int fd, void *buffer, size_t count, off_t offset) = 0;
  // pwrite(2) at offset, repeated until all count bytes are out; EINTR is retried.
  virtual ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) = 0;
  virtual int close(int fd) = 0;                             // close(2)
  virtual int unlink(const char *path) = 0;                  // unlink(2)
  virtual int rename(const char *from, const char *to) = 0;  // rename(2)
  // renameat2(2) with RENAME_NOREPLACE: EEXIST when to exists. Where the file system has no such
  // rename, link(2) to the new name, then unlink(2) of the old one.
  virtual int rename_noreplace(const char *from, const char *to) = 0;
  virtual int mkdir(const char *path, mode_t mode) = 0;      // mkdir(2)
  virtual int mkstemp(char *name_template) = 0;              // mkstemp(3): a new file, opened
  virtual int stat(const char *path, struct stat *st) = 0;   // stat(2)
  virtual int fstat(int fd, struct stat *st) = 0;            // fstat(2)
  virtual int lstat(const char *path, struct stat *st) = 0;  // lstat(2)
  virtual int access(const char *path, int mode) = 0;        // access(2)
  virtual int fchmod(int fd, mode_t mode) = 0;               // fchmod(2)
  virtual int fsync(int fd) = 0;                             // fsync(2)
  virtual int fdatasync(int fd) = 0;                         // fdatasync(2)
  // fsync(2) of the folder itself (opened read-only for it), so that names made or removed in it
  // stay so.
  virtual int fsync_directory(const char *folder) = 0;
  virtual int ftruncate(int fd, off_t length) = 0;  // ftruncate(2) of a file on disk
  // fcntl(2) with F_OFD_SETLK, F_OFD_SETLKW or F_OFD_GETLK: a lock on a byte range of the open
  // file description.
  virtual int fcntl_lock(int fd, int command, struct flock *lock) = 0;
  virtual char *realpath(const char *path, char *resolved) = 0;               // realpath(3)
  virtual ssize_t readlink(const char *path, char *buffer, size_t size) = 0;  // readlink(2)
  virtual DIR *opendir(const char *path) = 0;                                 // opendir(3)
  virtual struct dirent *readdir(DIR *dir) = 0;                               // readdir(3)
  virtual int closedir(DIR *dir) = 0;                                         // closedir(3)
  // Another process that holds an open-description lock on the file at path (found through
  // /proc), or 0 when none is found.
  virtual int lock_holder(const char *path) = 0;

  // Shared memory.
  virtual int shm_open(const char *name, int flags, mode_t mode) = 0;  // shm_open(3)
  virtual int shm_size(int fd, off_t length) = 0;  // ftruncate(2) of a shared-memory segment
  virtual void *mmap(void *address, size_t length, int protection, int flags, int fd,
                     off_t offset) = 0;                  // mmap(2)
  virtual int munmap(void *address, size_t length) = 0;  // munmap(2)
  virtual int shm_unlink(const char *name) = 0;          // shm_unlink(3)

  // Processes and threads.
  virtual pid_t self() = 0;                    // getpid(2)
  virtual pid_t thread_self() = 0;             // gettid(2)
  virtual uid_t user() = 0;                    // geteuid(2)
  virtual int alive(pid_t pid) = 0;            // kill(pid, 0): ESRCH when there is none
  virtual int signal(pid_t pid, int sig) = 0;  // kill(2)
  virtual uint64_t start_time(pid_t pid) = 0;  // when pid started (/proc/<pid>/stat), 0: unknown
  // The state letter of /proc/<pid>/stat ('R', 'S', 'D', 'T' stopped, 't' stopped by a tracer,
  // 'Z' a zombie, ...), or 0 when it cannot be read. A thread id works as well as a pid.
  virtual char process_state(pid_t pid) = 0;
  // futex(2) FUTEX_WAIT: sleeps while *word holds expected, at most timeout (nullptr: no limit).
  virtual long futex_wait(std::atomic<uint32_t> *word, uint32_t expected,
                          const timespec *timeout) = 0;
  virtual long futex_wake(std::atomic<uint32_t> *word, int waiters) = 0;  // futex(2) FUTEX_WAKE

  // Watching files, and waiting for descriptors.
  virtual int inotify_init1(int flags) = 0;  // inotify_init1(2)
  virtual int inotify_add_watch(int fd, const char *path,
                                uint32_t mask) = 0;     // inotify_add_watch(2)
  virtual int inotify_rm_watch(int fd, int watch) = 0;  // inotify_rm_watch(2)
  // One read(2) of the events an inotify descriptor holds (whole events only): their bytes, or -1
  // (EAGAIN when none waits on a non-blocking descriptor). EINTR is retried.
  virtual ssize_t read_events(int fd, void *buffer, size_t count) = 0;
  // ppoll(2): waits for the descriptors at most timeout (nullptr: no limit) with the signal mask
  // replaced by mask meanwhile (nullptr: kept); a signal ends it (-1, EINTR), as ppoll(2) does.
  virtual int ppoll(struct pollfd *fds, nfds_t count, const timespec *timeout,
                    const sigset_t *mask) = 0;
  // pthread_sigmask(3) of the calling thread: how SIG_BLOCK, SIG_UNBLOCK or SIG_SETMASK.
  virtual int thread_sigmask(int how, const sigset_t *set, sigset_t *old) = 0;

  // Time.
  virtual int clock_gettime(clockid_t clock, timespec *now) = 0;  // clock_gettime(2)
  virtual int usleep(useconds_t microseconds) = 0;                // usleep(3)

  // Memory for the platform's heap blocks.
  virtual void *malloc(size_t size) = 0;  // malloc(3)
  virtual void free(void *block) = 0;     // free(3) of what malloc of any seam gave

  // The dynamic loader, for the parts of the platform that only some programs load (the X11
  // desktop). dlerror() is the reason of the last failure of the calling thread, or nullptr.
  virtual void *dlopen(const char *path, int flags) = 0;    // dlopen(3)
  virtual void *dlsym(void *handle, const char *name) = 0;  // dlsym(3)
  virtual const char *dlerror() = 0;                        // dlerror(3)
};

// The seam in use, and the real operating system behind it.
Os &os();
Os &posix_os();
// Installs os in front of the callers (nullptr: the real one again); returns the one it replaces.
Os *set_os(Os *next);

// Forwards every call to a target, so that a wrapper overrides only the calls it changes.
class OsWrapper : public Os {
 public:
  explicit OsWrapper(Os &target) : target_(&target) {}
  Os &target() const { return *target_; }
  void set_target(Os &target) { target_ = &target; }  // while not installed

  int open(const char *path, int flags, mode_t mode) override {
    return target_->open(path, flags, mode);
  }
  ssize_t read(int fd, void *buffer, size_t count) override {
    return target_->read(fd, buffer, count);
  }
  ssize_t write(int fd, const void *buffer, size_t count) override {
    return target_->write(fd, buffer, count);
  }
  off_t lseek(int fd, off_t offset, int whence) override {
    return target_->lseek(fd, offset, whence);
  }
  ssize_t pread(int fd, void *buffer, size_t count, off_t offset) override {
    return target_->pread(fd, buffer, count, offset);
  }
  ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) override {
    return target_->pwrite(fd, buffer, count, offset);
  }
  int close(int fd) override { return target_->close(fd); }
  int unlink(const char *path) override { return target_->unlink(path); }
  int rename(const char *from, const char *to) override { return target_->rename(from, to); }
  int rename_noreplace(const char *from, const char *to) override {
    return target_->rename_noreplace(from, to);
  }
  int mkdir(const char *path, mode_t mode) override { return target_->mkdir(path, mode); }
  int mkstemp(char *name_template) override { return target_->mkstemp(name_template); }
  int stat(const char *path, struct stat *st) override { return target_->stat(path, st); }
  int fstat(int fd, struct stat *st) override { return target_->fstat(fd, st); }
  int lstat(const char *path, struct stat *st) override { return target_->lstat(path, st); }
  int access(const char *path, int mode) override { return target_->access(path, mode); }
  int fchmod(int fd, mode_t mode) override { return target_->fchmod(fd, mode); }
  int fsync(int fd) override { return target_->fsync(fd); }
  int fdatasync(int fd) override { return target_->fdatasync(fd); }
  int fsync_directory(const char *folder) override { return target_->fsync_directory(folder); }
  int ftruncate(int fd, off_t length) override { return target_->ftruncate(fd, length); }
  int fcntl_lock(int fd, int command, struct flock *lock) override {
    return target_->fcntl_lock(fd, command, lock);
  }
  char *realpath(const char *path, char *resolved) override {
    return target_->realpath(path, resolved);
  }
  ssize_t readlink(const char *path, char *buffer, size_t size) override {
    return target_->readlink(path, buffer, size);
  }
  DIR *opendir(const char *path) override { return target_->opendir(path); }
  struct dirent *readdir(DIR *dir) override {
    return target_->readdir(dir);
  }
  int closedir(DIR *dir) override { return target_->closedir(dir); }
  int lock_holder(const char *path) override { return target_->lock_holder(path); }

  int shm_open(const char *name, int flags, mode_t mode) override {
    return target_->shm_open(name, flags, mode);
  }
  int shm_size(int fd, off_t length) override { return target_->shm_size(fd, length); }
  void *mmap(void *address, size_t length, int protection, int flags, int fd,
             off_t offset) override {
    return target_->mmap(address, length, protection, flags, fd, offset);
  }
  int munmap(void *address, size_t length) override { return target_->munmap(address, length); }
  int shm_unlink(const char *name) override { return target_->shm_unlink(name); }

  pid_t self() override { return target_->self(); }
  pid_t thread_self() override { return target_->thread_self(); }
  uid_t user() override { return target_->user(); }
  int alive(pid_t pid) override { return target_->alive(pid); }
  int signal(pid_t pid, int sig) override { return target_->signal(pid, sig); }
  uint64_t start_time(pid_t pid) override { return target_->start_time(pid); }
  char process_state(pid_t pid) override { return target_->process_state(pid); }
  long futex_wait(std::atomic<uint32_t> *word, uint32_t expected,
                  const timespec *timeout) override {
    return target_->futex_wait(word, expected, timeout);
  }
  long futex_wake(std::atomic<uint32_t> *word, int waiters) override {
    return target_->futex_wake(word, waiters);
  }

  int inotify_init1(int flags) override { return target_->inotify_init1(flags); }
  int inotify_add_watch(int fd, const char *path, uint32_t mask) override {
    return target_->inotify_add_watch(fd, path, mask);
  }
  int inotify_rm_watch(int fd, int watch) override { return target_->inotify_rm_watch(fd, watch); }
  ssize_t read_events(int fd, void *buffer, size_t count) override {
    return target_->read_events(fd, buffer, count);
  }
  int ppoll(struct pollfd *fds, nfds_t count, const timespec *timeout,
            const sigset_t *mask) override {
    return target_->ppoll(fds, count, timeout, mask);
  }
  int thread_sigmask(int how, const sigset_t *set, sigset_t *old) override {
    return target_->thread_sigmask(how, set, old);
  }

  int clock_gettime(clockid_t clock, timespec *now) override {
    return target_->clock_gettime(clock, now);
  }
  int usleep(useconds_t microseconds) override { return target_->usleep(microseconds); }

  void *malloc(size_t size) override { return target_->malloc(size); }
  void free(void *block) override { target_->free(block); }

  void *dlopen(const char *path, int flags) override { return target_->dlopen(path, flags); }
  void *dlsym(void *handle, const char *name) override { return target_->dlsym(handle, name); }
  const char *dlerror() override { return target_->dlerror(); }

 private:
  Os *target_;
};

}  // namespace plat
