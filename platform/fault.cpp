// Fault injection as two wrappers of the seam: FaultOs fails the armed calls, CrashOs stands for a
// process that died at a chosen write. Arming puts both in front of the seam in use (FaultOs
// first, so an injected failure is seen before the crash counts the write); reset() takes them
// out again.
#include "platform/fault.h"

#include <errno.h>
#include <signal.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os.h"

namespace plat::fault {
namespace {

struct Arming {
  bool armed = false;
  unsigned countdown = 0;
  Mode mode = Mode::Fail;
  int error = 0;
  bool sticky = false;
  bool firing = false;  // sticky and already reached
  unsigned fired = 0;
};

struct Crash {
  bool armed = false;
  unsigned countdown = 0;
  bool torn = false;
  bool happened = false;
  bool stop = false;      // stop the process there instead of freezing the disk
  bool stop_due = false;  // a torn write's half is going down: stop after it
};

// The seam is used by several threads; the armings change under this lock. Nothing armed (the
// usual case, and every call when no test arms anything) costs one atomic load.
std::mutex g_mutex;
std::array<Arming, static_cast<size_t>(Op::Count)> g_armings;
std::atomic<unsigned> g_armed_count{0};
Crash g_crash;
std::atomic<bool> g_crash_armed{false};
std::atomic<uint32_t> g_epoch{1};

Arming &slot(Op op) {
  return g_armings[static_cast<size_t>(op)];
}

bool has_crashed() {
  if (!g_crash_armed.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> hold(g_mutex);
  return g_crash.happened;
}

// A failed call: errno is the armed error, or the call's usual one.
template <typename T>
T failed(const Outcome &o, int usual, T result) {
  errno = o.error != 0 ? o.error : usual;
  return result;
}

// The folder entries made, renamed or removed since their folder was last synced, for the
// power-loss model: a power loss may undo any of them. A removed file is kept under a hidden name
// until then, so that undoing the removal brings back the same file.
struct EntryChange {
  enum Kind { Made, Renamed, Removed } kind;
  std::string path;  // made, removed, or the new name
  std::string from;  // the old name of a rename
  std::string kept;  // where a removed file (or the file a rename replaced) waits
};
std::vector<EntryChange> g_unsynced;  // under g_mutex
bool g_track_entries = false;
unsigned g_kept_count = 0;

std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

class CrashOs final : public OsWrapper {
 public:
  using OsWrapper::OsWrapper;

  int open(const char *path, int flags, mode_t mode) override {
    if ((flags & O_CREAT) && has_crashed()) return eio();
    const bool tracking = (flags & O_CREAT) && tracks_entries();
    struct stat st {};
    const bool existed = tracking && target().lstat(path, &st) == 0;
    const int fd = target().open(path, flags, mode);
    if (fd >= 0 && tracking && !existed) remember({EntryChange::Made, path, "", ""});
    return fd;
  }
  int mkstemp(char *name_template) override {
    if (has_crashed()) return eio();
    const int fd = target().mkstemp(name_template);
    if (fd >= 0 && tracks_entries()) remember({EntryChange::Made, name_template, "", ""});
    return fd;
  }
  ssize_t write(int fd, const void *buffer, size_t count) override {
    // After a simulated crash the caller believes its bytes went down; none do.
    const size_t allowed = crash_write(count);
    if (allowed >= count) return target().write(fd, buffer, count);
    if (allowed > 0) target().write(fd, buffer, allowed);
    after_torn_write();
    return static_cast<ssize_t>(count);
  }
  ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) override {
    const size_t allowed = crash_write(count);
    if (allowed >= count) return target().pwrite(fd, buffer, count, offset);
    if (allowed > 0) target().pwrite(fd, buffer, allowed, offset);
    after_torn_write();
    return static_cast<ssize_t>(count);
  }
  int fsync(int fd) override { return has_crashed() ? 0 : target().fsync(fd); }
  int fdatasync(int fd) override { return has_crashed() ? 0 : target().fdatasync(fd); }
  int fsync_directory(const char *folder) override {
    if (has_crashed()) return 0;
    const int rc = target().fsync_directory(folder);
    if (rc == 0) made_durable(folder);
    return rc;
  }
  int ftruncate(int fd, off_t length) override {
    return has_crashed() ? 0 : target().ftruncate(fd, length);
  }
  int unlink(const char *path) override {
    if (has_crashed()) return 0;
    struct stat st {};
    if (!tracks_entries() || target().lstat(path, &st) != 0 || S_ISDIR(st.st_mode))
      return target().unlink(path);
    // Moved aside instead, so that a power loss can bring it back.
    const std::string kept = kept_name(path);
    const int rc = target().rename(path, kept.c_str());
    if (rc == 0) remember({EntryChange::Removed, path, "", kept});
    return rc;
  }
  int rename(const char *from, const char *to) override {
    if (has_crashed()) return 0;
    struct stat st {};
    if (!tracks_entries()) return target().rename(from, to);
    std::string kept;
    if (target().lstat(to, &st) == 0 && !S_ISDIR(st.st_mode)) {
      kept = kept_name(to);
      if (target().rename(to, kept.c_str()) != 0) return -1;
    }
    const int rc = target().rename(from, to);
    if (rc != 0) {
      const int error = errno;
      if (!kept.empty()) target().rename(kept.c_str(), to);
      errno = error;
      return rc;
    }
    remember({EntryChange::Renamed, to, from, kept});
    return 0;
  }
  int rename_noreplace(const char *from, const char *to) override {
    if (has_crashed()) return 0;
    const int rc = target().rename_noreplace(from, to);
    if (rc == 0 && tracks_entries()) remember({EntryChange::Renamed, to, from, ""});
    return rc;
  }

  // The power loss: every entry change whose folder was not synced since is undone, the latest
  // first.
  void lose_power() {
    std::vector<EntryChange> undo;
    {
      std::lock_guard<std::mutex> hold(g_mutex);
      undo.swap(g_unsynced);
    }
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      switch (it->kind) {
        case EntryChange::Made:
          target().unlink(it->path.c_str());
          break;
        case EntryChange::Removed:
          target().rename(it->kept.c_str(), it->path.c_str());
          break;
        case EntryChange::Renamed:
          target().rename(it->path.c_str(), it->from.c_str());
          if (!it->kept.empty()) target().rename(it->kept.c_str(), it->path.c_str());
          break;
      }
    }
  }

  // No power loss after all: what was removed goes for good.
  void forget_entries() {
    std::vector<EntryChange> done;
    {
      std::lock_guard<std::mutex> hold(g_mutex);
      done.swap(g_unsynced);
      g_track_entries = false;
    }
    for (const EntryChange &c : done)
      if (!c.kept.empty()) target().unlink(c.kept.c_str());
  }

 private:
  static int eio() {
    errno = EIO;
    return -1;
  }
  void stop_here() { target().signal(target().self(), SIGSTOP); }

  static bool tracks_entries() {
    if (!g_crash_armed.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_track_entries;
  }
  static void remember(EntryChange change) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_unsynced.push_back(std::move(change));
  }
  static std::string kept_name(const std::string &path) {
    std::lock_guard<std::mutex> hold(g_mutex);
    return folder_of(path) + "/.power-loss-kept-" + std::to_string(++g_kept_count);
  }
  // The folder's entries are on the disk now: removed files go for good.
  void made_durable(const std::string &folder) {
    std::vector<EntryChange> done;
    {
      std::lock_guard<std::mutex> hold(g_mutex);
      for (auto it = g_unsynced.begin(); it != g_unsynced.end();) {
        if (folder_of(it->path) == folder) {
          done.push_back(std::move(*it));
          it = g_unsynced.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const EntryChange &c : done)
      if (!c.kept.empty()) target().unlink(c.kept.c_str());
  }

  // The bytes of count that may still go down.
  size_t crash_write(size_t count) {
    if (!g_crash_armed.load(std::memory_order_acquire)) return count;
    bool stop_now = false;
    size_t allowed = 0;
    {
      std::lock_guard<std::mutex> hold(g_mutex);
      if (!g_crash.armed) return count;
      if (g_crash.happened) return 0;
      if (--g_crash.countdown > 0) return count;
      g_crash.happened = true;
      stop_now = g_crash.stop && !g_crash.torn;
      g_crash.stop_due = g_crash.stop && g_crash.torn;
      allowed = g_crash.torn ? count / 2 : 0;
    }
    if (stop_now) stop_here();
    return allowed;
  }

  // A stopping crash stops here, once the torn half is down.
  void after_torn_write() {
    {
      std::lock_guard<std::mutex> hold(g_mutex);
      if (!g_crash.stop_due) return;
      g_crash.stop_due = false;
    }
    stop_here();
  }
};

class FaultOs final : public OsWrapper {
 public:
  using OsWrapper::OsWrapper;

  int open(const char *path, int flags, mode_t mode) override {
    if (auto o = check(Op::Open); o.fail) return failed(o, EACCES, -1);
    return target().open(path, flags, mode);
  }
  ssize_t read(int fd, void *buffer, size_t count) override {
    if (auto o = transfer(Op::Read, count); o.fail) return failed(o, EIO, ssize_t{-1});
    return target().read(fd, buffer, count);
  }
  ssize_t write(int fd, const void *buffer, size_t count) override {
    if (auto o = transfer(Op::Write, count); o.fail) return failed(o, ENOSPC, ssize_t{-1});
    return target().write(fd, buffer, count);
  }
  off_t lseek(int fd, off_t offset, int whence) override {
    if (auto o = check(Op::Seek); o.fail) return failed(o, EINVAL, off_t{-1});
    return target().lseek(fd, offset, whence);
  }
  ssize_t pread(int fd, void *buffer, size_t count, off_t offset) override {
    if (auto o = transfer(Op::Read, count); o.fail) return failed(o, EIO, ssize_t{-1});
    return target().pread(fd, buffer, count, offset);
  }
  ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) override {
    if (auto o = transfer(Op::Write, count); o.fail) return failed(o, ENOSPC, ssize_t{-1});
    return target().pwrite(fd, buffer, count, offset);
  }
  int close(int fd) override {
    const Outcome o = check(Op::Close);
    const int rc = target().close(fd);
    return o.fail ? failed(o, EIO, -1) : rc;
  }
  int unlink(const char *path) override {
    if (auto o = check(Op::Remove); o.fail) return failed(o, EACCES, -1);
    return target().unlink(path);
  }
  int rename(const char *from, const char *to) override {
    if (auto o = check(Op::Rename); o.fail) return failed(o, EACCES, -1);
    return target().rename(from, to);
  }
  int rename_noreplace(const char *from, const char *to) override {
    if (auto o = check(Op::Rename); o.fail) return failed(o, EACCES, -1);
    return target().rename_noreplace(from, to);
  }
  int mkdir(const char *path, mode_t mode) override {
    if (auto o = check(Op::MakeDir); o.fail) return failed(o, EACCES, -1);
    return target().mkdir(path, mode);
  }
  int mkstemp(char *name_template) override {
    if (auto o = check(Op::Open); o.fail) return failed(o, EACCES, -1);
    return target().mkstemp(name_template);
  }
  int stat(const char *path, struct stat *st) override {
    if (auto o = check(Op::Stat); o.fail) return failed(o, EIO, -1);
    return target().stat(path, st);
  }
  int fstat(int fd, struct stat *st) override {
    if (auto o = check(Op::Stat); o.fail) return failed(o, EIO, -1);
    return target().fstat(fd, st);
  }
  int lstat(const char *path, struct stat *st) override {
    if (auto o = check(Op::Stat); o.fail) return failed(o, EIO, -1);
    return target().lstat(path, st);
  }
  int access(const char *path, int mode) override {
    if (auto o = check(Op::Access); o.fail) return failed(o, EACCES, -1);
    return target().access(path, mode);
  }
  int fchmod(int fd, mode_t mode) override {
    if (auto o = check(Op::Chmod); o.fail) return failed(o, EPERM, -1);
    return target().fchmod(fd, mode);
  }
  int fsync(int fd) override {
    if (auto o = check(Op::Sync); o.fail) return failed(o, EIO, -1);
    return target().fsync(fd);
  }
  int fdatasync(int fd) override {
    if (auto o = check(Op::Sync); o.fail) return failed(o, EIO, -1);
    return target().fdatasync(fd);
  }
  int fsync_directory(const char *folder) override {
    if (auto o = check(Op::Sync); o.fail) return failed(o, EIO, -1);
    return target().fsync_directory(folder);
  }
  int ftruncate(int fd, off_t length) override {
    if (auto o = check(Op::Truncate); o.fail) return failed(o, EIO, -1);
    return target().ftruncate(fd, length);
  }
  int fcntl_lock(int fd, int command, struct flock *lock) override {
    const bool taking = command != F_OFD_GETLK && lock->l_type != F_UNLCK;
    if (taking) {
      if (auto o = check(Op::RangeLock); o.fail) return failed(o, ENOLCK, -1);
    }
    return target().fcntl_lock(fd, command, lock);
  }
  ssize_t readlink(const char *path, char *buffer, size_t size) override {
    const Outcome o = check(Op::Readlink);
    if (o.fail && o.mode == Mode::Fail) return failed(o, EACCES, ssize_t{-1});
    const ssize_t n = target().readlink(path, buffer, size);
    return o.fail && n > 0 ? n / 2 : n;
  }

  int shm_open(const char *name, int flags, mode_t mode) override {
    if (auto o = check(Op::ShmOpen); o.fail) return failed(o, EACCES, -1);
    return target().shm_open(name, flags, mode);
  }
  int shm_size(int fd, off_t length) override {
    if (auto o = check(Op::ShmSize); o.fail) return failed(o, ENOSPC, -1);
    return target().shm_size(fd, length);
  }
  void *mmap(void *address, size_t length, int protection, int flags, int fd,
             off_t offset) override {
    if (auto o = check(Op::Map); o.fail) return failed(o, ENOMEM, MAP_FAILED);
    return target().mmap(address, length, protection, flags, fd, offset);
  }
  int munmap(void *address, size_t length) override {
    if (auto o = check(Op::Unmap); o.fail) return failed(o, EINVAL, -1);
    return target().munmap(address, length);
  }
  int shm_unlink(const char *name) override {
    if (auto o = check(Op::ShmUnlink); o.fail) return failed(o, EACCES, -1);
    return target().shm_unlink(name);
  }

  int alive(pid_t pid) override {
    if (auto o = check(Op::Alive); o.fail) return failed(o, ESRCH, -1);
    return target().alive(pid);
  }
  int signal(pid_t pid, int sig) override {
    if (auto o = check(Op::Signal); o.fail) return failed(o, EPERM, -1);
    return target().signal(pid, sig);
  }

  int inotify_init1(int flags) override {
    if (auto o = check(Op::Watch); o.fail) return failed(o, ENOSPC, -1);
    return target().inotify_init1(flags);
  }
  int inotify_add_watch(int fd, const char *path, uint32_t mask) override {
    if (auto o = check(Op::Watch); o.fail) return failed(o, ENOSPC, -1);
    return target().inotify_add_watch(fd, path, mask);
  }

  void *malloc(size_t size) override {
    if (auto o = check(Op::Alloc); o.fail) return failed(o, ENOMEM, static_cast<void *>(nullptr));
    return target().malloc(size);
  }

 private:
  // A transfer armed short goes on with half the bytes; one of no bytes fails instead.
  static Outcome transfer(Op op, size_t &count) {
    const Outcome o = check(op);
    if (o.fail && o.mode == Mode::Short && count > 0) {
      count /= 2;
      return {};
    }
    return o;
  }
};

// Made once and never destroyed: a descriptor may still be closed through them at exit.
CrashOs &crash_os() {
  static CrashOs *wrapper = new CrashOs(posix_os());
  return *wrapper;
}
FaultOs &fault_os() {
  static FaultOs *wrapper = new FaultOs(crash_os());
  return *wrapper;
}
std::mutex g_install_mutex;
bool g_installed = false;  // the two wrappers are in the chain of the seam

void install() {
  std::lock_guard<std::mutex> hold(g_install_mutex);
  if (g_installed) return;
  crash_os().set_target(os());
  set_os(&fault_os());
  g_installed = true;
}

// A wrapper installed after arming stays in front: the two then stay in the chain, doing nothing.
void uninstall() {
  std::lock_guard<std::mutex> hold(g_install_mutex);
  if (!g_installed || &os() != &fault_os()) return;
  set_os(&crash_os().target());
  g_installed = false;
}

}  // namespace

void arm(Op op, unsigned nth, Mode mode, int error, bool sticky) {
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    Arming &a = slot(op);
    if (!a.armed) g_armed_count.fetch_add(1, std::memory_order_release);
    a.armed = true;
    a.countdown = nth == 0 ? 1 : nth;
    a.mode = mode;
    a.error = error;
    a.sticky = sticky;
    a.firing = false;
  }
  install();
}

void disarm(Op op) {
  std::lock_guard<std::mutex> hold(g_mutex);
  Arming &a = slot(op);
  if (a.armed) g_armed_count.fetch_sub(1, std::memory_order_release);
  a.armed = false;
  a.firing = false;
}

void reset() {
  crash_os().forget_entries();
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    for (auto &a : g_armings) a = Arming{};
    g_armed_count.store(0, std::memory_order_release);
    g_crash = Crash{};
    g_crash_armed.store(false, std::memory_order_release);
  }
  uninstall();
}

void arm_crash(unsigned nth, bool torn) {
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_crash = Crash{true, nth == 0 ? 1 : nth, torn, false, false, false};
    g_track_entries = false;
    g_crash_armed.store(true, std::memory_order_release);
  }
  install();
}

void arm_power_loss(unsigned nth, bool torn) {
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_crash = Crash{true, nth == 0 ? 1 : nth, torn, false, false, false};
    g_track_entries = true;
    g_crash_armed.store(true, std::memory_order_release);
  }
  install();
}

void lose_power() {
  crash_os().lose_power();
}

void arm_stop(unsigned nth, bool torn) {
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_crash = Crash{true, nth == 0 ? 1 : nth, torn, false, true, false};
    g_track_entries = false;
    g_crash_armed.store(true, std::memory_order_release);
  }
  install();
}

bool crashed() {
  return has_crashed();
}

unsigned fired(Op op) {
  std::lock_guard<std::mutex> hold(g_mutex);
  return slot(op).fired;
}

Outcome check(Op op) {
  if (g_armed_count.load(std::memory_order_acquire) == 0) return {};
  std::lock_guard<std::mutex> hold(g_mutex);
  Arming &a = slot(op);
  if (!a.armed) return {};
  if (!a.firing) {
    if (--a.countdown > 0) return {};
    if (a.sticky) {
      a.firing = true;
    } else {
      a.armed = false;
      g_armed_count.fetch_sub(1, std::memory_order_release);
    }
  }
  ++a.fired;
  return Outcome{true, a.mode, a.error};
}

void reclaim_discardable() {
  g_epoch.fetch_add(1, std::memory_order_relaxed);
}
uint32_t reclaim_epoch() {
  return g_epoch.load(std::memory_order_relaxed);
}

}  // namespace plat::fault
