// Fault injection: tests make the platform's allocations, locks, file operations and other calls to
// the operating system fail or fall short.
//
// arm(op, n) makes the n-th next call of op fail (n = 1: the very next one); with sticky set, that
// call and every later one fail until disarmed. Short transfers move fewer bytes than asked instead
// of failing (half of them: reads, writes, readlink). The SQLite-style loop is: for n = 1, 2, 3 ...
// arm(op, n), run, check, until fired(op) == 0 (tests/support/fault_loop.h runs it).
//
// The calls to the operating system fail in a wrapper of the seam (platform/os.h) that arming
// installs in front of the seam in use and reset() removes, so the code under test runs unchanged.
// An injected failure returns what the call returns on failure, with errno the armed error or the
// call's usual one (given below). Only the memory blocks' own rules check here directly: a fixed
// region that cannot be allocated or resized (Alloc) and a block that cannot be locked (Lock).
#pragma once

#include <cstdint>

namespace plat::fault {

enum class Op : uint8_t {
  Alloc,      // ENOMEM: malloc of a heap block; allocating or resizing a fixed region
  Lock,       // of a memory block
  Open,       // EACCES: open, mkstemp
  Seek,       // EINVAL
  Read,       // EIO
  Write,      // ENOSPC
  Sync,       // EIO: fsync, fdatasync, the sync of a folder
  Truncate,   // EIO: ftruncate of a file
  Remove,     // EACCES: unlink
  RangeLock,  // ENOLCK: taking (not dropping) an advisory lock on a byte of a file
  Stat,       // EIO: stat, fstat
  Access,     // EACCES
  Rename,     // EACCES
  MakeDir,    // EACCES: mkdir
  Chmod,      // EPERM: fchmod
  Close,      // EIO: the descriptor is closed all the same, as Linux does
  Readlink,   // EACCES
  ShmOpen,    // EACCES
  ShmSize,    // ENOSPC: ftruncate of a shared-memory segment
  Map,        // ENOMEM: mmap
  Unmap,      // EINVAL: munmap; the mapping stays
  ShmUnlink,  // EACCES: shm_unlink; the segment stays
  Alive,      // ESRCH: kill(pid, 0) finds no such process
  Signal,     // EPERM: kill(pid, sig)
  Watch,      // ENOSPC: inotify_init1, inotify_add_watch
  Count
};
enum class Mode : uint8_t { Fail, Short };

void arm(Op op, unsigned nth, Mode mode = Mode::Fail, int error = 0, bool sticky = false);
void disarm(Op op);
void reset();  // disarms everything, clears the fired counts, ends a crash, removes the wrapper
unsigned fired(Op op);

struct Outcome {
  bool fail = false;
  Mode mode = Mode::Fail;
  int error = 0;  // errno to report; 0 means the operation's usual one
};
// Counts one call of op and says whether it fails.
Outcome check(Op op);

// Crash: from the nth write on (every write of any file counts), nothing reaches the file system
// any more, as if the process had died just before that write: writes, syncs, truncations,
// renames and removals report success and do nothing, and files can no longer be created. With
// torn, the nth write first puts down the first half of its bytes, as a power loss in the middle
// of it would. reset() ends it.
void arm_crash(unsigned nth, bool torn = false);
// A power loss: the crash of arm_crash, and besides, the folder entries made, renamed or removed
// since their folder was last synced (sync_directory_of) are tracked; lose_power() then undoes them
// all, the latest first, as a disk that lost power before writing them may. A removed file comes
// back as the same file. Call it after the run, before reset(), which otherwise keeps them.
void arm_power_loss(unsigned nth, bool torn = false);
void lose_power();
// For a test that kills a real process at a chosen write: the process stops itself (SIGSTOP) just
// before its nth write, with the first half of it down when torn, for the test to SIGKILL it there.
void arm_stop(unsigned nth, bool torn = false);
bool crashed();

// Discardable memory: every discardable block allocated before this call counts as reclaimed.
void reclaim_discardable();
uint32_t reclaim_epoch();

}  // namespace plat::fault
