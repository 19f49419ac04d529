// Fault injection: tests make the platform's allocations, locks and file operations fail or fall
// short.
//
// arm(op, n) makes the n-th next call of op fail (n = 1: the very next one); with sticky set, that
// call and every later one fail until disarmed. Short transfers move fewer bytes than asked instead
// of failing. The SQLite-style loop is: for n = 1, 2, 3 ... arm(op, n), run, check, until fired(op)
// == 0.
#pragma once

#include <cstdint>

namespace plat::fault {

enum class Op : uint8_t {
  Alloc,
  Lock,  // of a memory block
  Open,
  Seek,
  Read,
  Write,
  Sync,
  Truncate,
  Remove,
  RangeLock,  // an advisory lock on a byte of a file
  Count
};
enum class Mode : uint8_t { Fail, Short };

void arm(Op op, unsigned nth, Mode mode = Mode::Fail, int error = 0, bool sticky = false);
void disarm(Op op);
void reset();  // disarms everything and clears the fired counts
unsigned fired(Op op);

struct Outcome {
  bool fail = false;
  Mode mode = Mode::Fail;
  int error = 0;  // errno to report; 0 means the operation's usual one
};
// Called by the platform before each operation of that kind.
Outcome check(Op op);

// Crash: from the nth write on (every _lwrite of any file counts), nothing reaches the file system
// any more, as if the process had died just before that write: writes, syncs, truncations and
// removals report success and do nothing, and files can no longer be created. With torn, the nth
// write first puts down the first half of its bytes, as a power loss in the middle of it would.
// reset() ends it.
void arm_crash(unsigned nth, bool torn = false);
// For a test that kills a real process at a chosen write: the process stops itself (SIGSTOP) just
// before its nth write, with the first half of it down when torn, for the test to SIGKILL it there.
void arm_stop(unsigned nth, bool torn = false);
bool crashed();
// Called by the platform before each write: the bytes of count that may still go down (count
// itself when no crash is armed or due).
uint32_t crash_write(uint32_t count);
void after_torn_write();  // a stopping crash stops here, once the torn half is down

// Discardable memory: every discardable block allocated before this call counts as reclaimed.
void reclaim_discardable();
uint32_t reclaim_epoch();

}  // namespace plat::fault
