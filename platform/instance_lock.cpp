// The instance lock: writers alone, readers together (see platform/instance_lock.h).
#include "platform/instance_lock.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/os.h"
#include "platform/say.h"

namespace plat::instance {
namespace detail {
namespace {

constexpr uint32_t kWaiters = 0x80000000u;
constexpr uint32_t kTidMask = ~kWaiters;
constexpr long kWaitNs = 20 * 1000 * 1000;  // between two looks at a holder that does not let go
constexpr int64_t kStoppedNs = int64_t{2} * 1000 * 1000 * 1000;
constexpr int kSpins = 128;  // a reader is out in far less than a sleep would cost

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// This process and thread, kept so that asking costs no system call; a forked child takes its own.
std::atomic<int32_t> g_self_pid{0};
std::atomic<uint64_t> g_self_start{0};

struct ThreadState {
  uint32_t tid;
  uint64_t identity;   // tid << 32 | low bits of its start time, once known
  int read_depth;      // nested read holds of this thread
  ReaderSlot *slot;    // where the outermost read hold counted itself
  LockState *reading;  // and whose lock that was
};
__attribute__((tls_model("initial-exec"))) thread_local ThreadState t_self{};

void forget_after_fork() {
  g_self_pid.store(0, std::memory_order_relaxed);
  g_self_start.store(0, std::memory_order_relaxed);
  t_self = ThreadState{};
}

void forget_on_fork() {
  static const bool registered = (pthread_atfork(nullptr, nullptr, forget_after_fork), true);
  (void)registered;
}

__attribute__((noinline)) uint32_t learn_tid() {
  forget_on_fork();
  t_self.tid = static_cast<uint32_t>(os().thread_self());
  return t_self.tid;
}

inline uint32_t my_tid() {
  const uint32_t tid = t_self.tid;
  return __builtin_expect(tid != 0, 1) ? tid : learn_tid();
}

uint64_t my_identity() {
  if (t_self.identity == 0) {
    const uint32_t tid = my_tid();
    const Member self = this_process();
    const uint64_t start =
        uint32_t(tid) == uint32_t(self.pid) ? self.start_time : os().start_time(pid_t(tid));
    t_self.identity = (uint64_t{tid} << 32) | uint32_t(start);
  }
  return t_self.identity;
}

// The binding in use, the lock this process holds for writing (set by its holder) and how deep.
// Only the holder changes g_depth, so it needs no lock of its own, and keeping it out of
// thread-local storage keeps the lock cheap.
std::atomic<const Binding *> g_binding{nullptr};
std::atomic<LockState *> g_held{nullptr};
std::atomic<int> g_depth{0};

bool held_by_me(const LockState *l) {
  return l != nullptr && (l->word.load(std::memory_order_relaxed) & kTidMask) == my_tid();
}

// How long the same holder has been seen stopped.
class Stall {
 public:
  bool too_long(int32_t who) {
    const int64_t now = clock::monotonic_ns();
    if (who != who_) {
      who_ = who;
      since_ = now;
    }
    return now - since_ >= kStoppedNs;
  }
  void reset() { who_ = 0; }

 private:
  int32_t who_ = 0;
  int64_t since_ = 0;
};

// A thread that holds the word: its id, and the low bits of its start time when it wrote them
// (a holder that has not yet is judged by its id alone).
Life holder_life(uint32_t tid, uint64_t identity) {
  const uint64_t start = (identity >> 32) == tid ? uint32_t(identity) : 0;
  if (start == 0) return life_of(int32_t(tid), 0);
  const Life life = life_of(int32_t(tid), 0);
  if (life == Life::Dead) return life;
  const uint64_t now = os().start_time(pid_t(tid));
  return now != 0 && uint32_t(now) != start ? Life::Dead : life;
}

__attribute__((noinline)) Taking wait_for_word(const Binding &b, bool watch, uint32_t me) {
  LockState &l = *b.state;
  Stall stall;
  for (;;) {
    if (watch && g_binding.load() != &b) return {Outcome::Moved, 0};
    uint32_t cur = l.word.load(std::memory_order_relaxed);
    if (cur == 0) {
      // Others may still be asleep: keep the waiters bit so that the release wakes one.
      if (l.word.compare_exchange_weak(cur, me | kWaiters)) return {Outcome::Taken, 0};
      continue;
    }
    if (!(cur & kWaiters)) {
      if (!l.word.compare_exchange_weak(cur, cur | kWaiters, std::memory_order_relaxed)) continue;
      cur |= kWaiters;
    }
    const timespec wait{0, kWaitNs};
    if (os().futex_wait(&l.word, cur, &wait) == 0 || errno != ETIMEDOUT) continue;
    const uint32_t tid = cur & kTidMask;
    switch (holder_life(tid, l.holder.load(std::memory_order_relaxed))) {
      case Life::Dead:  // the data stays as the holder left it
        l.word.compare_exchange_strong(cur, 0, std::memory_order_relaxed);
        stall.reset();
        break;
      case Life::Stopped:
        if (stall.too_long(int32_t(tid))) {
          const int32_t pid = l.holder_pid.load(std::memory_order_relaxed);
          return {Outcome::Stopped, (l.holder.load() >> 32) == tid && pid > 0 ? pid : int32_t(tid)};
        }
        break;
      case Life::Alive:
        stall.reset();
        break;
    }
  }
}

// Waits until every reader slot in use is empty. A slot of a member that died is emptied: the
// process counted itself in and never out.
__attribute__((noinline)) Taking drain_from(const Binding &b, bool watch, uint32_t first,
                                            uint32_t n) {
  LockState &l = *b.state;
  for (uint32_t i = first; i < n; ++i) {
    ReaderSlot &slot = l.readers[i];
    Stall stall;
    for (int spin = 0; spin < kSpins && slot.count.load() != 0; ++spin) cpu_relax();
    for (uint32_t c; (c = slot.count.load()) != 0;) {
      const timespec wait{0, kWaitNs};
      if (os().futex_wait(&slot.count, c, &wait) == 0 || errno != ETIMEDOUT) continue;
      if (watch && g_binding.load() != &b) return {Outcome::Moved, 0};
      if (b.members == nullptr || i == b.slot) continue;  // this process's own readers
      const Member m = b.members[i];
      switch (life_of(m.pid, m.start_time)) {
        case Life::Dead:
          slot.count.store(0);
          break;
        case Life::Stopped:
          if (stall.too_long(m.pid)) return {Outcome::Stopped, m.pid};
          break;
        case Life::Alive:
          stall.reset();
          break;
      }
    }
  }
  return {Outcome::Taken, 0};
}

inline void release_word(LockState &l) {
  if (g_held.load(std::memory_order_relaxed) == &l)
    g_held.store(nullptr, std::memory_order_relaxed);
  if (l.word.exchange(0, std::memory_order_release) & kWaiters) os().futex_wake(&l.word, 1);
}

inline Taking drain(const Binding &b, bool watch) {
  LockState &l = *b.state;
  const uint32_t n = b.members == nullptr ? 1 : std::min(l.slots.load(), kMaxMembers);
  for (uint32_t i = 0; i < n; ++i)
    if (l.readers[i].count.load() != 0) return drain_from(b, watch, i, n);
  return {Outcome::Taken, 0};
}

inline Taking take_lock(const Binding &b, bool watch, bool readers_out) {
  LockState &l = *b.state;
  const uint32_t me = my_tid();
  uint32_t free_word = 0;
  if (!l.word.compare_exchange_strong(free_word, me)) {
    const Taking t = wait_for_word(b, watch, me);
    if (t.outcome != Outcome::Taken) return t;
  }
  // Other programs judge the holder by its identity; the threads of a private instance by its id.
  // The pid before the identity: a thread that finds the identity written finds the pid too.
  if (b.members != nullptr) {
    l.holder_pid.store(this_process().pid, std::memory_order_relaxed);
    l.holder.store(my_identity(), std::memory_order_release);
  }
  g_held.store(&l, std::memory_order_relaxed);
  // The binding checked after the word was taken: a thread that moves the process to another lock
  // stores the new binding, then waits while a thread of this process holds the word (see
  // wait_until_unused); of the two, one sees the other.
  if (watch && g_binding.load() != &b) {
    release_word(l);
    return {Outcome::Moved, 0};
  }
  if (!readers_out) return {Outcome::Taken, 0};
  const Taking t = drain(b, watch);
  if (t.outcome != Outcome::Taken) release_word(l);
  return t;
}

void leave_slot(LockState &l, ReaderSlot &slot) {
  // The last reader out wakes a writer that waits for the slot to empty.
  if (slot.count.fetch_sub(1) == 1 && l.word.load() != 0) os().futex_wake(&slot.count, INT_MAX);
}

[[noreturn]] void write_inside_read() {
  plat::say("the instance lock was asked for writing inside a read\n");
  std::abort();
}

}  // namespace

Member this_process() {
  int32_t pid = g_self_pid.load(std::memory_order_acquire);
  if (pid == 0) {
    forget_on_fork();
    pid = static_cast<int32_t>(os().self());
    g_self_start.store(os().start_time(pid), std::memory_order_relaxed);
    g_self_pid.store(pid, std::memory_order_release);  // the start time is there before the pid
  }
  return Member{pid, 0, g_self_start.load(std::memory_order_relaxed)};
}

Life life_of(int32_t pid, uint64_t start) {
  if (pid <= 0) return Life::Dead;
  if (os().alive(pid) != 0 && errno == ESRCH) return Life::Dead;
  const char state = os().process_state(pid);
  if (state == 'Z' || state == 'X')
    return Life::Dead;  // it has ended; only its parent's wait is due
  if (start != 0) {
    const uint64_t now = os().start_time(pid);
    if (now != 0 && now != start) return Life::Dead;  // another process got its pid
  }
  return state == 'T' || state == 't' ? Life::Stopped : Life::Alive;
}

void bind(const Binding *b) {
  g_binding.store(b);
}

const Binding *bound() {
  return g_binding.load();
}

Taking take(const Binding &b, bool watch, bool readers_out) {
  return take_lock(b, watch, readers_out);
}

void give(LockState &l) {
  release_word(l);
}

bool holding() {
  return g_depth.load(std::memory_order_relaxed) > 0 &&
         held_by_me(g_held.load(std::memory_order_relaxed));
}

void wait_until_unused(const Binding &b) {
  LockState &l = *b.state;
  const int32_t self = this_process().pid;
  ReaderSlot *mine = b.slot < kMaxMembers ? &l.readers[b.slot] : nullptr;
  // A holder that has not written itself yet may be a thread of this process that is about to
  // find the binding moved; one that stays so for long is another program's.
  const int64_t began = clock::monotonic_ns();
  for (;;) {
    const uint32_t tid = l.word.load() & kTidMask;
    bool ours = false;
    if (tid != 0) {
      const uint64_t identity = l.holder.load(std::memory_order_acquire);
      ours = (identity >> 32) == tid ? l.holder_pid.load(std::memory_order_relaxed) == self
                                     : clock::monotonic_ns() - began < int64_t{100} * 1000 * 1000;
    }
    if (!ours && (mine == nullptr || mine->count.load() == 0)) return;
    os().usleep(1000);
  }
}

}  // namespace detail

using detail::g_binding;
using detail::g_depth;
using detail::g_held;
using detail::Outcome;
using detail::t_self;

void lock() {
  const int depth = g_depth.load(std::memory_order_relaxed);
  if (depth > 0 && detail::held_by_me(g_held.load(std::memory_order_relaxed))) {
    g_depth.store(depth + 1, std::memory_order_relaxed);
    return;
  }
  // A writer inside its own read would wait for itself.
  if (t_self.read_depth > 0) detail::write_inside_read();
  for (;;) {
    const detail::Binding *b = g_binding.load();
    const detail::Taking t = detail::take_lock(*b, true, true);
    if (t.outcome == Outcome::Moved) continue;
    if (t.outcome == Outcome::Stopped) {
      detail::give_up_shared(t.holder);
      continue;
    }
    g_depth.store(1, std::memory_order_relaxed);
    return;
  }
}

void unlock() {
  const int depth = g_depth.load(std::memory_order_relaxed) - 1;
  g_depth.store(depth, std::memory_order_relaxed);
  if (depth > 0) return;
  detail::release_word(*g_held.load(std::memory_order_relaxed));
}

Hold lock_shared() {
  if (t_self.read_depth > 0) {
    ++t_self.read_depth;
    return Hold::Read;
  }
  const int depth = g_depth.load(std::memory_order_relaxed);
  if (depth > 0 && detail::held_by_me(g_held.load(std::memory_order_relaxed))) {
    g_depth.store(depth + 1, std::memory_order_relaxed);
    return Hold::Write;
  }
  const detail::Binding *b = g_binding.load();
  detail::LockState &l = *b->state;
  detail::ReaderSlot &slot = l.readers[b->slot];
  slot.count.fetch_add(1);
  if (l.word.load() == 0 && g_binding.load() == b) {
    t_self.read_depth = 1;
    t_self.slot = &slot;
    t_self.reading = &l;
    return Hold::Read;
  }
  // A writer has it, or wants it: this read waits its turn among the writers.
  detail::leave_slot(l, slot);
  lock();
  return Hold::Write;
}

void unlock_shared(Hold how) {
  if (how == Hold::Write) {
    unlock();
    return;
  }
  if (--t_self.read_depth > 0) return;
  detail::leave_slot(*t_self.reading, *t_self.slot);
  t_self.slot = nullptr;
  t_self.reading = nullptr;
}

int release_all() {
  const int depth = g_depth.load(std::memory_order_relaxed);
  for (int i = 0; i < depth; ++i) unlock();
  return depth;
}

void reacquire(int depth) {
  for (int i = 0; i < depth; ++i) lock();
}

uint32_t thread_id() {
  return detail::my_tid();
}

int32_t this_pid() {
  return detail::this_process().pid;
}

uint64_t this_start() {
  return detail::this_process().start_time;
}

uint64_t process_start(int32_t pid) {
  return os().start_time(pid);
}

bool process_alive(int32_t pid, uint64_t start) {
  return detail::life_of(pid, start) != detail::Life::Dead;
}

}  // namespace plat::instance
