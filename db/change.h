// Changes of the macro file: every export that writes the file runs its work inside a Change, which
// makes the work atomic on disk (db/journal.h) and keeps other instances from changing the same
// file at the same time.
//
// An instance that changes a file holds its writer lock (an open-file-description lock, so that the
// file's other descriptors in the process do not drop it) from its first change until DB_END; a
// change also holds the commit lock, which a program that loads the file holds shared, so that no
// program loads a file half changed. Before a change, an instance that did not hold the writer lock
// reloads the file when another program changed it meanwhile.
//
// REQUIRES for everything here: the instance lock is held (db::Access).
#pragma once

#include <cstddef>
#include <cstdint>

namespace db {

class Change {
 public:
  // Opens the change, or joins the one this thread has open (nested exports). When the file is
  // held by another instance, or its journal cannot be started, the change is not ready: the reason
  // is on the error stack and nothing may be written.
  explicit Change(bool creating = false);
  ~Change();  // a change that did not succeed is rolled back
  Change(const Change &) = delete;
  Change &operator=(const Change &) = delete;

  bool ready() const { return ready_; }
  // Ends the work: succeeded says whether it did. The outermost change then makes the file durable,
  // or puts it back as it was before and reloads the instance from it. Returns true when the change
  // is on disk (or not outermost and succeeded).
  bool finish(bool succeeded);

 private:
  bool outermost_ = false;
  bool ready_ = false;
  bool finished_ = false;
};

// The file's writer and commit locks and the change's journal follow every file_write.
// Before a write into the file inside a change: journals the bytes (false: do not write).
bool change_protect(int32_t offset, int32_t count);
// The same for the structures a write-back is about to write, with one sync.
struct WriteSpan {
  int32_t offset, count;
};
bool change_protect_all(const WriteSpan *spans, size_t n);
// After a write: the file now reaches at least offset + count.
void change_wrote(int32_t offset, int32_t count);

// Loading the file: holds the commit lock shared while the file is read, so that no change of
// another instance is half way; puts back a journal that no live program is writing.
// False when the file stays busy or its journal cannot be put back (reason on the error stack).
bool prepare_load();
void finish_load();  // records what was loaded (for reloads) and lets go of the commit lock

// DB_END: lets go of the file's locks when this process holds them.
void release_file();

// Called under the lock when the change in the instance belongs to no live thread: a holder died
// in it. Puts the file back from its journal and reloads the instance.
void recover_abandoned_change();

}  // namespace db
