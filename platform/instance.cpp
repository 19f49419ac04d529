#include "platform/instance.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os.h"

namespace plat::instance {
namespace {

constexpr uint64_t kMagic = 0x4D4F524958494E53ull;  // "MORIXINS"
constexpr int kMaxMembers = 64;
constexpr int kMaxInstanceName = 100;

struct Member {
  int32_t pid;
  uint32_t pad;
  uint64_t start_time;  // distinguishes a reused pid
};

struct SegmentHeader {
  uint64_t magic;
  uint32_t layout;
  uint32_t dead;  // removed by its last member; attachers must start over
  uint64_t payload_size;
  std::atomic<uint32_t> ready;
  uint32_t pad;
  std::atomic<uint32_t> lock_word;  // see Lock below
  uint32_t pad2;
  Member members[kMaxMembers];
  Member controller;  // see claim_controller()
};

constexpr size_t kPayloadOffset = (sizeof(SegmentHeader) + 63) & ~size_t{63};

SegmentHeader *g_header = nullptr;  // shared segment, when attached
std::atomic<uint32_t> g_private_word{0};
std::atomic<uint32_t> *g_word = nullptr;
void *g_payload = nullptr;
size_t g_total = 0;  // bytes of the shared mapping
bool g_shared = false;
Join g_join = Join::Create;
std::string g_name;
// Depth of this process's hold on the lock. Only the holder changes it, so it needs no lock of its
// own, and keeping it out of thread-local storage keeps the lock cheap.
std::atomic<int> g_depth{0};

bool member_alive(const Member &m) {
  if (m.pid <= 0) return false;
  if (os().alive(m.pid) != 0 && errno == ESRCH) return false;
  uint64_t st = os().start_time(m.pid);
  return st == 0 || st == m.start_time;
}

// This process, kept so that asking costs no system call; a forked child takes its own.
std::atomic<int32_t> g_self_pid{0};
std::atomic<uint64_t> g_self_start{0};

void forget_self_after_fork() {
  g_self_pid.store(0, std::memory_order_relaxed);
  g_self_start.store(0, std::memory_order_relaxed);
}

Member this_process() {
  int32_t pid = g_self_pid.load(std::memory_order_acquire);
  if (pid == 0) {
    static bool registered = (pthread_atfork(nullptr, nullptr, forget_self_after_fork), true);
    (void)registered;
    pid = static_cast<int32_t>(os().self());
    g_self_start.store(os().start_time(pid), std::memory_order_relaxed);
    g_self_pid.store(pid, std::memory_order_release);  // the start time is there before the pid
  }
  return Member{pid, 0, g_self_start.load(std::memory_order_relaxed)};
}

// The lock is one word: 0 when free, else the holder's thread id, with kWaiters set when someone
// sleeps on it (a futex). Every export takes it, so its fast path is one compare-and-swap. A waiter
// that finds the holder's thread gone takes the lock over: a program that dies holding it does not
// block the others (the data stays as the holder left it).
constexpr uint32_t kWaiters = 0x80000000u;
constexpr uint32_t kTidMask = ~kWaiters;

__attribute__((tls_model("initial-exec"))) thread_local uint32_t t_tid = 0;

void forget_tid_after_fork() {
  t_tid = 0;
}

uint32_t my_tid() {
  if (t_tid == 0) {
    static bool registered = (pthread_atfork(nullptr, nullptr, forget_tid_after_fork), true);
    (void)registered;
    t_tid = static_cast<uint32_t>(os().thread_self());
  }
  return t_tid;
}

bool thread_alive(uint32_t tid) {
  return !(os().alive(static_cast<pid_t>(tid)) != 0 && errno == ESRCH);
}

bool held_by_me(const std::atomic<uint32_t> &word) {
  return (word.load(std::memory_order_relaxed) & kTidMask) == my_tid();
}

void acquire(std::atomic<uint32_t> &word) {
  const uint32_t me = my_tid();
  uint32_t free_word = 0;
  if (word.compare_exchange_strong(free_word, me, std::memory_order_acquire)) return;
  for (;;) {
    uint32_t cur = word.load(std::memory_order_relaxed);
    if (cur == 0) {
      // Others may still be asleep: keep the waiters bit so that the release wakes one.
      if (word.compare_exchange_weak(cur, me | kWaiters, std::memory_order_acquire)) return;
      continue;
    }
    if (!(cur & kWaiters)) {
      if (!word.compare_exchange_weak(cur, cur | kWaiters, std::memory_order_relaxed)) continue;
      cur |= kWaiters;
    }
    timespec wait{0, 20 * 1000 * 1000};
    if (os().futex_wait(&word, cur, &wait) != 0 && errno == ETIMEDOUT &&
        !thread_alive(cur & kTidMask))
      word.compare_exchange_strong(cur, 0, std::memory_order_relaxed);  // the holder died
  }
}

void release(std::atomic<uint32_t> &word) {
  if (word.exchange(0, std::memory_order_release) & kWaiters) os().futex_wake(&word, 1);
}

// For the membership table: takes the lock unless this thread holds it already.
bool acquire_once(std::atomic<uint32_t> &word) {
  if (held_by_me(word)) return false;
  acquire(word);
  return true;
}

// Letters, digits, '.', '_' and '-' stand for themselves; anything else is written as %XX, so that
// the variable can never name another path.
bool encode_instance(const char *raw, std::string &out) {
  if (std::strlen(raw) > kMaxInstanceName) return false;
  static const char *hex = "0123456789ABCDEF";
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(raw); *p; ++p) {
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
        *p == '.' || *p == '_' || *p == '-') {
      out += static_cast<char>(*p);
    } else {
      out += '%';
      out += hex[*p >> 4];
      out += hex[*p & 15];
    }
  }
  return true;
}

void warn(const char *what) {
  std::fprintf(stderr, "morix: shared instance %s: %s; using a private instance\n", g_name.c_str(),
               what);
}

void detach() {
  if (g_header == nullptr) return;
  bool took = acquire_once(g_header->lock_word);
  const pid_t self = os().self();
  bool anyone = false;
  for (auto &m : g_header->members) {
    if (m.pid == self)
      m = Member{};
    else if (m.pid != 0 && member_alive(m))
      anyone = true;
  }
  if (g_header->controller.pid == self) g_header->controller = Member{};
  if (!anyone) {
    g_header->dead = 1;
    os().shm_unlink(g_name.c_str());
  }
  if (took) release(g_header->lock_word);
}

// Forgets members that have died; true when a live one is left.
bool prune_members(SegmentHeader *h) {
  bool anyone = false;
  for (auto &m : h->members) {
    if (m.pid != 0 && !member_alive(m)) m = Member{};
    if (m.pid != 0) anyone = true;
  }
  return anyone;
}

bool join(SegmentHeader *h) {
  for (auto &m : h->members) {
    if (m.pid == 0) {
      m = this_process();
      return true;
    }
  }
  return false;
}

bool wait_for(const std::atomic<uint32_t> &flag) {
  for (int i = 0; i < 2000; ++i) {
    if (flag.load(std::memory_order_acquire) == 1) return true;
    os().usleep(1000);
  }
  return false;
}

// What a step of attaching found: go on, start again from the opening, or use a private block
// (the reason, if any, already said).
enum class Step { Go, Again, Private };

// The segment's size and owner, once its creator has given it a size: it must be this user's alone
// and as large as this layout needs. Closes fd when it is not.
bool check_existing(int fd, size_t total) {
  struct stat st {};
  if (os().fstat(fd, &st) != 0 || st.st_uid != os().user() || (st.st_mode & 077) != 0) {
    os().close(fd);
    warn("not owned by this user with mode 0600");
    return false;
  }
  for (int i = 0; i < 2000 && static_cast<size_t>(st.st_size) < total; ++i) {
    os().usleep(1000);
    os().fstat(fd, &st);
  }
  if (static_cast<size_t>(st.st_size) != total) {
    os().close(fd);
    warn("segment has another size (another version of the library?)");
    return false;
  }
  return true;
}

// Opens the segment: makes it when this program may and nobody has, else opens the one there.
Step open_segment(size_t total, bool may_create, int &fd, bool &creator) {
  fd = may_create ? os().shm_open(g_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
  creator = fd >= 0;
  if (creator) {
    if (os().fchmod(fd, 0600) != 0 || os().shm_size(fd, static_cast<off_t>(total)) != 0) {
      const int error = errno;
      os().close(fd);
      os().shm_unlink(g_name.c_str());
      warn(std::strerror(error));
      return Step::Private;
    }
    return Step::Go;
  }
  if (may_create && errno != EEXIST) {
    warn(std::strerror(errno));
    return Step::Private;
  }
  fd = os().shm_open(g_name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == ENOENT && !may_create) return Step::Private;  // nobody uses it
    if (errno == ENOENT) return Step::Again;                   // removed meanwhile
    warn(std::strerror(errno));
    return Step::Private;
  }
  return check_existing(fd, total) ? Step::Go : Step::Private;
}

void initialise_segment(SegmentHeader *h, uint32_t layout, size_t payload_size) {
  h->magic = kMagic;
  h->layout = layout;
  h->payload_size = payload_size;
  h->lock_word.store(0, std::memory_order_relaxed);
  join(h);
  h->ready.store(1, std::memory_order_release);
}

// Joins a segment another program made, once it is ready. When every program of it has died, a
// program that may create one starts it afresh and counts as its creator.
Step join_segment(void *base, size_t total, uint32_t layout, size_t payload_size, bool may_create,
                  bool &creator) {
  auto *h = static_cast<SegmentHeader *>(base);
  if (!wait_for(h->ready) || h->magic != kMagic || h->layout != layout ||
      h->payload_size != payload_size) {
    os().munmap(base, total);
    warn("segment has another layout (another version of the library?)");
    return Step::Private;
  }
  acquire(h->lock_word);
  if (h->dead) {
    release(h->lock_word);
    os().munmap(base, total);
    return may_create ? Step::Again : Step::Private;
  }
  if (!prune_members(h)) {
    // Every program of it was killed: what they left is no instance to go on with.
    if (!may_create) {
      h->dead = 1;
      os().shm_unlink(g_name.c_str());
      release(h->lock_word);
      os().munmap(base, total);
      return Step::Private;
    }
    std::memset(static_cast<char *>(base) + kPayloadOffset, 0, payload_size);
    h->controller = Member{};
    creator = true;
  }
  bool joined = join(h);
  release(h->lock_word);
  if (!joined) {
    os().munmap(base, total);
    warn("too many programs attached");
    return Step::Private;
  }
  return Step::Go;
}

// Returns true when attached to a shared segment; false means: use a private block.
bool attach_shared(size_t payload_size, uint32_t layout, bool &fresh) {
  const size_t total = kPayloadOffset + payload_size;
  const bool may_create = g_join == Join::Create;
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = -1;
    bool creator = false;
    const Step opened = open_segment(total, may_create, fd, creator);
    if (opened == Step::Again) continue;
    if (opened == Step::Private) return false;
    void *base = os().mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int map_error = errno;
    os().close(fd);
    if (base == MAP_FAILED) {
      // A segment its creator never made ready would keep every later program waiting for it.
      if (creator) os().shm_unlink(g_name.c_str());
      warn(std::strerror(map_error));
      return false;
    }
    auto *h = static_cast<SegmentHeader *>(base);
    if (creator) {
      initialise_segment(h, layout, payload_size);
    } else {
      const Step joined = join_segment(base, total, layout, payload_size, may_create, creator);
      if (joined == Step::Again) continue;
      if (joined == Step::Private) return false;
    }
    g_header = h;
    g_word = &h->lock_word;
    g_payload = static_cast<char *>(base) + kPayloadOffset;
    g_total = total;
    fresh = creator;
    std::atexit(detach);
    return true;
  }
  warn("could not be attached");
  return false;
}

void compute_name(const char *library) {
  const char *raw = std::getenv("MORIX_INSTANCE");
  if (raw != nullptr && std::strcmp(raw, "private") == 0) {
    g_name.clear();
    return;
  }
  std::string encoded;
  if (raw == nullptr || raw[0] == '\0') {
    encoded = "default";
  } else if (!encode_instance(raw, encoded)) {
    std::fprintf(stderr, "morix: MORIX_INSTANCE is too long; using a private instance\n");
    g_name.clear();
    return;
  }
  g_name = "/morix-" + std::string(library) + "-" + std::to_string(os().user()) + "-" + encoded;
}

// Zero-filled memory of this process alone, at the given address (nullptr: anywhere); a library
// without its instance cannot go on.
void *private_block(void *at, size_t size) {
  const int fixed = at != nullptr ? MAP_FIXED : 0;
  void *block = os().mmap(at, size == 0 ? 1 : size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | fixed, -1, 0);
  if (block == MAP_FAILED) {
    std::fprintf(stderr, "morix: no memory for the library instance\n");
    std::abort();
  }
  return block;
}

}  // namespace

Attached attach(const char *library, size_t payload_size, uint32_t layout) {
  if (g_payload != nullptr) return Attached{g_payload, g_shared, false};
  compute_name(library);
  bool fresh = false;
  if (!g_name.empty() && attach_shared(payload_size, layout, fresh)) {
    g_shared = true;
    return Attached{g_payload, true, fresh};
  }
  g_payload = private_block(nullptr, payload_size);
  g_word = &g_private_word;
  g_shared = false;
  return Attached{g_payload, false, true};
}

// g_depth changes only while this process holds the lock, so plain loads and stores suffice.
void lock() {
  int depth = g_depth.load(std::memory_order_relaxed);
  if (depth > 0 && held_by_me(*g_word)) {
    g_depth.store(depth + 1, std::memory_order_relaxed);
    return;
  }
  acquire(*g_word);
  g_depth.store(1, std::memory_order_relaxed);
}

void unlock() {
  int depth = g_depth.load(std::memory_order_relaxed) - 1;
  g_depth.store(depth, std::memory_order_relaxed);
  if (depth == 0) release(*g_word);
}

int release_all() {
  int depth = g_depth;
  for (int i = 0; i < depth; ++i) unlock();
  return depth;
}

void reacquire(int depth) {
  for (int i = 0; i < depth; ++i) lock();
}

const char *segment_name() {
  return g_name.c_str();
}

void set_join(Join how) {
  g_join = how;
}

bool shared() {
  return g_shared;
}

void leave() {
  if (g_header == nullptr) return;
  detach();
  private_block(g_header, g_total);
  g_header = nullptr;
  g_word = &g_private_word;
  g_shared = false;
}

bool claim_controller(int32_t *holder) {
  if (g_header == nullptr) return true;
  bool took = acquire_once(g_header->lock_word);
  Member &c = g_header->controller;
  const Member me = this_process();
  const bool free = c.pid == 0 || c.pid == me.pid || !member_alive(c);
  if (free)
    c = me;
  else if (holder != nullptr)
    *holder = c.pid;
  if (took) release(g_header->lock_word);
  return free;
}

int32_t this_pid() {
  return this_process().pid;
}

uint64_t this_start() {
  return this_process().start_time;
}

uint32_t thread_id() {
  return my_tid();
}

uint64_t process_start(int32_t pid) {
  return os().start_time(pid);
}

bool process_alive(int32_t pid, uint64_t start) {
  return member_alive(Member{pid, 0, start});
}

}  // namespace plat::instance
