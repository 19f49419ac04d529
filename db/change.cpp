#include "db/change.h"

#include <morix/morixdb.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/hotkeys.h"
#include "db/index.h"
#include "db/journal.h"
#include "db/mfile.h"
#include "platform/file.h"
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

// The descriptor that holds the writer lock in this process, and the file it locks.
HFILE g_writer = HFILE_ERROR;
dev_t g_writer_device = 0;
ino_t g_writer_inode = 0;
// The descriptor holding the commit lock of the change or load in progress.
HFILE g_commit = HFILE_ERROR;
bool g_commit_borrowed = false;  // g_commit is g_writer

bool same_file(const struct stat &st) {
  return st.st_dev == g_writer_device && st.st_ino == g_writer_inode;
}

FileStamp stamp_of(const char *path) {
  struct stat st {};
  if (plat::os().stat(path, &st) != 0) return FileStamp{};
  return FileStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                   int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool same_stamp(const FileStamp &a, const FileStamp &b) {
  return a.device == b.device && a.inode == b.inode && a.length == b.length &&
         a.modified_ns == b.modified_ns;
}

void close_writer() {
  if (g_writer != HFILE_ERROR) _lclose(g_writer);
  g_writer = HFILE_ERROR;
  g_writer_device = 0;
  g_writer_inode = 0;
}

// True when a live process of this instance holds the writer lock of path.
bool instance_holds_writer(const char *path) {
  ChangeState &c = state().change;
  if (c.holder_pid == 0) return false;
  if (c.holder_pid == plat::os().self()) {
    struct stat st {};
    if (g_writer != HFILE_ERROR && plat::os().stat(path, &st) == 0 && same_file(st)) return true;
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
  OFSTRUCT where{};
  HFILE h = OpenFile(path, &where, OF_READWRITE);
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
  ChangeState &c = state().change;
  c.holder_pid = plat::os().self();
  c.holder_start = plat::instance::process_start(c.holder_pid);
  return Lock::Taken;
}

bool take_commit(const char *path, bool exclusive) {
  g_commit_borrowed = g_writer != HFILE_ERROR;
  if (g_commit_borrowed) {
    struct stat st {};
    g_commit_borrowed = plat::os().stat(path, &st) == 0 && same_file(st);
  }
  if (g_commit_borrowed) {
    g_commit = g_writer;
  } else {
    OFSTRUCT where{};
    g_commit = OpenFile(path, &where, exclusive ? OF_READWRITE : OF_READ);
    if (g_commit == HFILE_ERROR) return report_system_failure(plat::last_file_error());
  }
  const Lock taken = lock_waiting(g_commit, kCommitByte, exclusive, kWaitSteps);
  if (taken == Lock::Taken) return true;
  const int e = plat::last_file_error();
  if (!g_commit_borrowed) _lclose(g_commit);
  g_commit = HFILE_ERROR;
  if (taken == Lock::Failed) return report_system_failure(e);
  return report_busy(path);
}

void drop_commit() {
  if (g_commit == HFILE_ERROR) return;
  plat::unlock_range(g_commit, kCommitByte);
  if (!g_commit_borrowed) _lclose(g_commit);
  g_commit = HFILE_ERROR;
}

// Loads the file again into the instance: after a failed change, or a change by another program.
void reload() {
  DbState &s = state();
  cache_clear();
  discard_key_table();
  if (!load_file() || !load_key_table()) return;
  s.change.seen = stamp_of(file_path());
  s.change.physical_length = s.change.seen.length;
}

bool pending_in_memory() {
  for (uint8_t c : state().changed)
    if (c) return true;
  return false;
}

// Puts back a journal that no live change is writing: this instance holds the writer lock (its
// holder died in a change), or nobody does.
bool recover_journal(const char *path) {
  if (plat::file_kind(journal::path_of(path).c_str()) != plat::FileKind::Regular) return true;
  if (!instance_holds_writer(path) && take_writer(path, 0) != Lock::Taken)
    return true;  // another program's change, or one for the writes to report
  return journal::recover(path) != journal::Recovery::Failed;
}

}  // namespace

Change::Change(bool creating) {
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
  c.creating = creating ? 1 : 0;
  const char *path = file_path();
  if (creating) {
    ready_ = journal::start(path, -1);
    return;
  }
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
    // While nobody here held the file, another program may have changed it.
    if (s.begun && !same_stamp(stamp_of(path), c.seen)) reload();
  }
  if (!take_commit(path, true)) return;
  c.original_length = stamp_of(path).length;
  ready_ = journal::start(path, c.original_length);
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
  bool on_disk = false;
  if (succeeded && ready_) on_disk = journal::commit();
  if (!on_disk) {
    const bool touched = c.wrote || journal::active() || c.creating;
    journal::roll_back();
    if (!c.creating && ready_ && (touched || pending_in_memory())) reload();
  } else if (!c.creating) {
    c.seen = stamp_of(file_path());
    c.physical_length = c.seen.length;
  }
  drop_commit();
  c.owner_tid = 0;
  c.depth = 0;
  c.wrote = 0;
  c.creating = 0;
  return on_disk;
}

bool change_protect(int32_t offset, int32_t count) {
  if (state().change.owner_tid == 0) return true;  // a recording, beyond everything in use
  return journal::protect(offset, count);
}

bool change_protect_all(const WriteSpan *spans, size_t n) {
  if (state().change.owner_tid == 0) return true;
  std::vector<journal::Span> list;
  for (size_t i = 0; i < n; ++i) list.push_back({spans[i].offset, spans[i].count});
  return journal::protect(list.data(), list.size());
}

void change_wrote(int32_t offset, int32_t count) {
  ChangeState &c = state().change;
  c.physical_length = std::max<int64_t>(c.physical_length, int64_t{offset} + count);
  if (c.owner_tid != 0) {
    c.wrote = 1;
  } else {
    // A recording's own write is no change by another program.
    c.seen = stamp_of(file_path());
  }
}

bool prepare_load() {
  const char *path = file_path();
  struct stat st {};
  if (g_writer != HFILE_ERROR && (plat::os().stat(path, &st) != 0 || !same_file(st)))
    release_file();
  if (!recover_journal(path)) return false;
  state().change.physical_length = stamp_of(path).length;
  if (plat::file_kind(path) != plat::FileKind::Regular) return true;  // made afresh, or refused
  return take_commit(path, false);
}

void finish_load() {
  DbState &s = state();
  s.change.seen = stamp_of(file_path());
  s.change.physical_length = s.change.seen.length;
  drop_commit();
}

void release_file() {
  ChangeState &c = state().change;
  if (c.holder_pid == plat::os().self()) c.holder_pid = 0;
  close_writer();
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
  const char *path = file_path();
  if (creating) {
    journal::recover(path);
    s.begun = 0;
    return;
  }
  recover_journal(path);
  if (s.begun) reload();
}

}  // namespace db
