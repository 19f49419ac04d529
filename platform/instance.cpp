#include "platform/instance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/instance_door.h"
#include "platform/instance_lock.h"
#include "platform/os.h"
#include "platform/say.h"

namespace plat::instance {
namespace {

using detail::kMaxMembers;
using detail::Life;
using detail::Member;

constexpr uint64_t kMagic = 0x4D4F524958494E32ull;  // "MORIXIN2"
constexpr int kMaxInstanceName = 100;
// A maker writes itself into its segment right after making it: one that has not after this long
// died in between.
constexpr int64_t kBirthNs = 100 * 1000 * 1000;
// How long a live maker may take to make its segment ready.
constexpr int64_t kMakingNs = int64_t{2} * 1000 * 1000 * 1000;
// The payload starts on a page of its own (for any page size), so that leaving the segment can put
// a private block in its place.
constexpr size_t kPayloadAlign = 65536;

// The first bytes of a segment: its maker writes them in one write into the empty segment, before
// it gives the segment its size.
struct Birth {
  Member creator;
  uint64_t magic;
  uint64_t total;  // bytes of the whole segment
};

struct SegmentHeader {
  Birth birth;
  std::atomic<uint32_t> ready;  // set by the maker once all below is in place
  uint32_t layout;
  uint64_t payload_size;
  uint32_t dead;  // removed by its last member; attachers must start over
  uint32_t pad;
  Member members[kMaxMembers];  // member i reads in reader slot i of the lock
  Member controller;            // see claim_controller()
  detail::LockState lock;
  detail::DoorState door;  // see instance_door.h
};

constexpr size_t kPayloadOffset =
    (sizeof(SegmentHeader) + kPayloadAlign - 1) & ~(kPayloadAlign - 1);
// The door came later: the segment keeps the size that programs without it know.
static_assert(kPayloadOffset == kPayloadAlign, "the header outgrew its first 64 KiB");

SegmentHeader *g_header = nullptr;  // the shared segment, mapped while this process uses or used it
detail::LockState g_private_lock;   // the lock of a private block
const detail::Binding g_private_binding{&g_private_lock, nullptr, 0};
detail::Binding g_shared_binding{};
void *g_payload = nullptr;
size_t g_payload_size = 0;
std::atomic<bool> g_shared{false};
Join g_join = Join::Create;
std::string g_name;
std::mutex g_leaving;  // between threads that leave the segment at once

int64_t now_ns() {
  return clock::monotonic_ns();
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
  plat::say("shared instance %s: %s; using a private instance\n", g_name.c_str(), what);
}

// "process PID" and what it does.
void warn_process(int32_t pid, const char *what) {
  warn(("process " + std::to_string(pid) + what).c_str());
}

bool member_alive(const Member &m) {
  return detail::life_of(m.pid, m.start_time) != Life::Dead;
}

// Zero-filled memory of this process alone, at the given address (nullptr: anywhere); a library
// without its instance cannot go on.
void *private_block(void *at, size_t size) {
  const int fixed = at != nullptr ? MAP_FIXED : 0;
  void *block = os().mmap(at, size == 0 ? 1 : size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | fixed, -1, 0);
  if (block == MAP_FAILED) {
    plat::say("no memory for the library instance\n");
    std::abort();
  }
  return block;
}

// Puts a private, zero-filled block in the payload's place for good. The segment's header stays
// mapped: threads of this process that still wait on its lock find out from the binding.
// REQUIRES: g_leaving is held.
void switch_to_private_locked() {
  if (!g_shared.load()) return;
  detail::bind(&g_private_binding);
  detail::wait_until_unused(g_shared_binding);
  private_block(g_payload, g_payload_size);
  g_shared.store(false);
}

// Writers wait for the reader slots up to the last member's: fewer when the last ones have gone.
void fit_slots(SegmentHeader *h) {
  uint32_t used = kMaxMembers;
  while (used > 0 && h->members[used - 1].pid == 0) --used;
  h->lock.slots.store(used);
}

// The shared lock's word alone, for what readers never look at: the members and the controller.
// False when this process is no longer in the segment (left behind by a stopped holder).
class Membership {
 public:
  Membership() {
    if (detail::holding()) {
      held_ = g_shared.load();
      nested_ = true;
      return;
    }
    while (g_shared.load()) {
      const detail::Taking t = detail::take(g_shared_binding, false, false);
      if (t.outcome == detail::Outcome::Taken) {
        held_ = true;
        if (!g_shared.load()) release();
        return;
      }
      detail::give_up_shared(t.holder);
    }
  }
  ~Membership() { release(); }
  Membership(const Membership &) = delete;
  Membership &operator=(const Membership &) = delete;
  explicit operator bool() const { return held_; }

 private:
  void release() {
    if (held_ && !nested_) detail::give(*g_shared_binding.state);
    held_ = false;
  }
  bool held_ = false;
  bool nested_ = false;
};

void detach() {
  Membership held;
  if (!held) return;
  const int32_t self = detail::this_process().pid;
  bool anyone = false;
  for (auto &m : g_header->members) {
    if (m.pid == self)
      m = Member{};
    else if (m.pid != 0 && member_alive(m))
      anyone = true;
  }
  if (g_header->controller.pid == self) g_header->controller = Member{};
  if (g_header->door.keeper.pid == self) g_header->door.keeper = Member{};
  fit_slots(g_header);
  if (!anyone) {
    g_header->dead = 1;
    os().shm_unlink(g_name.c_str());
  }
}

// Forgets members that have died; true when a live one is left.
bool prune_members(SegmentHeader *h) {
  bool anyone = false;
  for (uint32_t i = 0; i < kMaxMembers; ++i) {
    Member &m = h->members[i];
    if (m.pid != 0 && !member_alive(m)) m = Member{};
    if (m.pid != 0) anyone = true;
  }
  fit_slots(h);
  return anyone;
}

// This process's member slot, or kMaxMembers when all are taken.
uint32_t join(SegmentHeader *h) {
  for (uint32_t i = 0; i < kMaxMembers; ++i) {
    if (h->members[i].pid == 0) {
      h->members[i] = detail::this_process();
      h->lock.readers[i].count.store(0);
      if (h->lock.slots.load() < i + 1) h->lock.slots.store(i + 1);
      return i;
    }
  }
  return kMaxMembers;
}

// What a step of attaching found: go on, start again from the opening, or use a private block
// (the reason, if any, already said).
enum class Step { Go, Again, Private };

// Whether the segment's name leads to the segment open at fd.
enum class Named { Same, Other, Unknown };
Named naming(int fd) {
  const int named = os().shm_open(g_name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (named < 0) return errno == ENOENT ? Named::Other : Named::Unknown;
  struct stat mine {
  }, there{};
  Named result = Named::Unknown;
  if (os().fstat(fd, &mine) == 0 && os().fstat(named, &there) == 0)
    result =
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino ? Named::Same : Named::Other;
  os().close(named);
  return result;
}

// Opens the segment: makes it when this program may and nobody has, else opens the one there. The
// maker writes itself into it first, so that a program that finds it unfinished knows whose it is.
Step open_segment(size_t total, bool may_create, int &fd, bool &creator) {
  fd = may_create ? os().shm_open(g_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
  creator = fd >= 0;
  if (creator) {
    const Birth birth{detail::this_process(), kMagic, total};
    if (os().write(fd, &birth, sizeof birth) != static_cast<ssize_t>(sizeof birth) ||
        os().fchmod(fd, 0600) != 0 || os().shm_size(fd, static_cast<off_t>(total)) != 0) {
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
  // It must be this user's alone.
  struct stat st {};
  if (os().fstat(fd, &st) != 0 || st.st_uid != os().user() || (st.st_mode & 077) != 0) {
    os().close(fd);
    warn("not owned by this user with mode 0600");
    return Step::Private;
  }
  return Step::Go;
}

void initialise_segment(SegmentHeader *h, uint32_t layout, size_t payload_size) {
  h->layout = layout;
  h->payload_size = payload_size;
  join(h);
  h->ready.store(1, std::memory_order_release);
}

// How far a segment another program made has come.
enum class Made { Ready, Unfinished, Abandoned, Foreign, OtherSize, Unreadable };

// True when a segment made at changed (its status change time) should long have had its birth.
bool birth_overdue(const timespec &changed) {
  timespec now{};
  if (os().clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const int64_t age = (int64_t(now.tv_sec) - changed.tv_sec) * 1000000000 +
                      (int64_t(now.tv_nsec) - changed.tv_nsec);
  return age >= kBirthNs;
}

// Abandoned: its maker died before it was ready, or before it wrote itself (a segment still
// without its birth that was made long enough ago, or that this program has waited on long
// enough). The segment is mapped as long as this layout needs; a shorter one is read no further
// than its first page, which holds the birth and the ready flag.
Made how_made(const SegmentHeader *h, int fd, size_t total, bool waited_long, int32_t &maker,
              Life &maker_life) {
  struct stat st {};
  if (os().fstat(fd, &st) != 0) return Made::Unreadable;
  const size_t size = static_cast<size_t>(st.st_size);
  if (size < sizeof(Birth))
    return waited_long || birth_overdue(st.st_ctim) ? Made::Abandoned : Made::Unfinished;
  if (h->birth.magic != kMagic) return Made::Foreign;
  if (h->birth.total != total || size > total) return Made::OtherSize;
  if (size == total && h->ready.load(std::memory_order_acquire) == 1) return Made::Ready;
  maker = h->birth.creator.pid;
  maker_life = detail::life_of(maker, h->birth.creator.start_time);
  return maker_life == Life::Dead ? Made::Abandoned : Made::Unfinished;
}

// Removes an abandoned segment, so that the next attempt makes it again. Of the programs that find
// it at once, the one that locks it looks again and removes it, and only while its name still leads
// to it; the others start over.
void remove_abandoned(const SegmentHeader *h, int fd, size_t total) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (os().fcntl_lock(fd, F_OFD_SETLK, &whole) != 0) {
    os().usleep(1000);  // another program is at it
    return;
  }
  int32_t maker = 0;
  Life life = Life::Dead;
  if (how_made(h, fd, total, true, maker, life) == Made::Abandoned && naming(fd) == Named::Same)
    os().shm_unlink(g_name.c_str());
}

// Waits for a segment another program is making, and joins it once it is ready. When every program
// of it has died, a program that may create one starts it afresh and counts as its creator.
Step join_segment(SegmentHeader *h, int fd, size_t total, uint32_t layout, size_t payload_size,
                  bool may_create, bool &creator) {
  const int64_t began = now_ns();
  for (;;) {
    const int64_t waited = now_ns() - began;
    int32_t maker = 0;
    Life maker_life = Life::Alive;
    const Made made = how_made(h, fd, total, waited >= kBirthNs, maker, maker_life);
    if (made == Made::Ready) break;
    switch (made) {
      case Made::Unreadable:
        warn(std::strerror(errno));
        return Step::Private;
      case Made::Foreign:
        warn("segment has another layout (another version of the library?)");
        return Step::Private;
      case Made::OtherSize:
        warn("segment has another size (another version of the library?)");
        return Step::Private;
      case Made::Abandoned:
        remove_abandoned(h, fd, total);
        return may_create ? Step::Again : Step::Private;
      default:
        break;
    }
    if (waited >= kMakingNs) {
      warn_process(maker, maker_life == Life::Stopped ? ", which is making it, is stopped"
                                                      : " has not finished making it");
      return Step::Private;
    }
    os().usleep(1000);
  }
  if (h->layout != layout || h->payload_size != payload_size) {
    warn("segment has another layout (another version of the library?)");
    return Step::Private;
  }
  const detail::Binding joining{&h->lock, h->members, kMaxMembers};
  const detail::Taking taken = detail::take(joining, false, false);
  if (taken.outcome != detail::Outcome::Taken) {
    warn_process(taken.holder, " holds its lock and is stopped");
    return Step::Private;
  }
  if (h->dead) {
    detail::give(h->lock);
    return may_create ? Step::Again : Step::Private;
  }
  if (!prune_members(h)) {
    // Every program of it was killed: what they left is no instance to go on with.
    if (!may_create) {
      h->dead = 1;
      os().shm_unlink(g_name.c_str());
      detail::give(h->lock);
      return Step::Private;
    }
    std::memset(reinterpret_cast<char *>(h) + kPayloadOffset, 0, payload_size);
    h->controller = Member{};
    h->door.keeper = Member{};
    h->door.ticket = 0;
    h->door.phase = detail::kDoorFree;
    creator = true;
  }
  const uint32_t slot = join(h);
  detail::give(h->lock);
  if (slot == kMaxMembers) {
    warn("too many programs attached");
    return Step::Private;
  }
  g_shared_binding = detail::Binding{&h->lock, h->members, slot};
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
    if (base == MAP_FAILED) {
      const int map_error = errno;
      // A segment its creator never made ready would keep every later program waiting for it.
      if (creator) os().shm_unlink(g_name.c_str());
      os().close(fd);
      warn(std::strerror(map_error));
      return false;
    }
    auto *h = static_cast<SegmentHeader *>(base);
    Step step = Step::Go;
    if (creator) {
      initialise_segment(h, layout, payload_size);
      g_shared_binding = detail::Binding{&h->lock, h->members, 0};
      // A program that took this maker for dead removed the segment meanwhile: join the new one.
      if (naming(fd) == Named::Other) step = Step::Again;
    } else {
      step = join_segment(h, fd, total, layout, payload_size, may_create, creator);
    }
    os().close(fd);
    if (step != Step::Go) {
      os().munmap(base, total);
      if (step == Step::Again) continue;
      return false;
    }
    g_header = h;
    g_payload = static_cast<char *>(base) + kPayloadOffset;
    g_payload_size = payload_size;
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
    plat::say("MORIX_INSTANCE is too long; using a private instance\n");
    g_name.clear();
    return;
  }
  g_name = "/morix-" + std::string(library) + "-" + std::to_string(os().user()) + "-" + encoded;
}

}  // namespace

namespace detail {

bool with_door(const std::function<void(DoorState &)> &fn) {
  Membership held;
  if (!held) return false;
  fn(g_header->door);
  return true;
}

DoorState *door_words() {
  return g_header != nullptr ? &g_header->door : nullptr;
}

void give_up_shared(int32_t holder) {
  std::lock_guard<std::mutex> hold(g_leaving);
  if (!g_shared.load()) return;
  warn_process(holder, " holds its lock and is stopped");
  switch_to_private_locked();
}

}  // namespace detail

Attached attach(const char *library, size_t payload_size, uint32_t layout) {
  if (g_payload != nullptr) return Attached{g_payload, g_shared.load(), false};
  compute_name(library);
  bool fresh = false;
  if (!g_name.empty() && attach_shared(payload_size, layout, fresh)) {
    g_shared.store(true);
    detail::bind(&g_shared_binding);
    return Attached{g_payload, true, fresh};
  }
  g_payload = private_block(nullptr, payload_size);
  g_payload_size = payload_size;
  detail::bind(&g_private_binding);
  return Attached{g_payload, false, true};
}

const char *segment_name() {
  return g_name.c_str();
}

void set_join(Join how) {
  g_join = how;
}

bool shared() {
  return g_shared.load();
}

void leave() {
  if (!g_shared.load()) return;
  detach();
  std::lock_guard<std::mutex> hold(g_leaving);
  switch_to_private_locked();
}

bool claim_controller(int32_t *holder) {
  Membership held;
  if (!held) return true;
  Member &c = g_header->controller;
  const Member me = detail::this_process();
  const bool free = c.pid == 0 || c.pid == me.pid || !member_alive(c);
  if (free)
    c = me;
  else if (holder != nullptr)
    *holder = c.pid;
  return free;
}

}  // namespace plat::instance
