// Changes of the macro file: every export that writes the file runs its work inside a Change, which
// makes the work atomic on disk (db/journal.h) and keeps other instances from changing the same
// file at the same time.
//
// Two advisory locks (open-file-description locks, so that the file's other descriptors in the
// process do not drop them) order the programs of a file, as SQLite's do:
// - the writer lock: held by the instance that changes the file, from its first change that writes
//   until DB_END (a change that writes nothing lets go of it again), and by a recording;
// - the commit lock: held exclusively by a change while it runs, and shared by a program that loads
//   the file, so that no program loads a file half changed.
// Every load takes the commit lock first and only then looks for a hot journal (one left by a
// change whose program died): that one is put back under the writer and commit locks, and the file
// is loaded again. Before a change, an instance that did not hold the writer lock reloads the file
// when another program changed it meanwhile.
//
// REQUIRES for everything here: the instance lock is held (db::Access).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/file.h"

namespace db {

class Change {
 public:
  // Edit: a change of an existing file. Create: the making of a new file, which is written under a
  // temporary name (db/create.h) and needs neither journal nor lock. Record: a change before a
  // recording, which keeps the writer lock for the recording's writes beyond the file's end.
  enum Kind { kEdit, kCreate, kRecord };
  // Opens the change, or joins the one this thread has open (nested exports). When the file is
  // held by another instance, or a journal left beside it cannot be dealt with, the change is not
  // ready: the reason is on the error stack and nothing may be written.
  explicit Change(Kind kind = kEdit);
  ~Change();  // a change that did not succeed is rolled back
  Change(const Change &) = delete;
  Change &operator=(const Change &) = delete;

  bool ready() const { return ready_; }
  // Ends the work: succeeded says whether it did. The outermost change then makes the file durable,
  // or puts it back as it was before and reloads the instance from it. Returns true when the change
  // is on disk (or not outermost and succeeded).
  bool finish(bool succeeded);

 private:
  Kind kind_;
  bool outermost_ = false;
  bool ready_ = false;
  bool finished_ = false;
  bool took_writer_ = false;
};

// The file's writer and commit locks and the change's journal follow every file_write.
// Before a write into the file inside a change: journals the bytes the file holds there and, in
// the header area, the bytes about to be written (false: do not write).
bool change_protect(int32_t offset, int32_t count, const void *after);
// The same for the structures a write-back is about to write, with one sync.
struct WriteSpan {
  int32_t offset, count;
  const uint8_t *after;  // the bytes to be written, or null
};
bool change_protect_all(const WriteSpan *spans, size_t n);
// After a write: the file now reaches at least offset + count.
void change_wrote(int32_t offset, int32_t count);
// The descriptor writes of the file go through: open for reading and writing while this process
// holds the writer lock (a change or a recording); HFILE_ERROR when each write opens the file.
HFILE change_write_fd();

// Runs work (which reads the file through the descriptor it is given) under the commit lock shared,
// after putting back a hot journal or refusing to read a file that one would put back. With hold,
// the descriptor becomes the instance's held reader (db/mfile.h), else it is closed after. False
// when the file cannot be opened, stays busy, or its journal cannot be dealt with (reason on the
// error stack), or when work fails.
bool under_loading_lock(const std::function<bool()> &work, bool hold);
bool under_loading_lock(const std::function<bool(HFILE)> &work);
// After a load: records what was loaded, so that a change by another program is seen.
void loaded();

// DB_END: lets go of the file's locks when this process holds them (DB_BEGIN: when they are of
// another file).
void release_file();
void release_other_file();

// Called under the lock when the change in the instance belongs to no live thread: a holder died
// in it. Puts the file back from its journal and reloads the instance.
void recover_abandoned_change();

}  // namespace db
