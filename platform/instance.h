// One data instance of a library for all programs of a user.
//
// The instance is a block of fixed layout (no pointers) in a POSIX shared-memory segment named
// after the library, the user id and the environment variable MORIX_INSTANCE, so that every process
// of that user and instance sees the same data. MORIX_INSTANCE=private keeps the block inside the
// process. Every use runs under one recursive, process-shared lock that readers may hold together:
// a process that dies holding it does not block the others, and one that stays stopped holding it
// is left behind after 2 seconds (the waiting program says so and goes on with a private block).
// When the last process using a segment ends, the segment is removed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::instance {

struct Attached {
  void *payload = nullptr;  // zero-filled when fresh
  bool shared = false;      // false: private to this process
  bool fresh = false;       // this process created it
};

// Attaches this process to the instance (once per process; later calls return the same block).
// A segment of another layout or size, or one not owned by this user with mode 0600, is not used:
// a warning goes to standard error and the instance is private. A segment whose programs have all
// died is started afresh: its payload is zeroed and the block reported fresh. One whose maker died
// before it was ready is removed and made again.
Attached attach(const char *library, size_t payload_size, uint32_t layout);

// How the first attach() treats the shared segment. Create (the default) makes it when missing;
// Existing joins it only while live programs use it, and otherwise gives a private block.
enum class Join { Create, Existing };
void set_join(Join how);  // before the first attach()

// True while this process is attached to a shared segment.
bool shared();

// Leaves the shared segment for a private, zero-filled block at the same address, so that pointers
// to the block stay good (for a program that found it needs no shared data). REQUIRES: this process
// does not hold the lock. A program left behind by a stopped holder ends up the same way.
void leave();

// One live controller per shared instance: claims it for this process until the process leaves.
// False when another live process holds the claim; *holder then receives its pid. Always true for a
// private instance.
bool claim_controller(int32_t *holder);

// For writing: alone. Recursive; a thread that holds it for reading must not ask for it so.
void lock();
void unlock();

// For reading: together with the readers of every program, while no one writes. Inside a hold for
// writing it is that hold, inside a read another level of it; when a writer has the lock or waits
// for it, the read waits among the writers, as a hold for writing. What a read may do under it:
// look at the data, change nothing of it.
enum class Hold : uint8_t { Read, Write };
Hold lock_shared();
void unlock_shared(Hold how);
// Lets go of the lock completely (for a wait on the user) and returns how deep it was held.
int release_all();
void reacquire(int depth);

class Guard {
 public:
  Guard() { lock(); }
  ~Guard() { unlock(); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
};

class SharedGuard {
 public:
  SharedGuard() : how_(lock_shared()) {}
  ~SharedGuard() { unlock_shared(how_); }
  SharedGuard(const SharedGuard &) = delete;
  SharedGuard &operator=(const SharedGuard &) = delete;

 private:
  Hold how_;
};

// Releases the lock while a dialog or message box waits for the user, and takes it back after.
class Released {
 public:
  Released() : depth_(release_all()) {}
  ~Released() { reacquire(depth_); }
  Released(const Released &) = delete;
  Released &operator=(const Released &) = delete;

 private:
  int depth_;
};

// The segment name that attach() would use for this environment ("" when private).
const char *segment_name();

// This thread's id, as the lock records it.
uint32_t thread_id();
// A process's start time (0 when it cannot be read), and whether the process that had that start
// time still runs: a pid alone may have been reused, and one that ended is no longer running while
// its parent has not yet waited for it.
uint64_t process_start(int32_t pid);
bool process_alive(int32_t pid, uint64_t start);
// This process's pid and start time without a system call: kept from the first use, taken again
// after a fork.
int32_t this_pid();
uint64_t this_start();

}  // namespace plat::instance
