#include "db/change.h"

#include <morix/morixdb.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/errors.h"
#include "db/hotkeys.h"
#include "db/index.h"
#include "db/journal.h"
#include "db/mfile.h"
#include "platform/instance.h"
#include "platform/os.h"

namespace db {
namespace {

// Lock bytes far beyond any offset a macro file can use (offsets are 32-bit), so that a lock never
// covers data a reader of the file might lock for its own reasons.
constexpr int64_t kWriterByte = int64_t{1} << 40;
constexpr int64_t kCommitByte = kWriterByte + 1;
constexpr int kWaitSteps = 200;  // of 10 ms: how long a program waits for another one's change
constexpr useconds_t kWaitStep = 10000;
constexpr int kLoadRounds = 4;  // hot journals put back before a load gives up

// The descriptor that holds the writer lock in this process (opened for reading and writing), the
// file it locks, and the process that opened it (a forked child does not hold its parent's lock).
HFILE g_writer = HFILE_ERROR;
dev_t g_writer_device = 0;
ino_t g_writer_inode = 0;
int32_t g_writer_pid = 0;
// The descriptor a change writes through when another member of the instance holds the writer lock.
HFILE g_change_fd = HFILE_ERROR;
// The descriptor holding the commit lock of the change or load in progress (not owned here).
HFILE g_commit = HFILE_ERROR;

bool writer_here() {
  return g_writer != HFILE_ERROR && g_writer_pid == plat::instance::this_pid();
}

FileStamp stamp_of(const struct stat &st) {
  return FileStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                   int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

FileStamp stamp_of(const char *path) {
  struct stat st {};
  if (plat::os().stat(path, &st) != 0) return FileStamp{};
  return stamp_of(st);
}

FileStamp stamp_of(HFILE fd) {
  struct stat st {};
  if (plat::os().fstat(fd, &st) != 0) return FileStamp{};
  return stamp_of(st);
}

bool same_stamp(const FileStamp &a, const FileStamp &b) {
  return a.device == b.device && a.inode == b.inode && a.length == b.length &&
         a.modified_ns == b.modified_ns;
}

void close_writer() {
  if (writer_here()) _lclose(g_writer);
  g_writer = HFILE_ERROR;
  g_writer_device = 0;
  g_writer_inode = 0;
  g_writer_pid = 0;
}

void close_change_fd() {
  if (g_change_fd != HFILE_ERROR) _lclose(g_change_fd);
  g_change_fd = HFILE_ERROR;
}

// Lets go of the writer lock this process holds.
void release_writer() {
  ChangeState &c = state().change;
  if (c.holder_pid == plat::os().self()) c.holder_pid = 0;
  close_writer();
}

// True when a live process of this instance holds the writer lock of path.
bool instance_holds_writer(const char *path) {
  ChangeState &c = state().change;
  if (c.holder_pid == 0) return false;
  if (c.holder_pid == plat::os().self()) {
    struct stat st {};
    if (writer_here() && plat::os().stat(path, &st) == 0 && st.st_dev == g_writer_device &&
        st.st_ino == g_writer_inode)
      return true;
  } else if (plat::instance::process_alive(c.holder_pid, c.holder_start)) {
    // Another member holds it on the file the instance loaded.
    const FileStamp now = stamp_of(path);
    if (now.inode == c.seen.inode && now.device == c.seen.device) return true;
  }
  c.holder_pid = 0;
  return false;
}

enum class Lock { Taken, Busy, Failed };

// Retries an advisory lock for a short while as long as another program holds it; any other
// failure is the system's (no lock support, no memory for it) and is not waited out.
Lock lock_waiting(HFILE h, int64_t byte, bool exclusive, int steps) {
  for (int i = 0;; ++i) {
    if (plat::lock_range(h, byte, exclusive) == 0) return Lock::Taken;
    const int e = plat::last_file_error();
    if (e != EAGAIN && e != EACCES) return Lock::Failed;
    if (i >= steps) return Lock::Busy;
    plat::os().usleep(kWaitStep);
  }
}

// The file could not be opened or locked for a reason of the system's: 7066 with that reason.
bool report_system_failure(int e) {
  if (e <= 0) e = EIO;
  MERROR(MSG_7066);
  MERR_STRING(std::strerror(e));
  return false;
}

bool report_busy(const char *path) {
  MERROR(MSG_7862);
  char detail[64];
  const int holder = plat::lock_holder(path);
  if (holder > 0)
    std::snprintf(detail, sizeof detail, "held by process %d", holder);
  else
    std::snprintf(detail, sizeof detail, "held by another program");
  MERR_STRING(detail);
  return false;
}

Lock take_writer(const char *path, int steps) {
  close_writer();
  HFILE h = plat::open_file(path, true);
  if (h == HFILE_ERROR) return Lock::Failed;
  const Lock taken = lock_waiting(h, kWriterByte, true, steps);
  if (taken != Lock::Taken) {
    _lclose(h);
    return taken;
  }
  struct stat st {};
  plat::os().fstat(h, &st);
  g_writer = h;
  g_writer_device = st.st_dev;
  g_writer_inode = st.st_ino;
  g_writer_pid = plat::instance::this_pid();
  ChangeState &c = state().change;
  c.holder_pid = plat::os().self();
  c.holder_start = plat::instance::process_start(c.holder_pid);
  return Lock::Taken;
}

// Takes the commit lock on h (open for writing when exclusive): 7862 when it stays busy.
bool take_commit(const char *path, HFILE h, bool exclusive) {
  const Lock taken = lock_waiting(h, kCommitByte, exclusive, kWaitSteps);
  if (taken == Lock::Taken) {
    g_commit = h;
    return true;
  }
  if (taken == Lock::Failed) return report_system_failure(plat::last_file_error());
  return report_busy(path);
}

void drop_commit() {
  if (g_commit == HFILE_ERROR) return;
  plat::unlock_range(g_commit, kCommitByte);
  g_commit = HFILE_ERROR;
}

// The descriptor a change of path goes through: the writer's, or (another member of the instance
// holding the writer lock) one of its own. HFILE_ERROR with the reason reported.
HFILE open_for_change(const char *path) {
  if (writer_here()) return g_writer;
  close_change_fd();
  g_change_fd = plat::open_file(path, true);
  if (g_change_fd == HFILE_ERROR) report_system_failure(plat::last_file_error());
  return g_change_fd;
}

// Loads the file again into the instance: after a failed change, or a change by another program.
void reload() {
  DbState &s = state();
  cache_clear();
  discard_key_table();
  drop_reader();
  if (!load_file() || !load_key_table()) return;
  s.change.seen = stamp_of(file_path());
  s.change.physical_length = s.change.seen.length;
}

bool pending_in_memory() {
  for (uint8_t c : state().changed)
    if (c) return true;
  return false;
}

// A journal at path's journal name, found under the commit lock: put back under the writer and
// commit locks (taken here unless this instance holds them), or only examined when this program
// cannot write the file.
journal::Recovery recover_hot(const char *path) {
  using journal::Recovery;
  const bool held = instance_holds_writer(path);
  if (!held) {
    const Lock taken = take_writer(path, kWaitSteps);
    if (taken == Lock::Busy) {
      report_busy(path);
      return Recovery::Failed;
    }
    if (taken == Lock::Failed) {
      const int e = plat::last_file_error();
      if (e == EACCES || e == EROFS || e == EPERM) return journal::recover(path, HFILE_ERROR, e);
      report_system_failure(e);
      return Recovery::Failed;
    }
  }
  Recovery r = Recovery::Failed;
  const HFILE h = open_for_change(path);
  if (h != HFILE_ERROR && take_commit(path, h, true)) {
    r = journal::recover(path, h);
    drop_commit();
  }
  close_change_fd();
  if (!held) release_writer();
  return r;
}

}  // namespace

Change::Change(Kind kind) : kind_(kind) {
  DbState &s = state();
  ChangeState &c = s.change;
  const uint32_t me = plat::instance::thread_id();
  if (c.owner_tid == me && c.depth > 0) {
    ++c.depth;
    ready_ = true;
    return;
  }
  outermost_ = true;
  c.owner_tid = me;
  c.depth = 1;
  c.wrote = 0;
  c.creating = kind == kCreate ? 1 : 0;
  journal::forget();
  // A new file is written under a name of its own until it is complete: nothing to lock or undo.
  if (kind == kCreate) {
    ready_ = true;
    return;
  }
  const char *path = file_path();
  // A file that cannot be written is left to the writes, which report why.
  if (plat::file_kind(path) != plat::FileKind::Regular || file_access(2) != 0) {
    ready_ = true;
    return;
  }
  if (!instance_holds_writer(path)) {
    const Lock taken = take_writer(path, kWaitSteps);
    if (taken != Lock::Taken) {
      if (taken == Lock::Busy)
        report_busy(path);
      else
        report_system_failure(plat::last_file_error());
      return;
    }
    took_writer_ = true;
  }
  const HFILE h = open_for_change(path);
  if (h == HFILE_ERROR || !take_commit(path, h, true)) return;
  // A change whose program died is put back first; a journal that cannot be, or that is not to be
  // trusted, keeps this one from starting (its name is taken).
  if (journal::present(path)) {
    const journal::Recovery r = journal::recover(path, h);
    if (r == journal::Recovery::Failed || r == journal::Recovery::Ignored) return;
  }
  // While nobody here held the file, another program may have changed it (or a journal put it
  // back).
  if (s.begun && !same_stamp(stamp_of(path), c.seen)) reload();
  c.original_length = plat::file_length(h);
  journal::start(path, h, c.original_length);
  ready_ = true;
}

Change::~Change() {
  if (!finished_) finish(false);
}

bool Change::finish(bool succeeded) {
  finished_ = true;
  DbState &s = state();
  ChangeState &c = s.change;
  if (!outermost_) {
    if (c.depth > 1) --c.depth;
    return succeeded;
  }
  const bool wrote = c.wrote != 0;
  const bool journalled = journal::active();
  bool on_disk = false;
  if (kind_ == kCreate) {
    on_disk = succeeded;
  } else {
    if (succeeded && ready_) on_disk = journal::commit(wrote);
    if (!on_disk) {
      // Once the file is whole again, "file may be corrupted" no longer holds.
      if (ready_ && journal::roll_back(wrote)) drop_number(s.errors, MSG_7034);
      if (ready_ && (wrote || journalled || pending_in_memory())) reload();
    } else if (wrote || journalled) {
      c.seen = stamp_of(file_path());
      c.physical_length = c.seen.length;
    }
  }
  drop_commit();
  close_change_fd();
  // Holding the file for nothing would keep other programs out for as long as this one runs.
  if (took_writer_ && !wrote && !journalled && kind_ != kRecord) release_writer();
  c.owner_tid = 0;
  c.depth = 0;
  c.wrote = 0;
  c.creating = 0;
  return on_disk;
}

bool change_protect(int32_t offset, int32_t count, const void *after) {
  const ChangeState &c = state().change;
  if (c.owner_tid == 0 || c.creating) return true;  // a recording, or a file not yet in place
  const journal::Span span{offset, count, static_cast<const uint8_t *>(after)};
  return journal::protect(&span, 1);
}

bool change_protect_all(const WriteSpan *spans, size_t n) {
  const ChangeState &c = state().change;
  if (c.owner_tid == 0 || c.creating) return true;
  std::vector<journal::Span> list;
  for (size_t i = 0; i < n; ++i) list.push_back({spans[i].offset, spans[i].count, spans[i].after});
  return journal::protect(list.data(), list.size());
}

void change_wrote(int32_t offset, int32_t count) {
  ChangeState &c = state().change;
  c.physical_length = std::max<int64_t>(c.physical_length, int64_t{offset} + count);
  if (c.owner_tid != 0) {
    c.wrote = 1;
  } else {
    // A recording's own write is no change by another program.
    c.seen = writer_here() ? stamp_of(g_writer) : stamp_of(file_path());
  }
}

HFILE change_write_fd() {
  const ChangeState &c = state().change;
  if (g_change_fd != HFILE_ERROR && c.owner_tid != 0) return g_change_fd;
  return writer_here() && c.holder_pid == plat::instance::this_pid() ? g_writer : HFILE_ERROR;
}

namespace {
bool load_rounds(const std::function<bool(HFILE)> &work, bool hold) {
  const char *path = file_path();
  bool trust_journal = true;
  for (int round = 0; round < kLoadRounds; ++round) {
    const HFILE h = plat::open_file(path, false);
    if (h == HFILE_ERROR) return report_system_failure(plat::last_file_error());
    if (hold) hold_reader(h);
    auto let_go = [&] {
      if (!hold) _lclose(h);
    };
    if (!take_commit(path, h, false)) {
      let_go();
      return false;
    }
    if (trust_journal && journal::present(path)) {
      drop_commit();
      let_go();
      const journal::Recovery r = recover_hot(path);
      if (r == journal::Recovery::Failed) return false;
      // Left where it is: the file is read as it is, with the warning pending.
      if (r == journal::Recovery::Ignored) trust_journal = false;
      continue;
    }
    const bool ok = work(h);
    drop_commit();
    let_go();
    return ok;
  }
  return report_busy(path);
}
}  // namespace

bool under_loading_lock(const std::function<bool()> &work, bool hold) {
  return load_rounds([&](HFILE) { return work(); }, hold);
}

bool under_loading_lock(const std::function<bool(HFILE)> &work) {
  return load_rounds(work, false);
}

void loaded() {
  DbState &s = state();
  const HFILE h = held_reader();
  s.change.seen = h != HFILE_ERROR ? stamp_of(h) : stamp_of(file_path());
  s.change.physical_length = s.change.seen.length;
}

void release_file() {
  release_writer();
  close_change_fd();
}

void release_other_file() {
  const char *path = file_path();
  struct stat st {};
  if (writer_here() && (plat::os().stat(path, &st) != 0 || st.st_dev != g_writer_device ||
                        st.st_ino != g_writer_inode))
    release_file();
}

void recover_abandoned_change() {
  DbState &s = state();
  ChangeState &c = s.change;
  if (c.owner_tid == 0 || c.owner_tid == plat::instance::thread_id()) return;
  // The holder of the lock died inside a change: its journal puts the file back, and what it left
  // half changed in the instance is read again from the file.
  const bool creating = c.creating;
  c.owner_tid = 0;
  c.depth = 0;
  c.wrote = 0;
  c.creating = 0;
  if (creating) {
    // Its temporary file goes with the next creation.
    s.begun = 0;
    return;
  }
  const char *path = file_path();
  if (journal::present(path)) recover_hot(path);
  if (s.begun) reload();
}

}  // namespace db
