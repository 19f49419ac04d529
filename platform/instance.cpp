#include "platform/instance.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
  pthread_mutex_t mutex;
  Member members[kMaxMembers];
};

constexpr size_t kPayloadOffset = (sizeof(SegmentHeader) + 63) & ~size_t{63};

SegmentHeader *g_header = nullptr;  // shared segment, when attached
pthread_mutex_t g_private_mutex;
pthread_mutex_t *g_mutex = nullptr;
void *g_payload = nullptr;
bool g_shared = false;
std::string g_name;
thread_local int t_depth = 0;

uint64_t process_start_time(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE *f = std::fopen(path, "re");
  if (f == nullptr) return 0;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // Fields after the command name, which is in parentheses and may contain anything.
  char *p = std::strrchr(buf, ')');
  if (p == nullptr) return 0;
  int field = 2;
  for (; *p && field < 22; ++p)
    if (*p == ' ') ++field;
  return std::strtoull(p, nullptr, 10);
}

bool member_alive(const Member &m) {
  if (m.pid <= 0) return false;
  if (kill(m.pid, 0) != 0 && errno == ESRCH) return false;
  uint64_t st = process_start_time(m.pid);
  return st == 0 || st == m.start_time;
}

void lock_mutex(pthread_mutex_t *mutex) {
  int rc = pthread_mutex_lock(mutex);
  if (rc == EOWNERDEAD) pthread_mutex_consistent(mutex);  // the holder died; its data stays as it was
}

void init_mutex(pthread_mutex_t *mutex, bool shared) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (shared) {
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  }
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

// Letters, digits, '.', '_' and '-' stand for themselves; anything else is written as %XX, so that
// the variable can never name another path.
bool encode_instance(const char *raw, std::string &out) {
  if (std::strlen(raw) > kMaxInstanceName) return false;
  static const char *hex = "0123456789ABCDEF";
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(raw); *p; ++p) {
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '.' ||
        *p == '_' || *p == '-') {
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
  std::fprintf(stderr, "morix: shared instance %s: %s; using a private instance\n", g_name.c_str(), what);
}

void detach() {
  if (g_header == nullptr) return;
  lock_mutex(&g_header->mutex);
  pid_t self = getpid();
  bool anyone = false;
  for (auto &m : g_header->members) {
    if (m.pid == self) m = Member{};
    else if (m.pid != 0 && member_alive(m)) anyone = true;
  }
  if (!anyone) {
    g_header->dead = 1;
    shm_unlink(g_name.c_str());
  }
  pthread_mutex_unlock(&g_header->mutex);
}

bool join(SegmentHeader *h) {
  pid_t self = getpid();
  Member me{static_cast<int32_t>(self), 0, process_start_time(self)};
  for (auto &m : h->members) {
    if (m.pid != 0 && !member_alive(m)) m = Member{};
  }
  for (auto &m : h->members) {
    if (m.pid == 0) {
      m = me;
      return true;
    }
  }
  return false;
}

bool wait_for(const std::atomic<uint32_t> &flag) {
  for (int i = 0; i < 2000; ++i) {
    if (flag.load(std::memory_order_acquire) == 1) return true;
    usleep(1000);
  }
  return false;
}

// Returns true when attached to a shared segment; false means: use a private block.
bool attach_shared(size_t payload_size, uint32_t layout, bool &fresh) {
  const size_t total = kPayloadOffset + payload_size;
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = shm_open(g_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool creator = fd >= 0;
    if (!creator) {
      if (errno != EEXIST) {
        warn(std::strerror(errno));
        return false;
      }
      fd = shm_open(g_name.c_str(), O_RDWR | O_CLOEXEC, 0);
      if (fd < 0) {
        if (errno == ENOENT) continue;  // removed meanwhile
        warn(std::strerror(errno));
        return false;
      }
      struct stat st {};
      if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(fd);
        warn("not owned by this user with mode 0600");
        return false;
      }
      for (int i = 0; i < 2000 && static_cast<size_t>(st.st_size) < total; ++i) {
        usleep(1000);
        fstat(fd, &st);
      }
      if (static_cast<size_t>(st.st_size) != total) {
        close(fd);
        warn("segment has another size (another version of the library?)");
        return false;
      }
    } else if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(total)) != 0) {
      close(fd);
      shm_unlink(g_name.c_str());
      warn(std::strerror(errno));
      return false;
    }
    void *base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (base == MAP_FAILED) {
      warn(std::strerror(errno));
      return false;
    }
    auto *h = static_cast<SegmentHeader *>(base);
    if (creator) {
      h->magic = kMagic;
      h->layout = layout;
      h->payload_size = payload_size;
      init_mutex(&h->mutex, true);
      join(h);
      h->ready.store(1, std::memory_order_release);
    } else {
      if (!wait_for(h->ready) || h->magic != kMagic || h->layout != layout || h->payload_size != payload_size) {
        munmap(base, total);
        warn("segment has another layout (another version of the library?)");
        return false;
      }
      lock_mutex(&h->mutex);
      if (h->dead) {
        pthread_mutex_unlock(&h->mutex);
        munmap(base, total);
        continue;
      }
      bool joined = join(h);
      pthread_mutex_unlock(&h->mutex);
      if (!joined) {
        munmap(base, total);
        warn("too many programs attached");
        return false;
      }
    }
    g_header = h;
    g_mutex = &h->mutex;
    g_payload = static_cast<char *>(base) + kPayloadOffset;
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
  g_name = "/morix-" + std::string(library) + "-" + std::to_string(geteuid()) + "-" + encoded;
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
  g_payload = std::calloc(1, payload_size);
  if (g_payload == nullptr) {
    std::fprintf(stderr, "morix: no memory for the library instance\n");
    std::abort();
  }
  init_mutex(&g_private_mutex, false);
  g_mutex = &g_private_mutex;
  g_shared = false;
  return Attached{g_payload, false, true};
}

void lock() {
  lock_mutex(g_mutex);
  ++t_depth;
}

void unlock() {
  --t_depth;
  pthread_mutex_unlock(g_mutex);
}

int release_all() {
  int depth = t_depth;
  for (int i = 0; i < depth; ++i) unlock();
  return depth;
}

void reacquire(int depth) {
  for (int i = 0; i < depth; ++i) lock();
}

const char *segment_name() { return g_name.c_str(); }

}  // namespace plat::instance
