// The lock of an instance, as platform/instance.cpp lays it out in the shared segment (or keeps it
// in the process for a private instance), and what the lock asks of that code.
//
// Writers take one word; readers count themselves in a slot of their own program, each slot on a
// cache line of its own, so that readers of different programs never write the same line. A writer
// takes the word, then waits until every slot in use is empty; a reader counts itself in, then goes
// in only when the word is free. Both sides use sequentially consistent operations: of a reader
// and a writer that come at once, at least one sees the other, and the one that sees backs off.
//
// A holder is known by its thread id and start time, so that a reused id is no holder. One that
// has died is taken over; one that has been stopped for 2 seconds is left behind: the waiting
// program goes on with a private instance (give_up_shared).
#pragma once

#include <atomic>
#include <cstdint>

namespace plat::instance::detail {

constexpr uint32_t kMaxMembers = 64;

// A process of the instance: a pid alone may have been reused, its start time tells.
struct Member {
  int32_t pid;
  uint32_t pad;
  uint64_t start_time;
};

struct alignas(64) ReaderSlot {
  std::atomic<uint32_t> count;  // read holds of the member's threads
};

struct alignas(64) LockState {
  std::atomic<uint32_t> word;       // 0 free, else the writer's thread id (| kWaiters)
  std::atomic<uint32_t> slots;      // reader slots in use: 0 .. slots - 1
  std::atomic<uint64_t> holder;     // the writer: thread id << 32 | low 32 bits of its start time
  std::atomic<int32_t> holder_pid;  // and its process, to name it
  ReaderSlot readers[kMaxMembers];
};

// The lock a process uses. members names the program of each reader slot; nullptr for a private
// instance, whose one slot is this process's.
struct Binding {
  LockState *state;
  const Member *members;
  uint32_t slot;  // this process's reader slot; kMaxMembers: none yet
};

// Switches every later lock of this process to b (before the first use, or when leaving).
void bind(const Binding *b);
const Binding *bound();

enum class Life { Alive, Stopped, Dead };
// A process (or thread) by its id and start time; start 0 when not known.
Life life_of(int32_t pid, uint64_t start);
// This process, kept from the first use (a forked child takes its own).
Member this_process();

enum class Outcome { Taken, Moved, Stopped };
struct Taking {
  Outcome outcome;
  int32_t holder;  // Stopped: the process that holds the lock and is stopped
};
// Takes b's lock for writing: the word, then, with readers_out, every reader out (what readers do
// not look at, such as the members, needs the word alone). With watch, gives up (Moved) when the
// process's binding stops being b meanwhile. Moved and Stopped leave nothing held.
Taking take(const Binding &b, bool watch, bool readers_out = true);
void give(LockState &l);
// True when this thread holds the lock of the process for writing.
bool holding();

// Waits until no thread of this process holds b's lock or reads under it. REQUIRES: the process
// is bound to another lock already, so that none goes in any more, and this thread holds nothing
// of b.
void wait_until_unused(const Binding &b);

// platform/instance.cpp: leaves the shared segment for a private block at the same address after
// holder kept its lock for 2 seconds while stopped, and says so. REQUIRES: this thread holds
// nothing of the shared lock.
void give_up_shared(int32_t holder);

}  // namespace plat::instance::detail
