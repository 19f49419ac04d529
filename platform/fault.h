// Fault injection: tests make the platform's allocations, locks and file operations fail or fall short.
//
// arm(op, n) makes the n-th next call of op fail (n = 1: the very next one); with sticky set, that call
// and every later one fail until disarmed. Short transfers move fewer bytes than asked instead of
// failing. The SQLite-style loop is: for n = 1, 2, 3 ... arm(op, n), run, check, until fired(op) == 0.
#pragma once

#include <cstdint>

namespace plat::fault {

enum class Op : uint8_t { Alloc, Lock, Open, Seek, Read, Write, Count };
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

// Discardable memory: every discardable block allocated before this call counts as reclaimed.
void reclaim_discardable();
uint32_t reclaim_epoch();

}  // namespace plat::fault
