// The macro file: opening, reading through the six-slot cache, writing, and the checks on opening.
#include "db/mfile.h"

#include <morix/morixdb.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "db/change.h"
#include "db/index.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/os.h"

namespace db {
namespace {

// The descriptor of held_reader(), with the instance's file generation it belongs to. A forked
// child opens its own: the one it inherits shares the parent's open file, and its locks.
struct Reader {
  HFILE fd = HFILE_ERROR;
  uint32_t generation = 0;
};
Reader g_reader;
HFILE g_creation = HFILE_ERROR;

void forget_in_child() {
  if (g_reader.fd != HFILE_ERROR) plat::os().close(g_reader.fd);
  g_reader = Reader{};
}

void set_reader(Reader reader) {
  static const bool registered = pthread_atfork(nullptr, nullptr, forget_in_child) == 0;
  (void)registered;
  g_reader = reader;
}

void close_reader() {
  if (g_reader.fd != HFILE_ERROR) _lclose(g_reader.fd);
  g_reader = Reader{};
}

// The errno of the failed operation.
int16_t system_error(int fallback) {
  int e = plat::last_file_error();
  if (e <= 0 || e > 0x7FFF) e = fallback;
  return int16_t(e);
}

// A failed seek returns -1, which must not pass for having reached offset -1.
bool seek_to(HFILE h, int32_t offset) {
  const int32_t at = _llseek(h, offset, SEEK_SET);
  return at >= 0 && at == offset;
}

bool contains(const CacheSlot &slot, int64_t first, int64_t last) {
  return first >= slot.offset && last <= int64_t{slot.offset} + slot.length - 1;
}

void empty_slot(CacheSlot &slot) {
  slot.block.free();
  slot.offset = 0;
  slot.length = 0;
  slot.last_use = 0;
}

// Returns true and fills buffer on a hit.
bool cache_lookup(void *buffer, int32_t offset, int32_t count) {
  DbState &s = state();
  const int64_t last = int64_t{offset} + count - 1;
  for (auto &slot : s.cache) {
    if (!slot.block.exists() || !contains(slot, offset, last)) continue;
    uint8_t *bytes = slot.block.lock();
    if (bytes == nullptr) {
      // Reclaimed by the system: look further. Not reachable: a miss.
      const bool reclaimed = slot.block.discarded();
      empty_slot(slot);
      if (reclaimed) continue;
      return false;
    }
    std::memcpy(buffer, bytes + (offset - slot.offset), size_t(count));
    slot.block.unlock();
    slot.last_use = GetCurrentTime();
    return true;
  }
  return false;
}

void cache_store(const void *buffer, int32_t offset, int32_t count) {
  DbState &s = state();
  const uint32_t now = GetCurrentTime();
  CacheSlot *chosen = nullptr;
  for (auto &slot : s.cache) {
    // A reclaimed block still belongs to its slot: such a slot is replaced by its last use.
    if (!slot.block.exists()) {
      chosen = &slot;
      break;
    }
  }
  if (chosen == nullptr) {
    // Ages are taken modulo 2^32, so the choice stays right when the millisecond clock wraps.
    uint32_t oldest = 0;
    for (auto &slot : s.cache) {
      const uint32_t age = now - slot.last_use;
      if (age == 0) continue;  // used within this tick
      if (age > oldest) {
        oldest = age;
        chosen = &slot;
      }
    }
  }
  if (chosen == nullptr) return;
  empty_slot(*chosen);
  if (!chosen->block.alloc(uint32_t(count), GMEM_MOVEABLE | GMEM_DISCARDABLE)) return;
  uint8_t *bytes = chosen->block.lock();
  if (bytes == nullptr) {
    chosen->block.free();
    return;
  }
  std::memcpy(bytes, buffer, size_t(count));
  chosen->block.unlock();
  chosen->offset = offset;
  chosen->length = uint16_t(count);
  chosen->last_use = now;
}

void cache_drop(int32_t offset, int32_t count) {
  const int64_t first = offset, last = int64_t{offset} + count - 1;
  for (auto &slot : state().cache) {
    if (!slot.block.exists()) continue;
    const int64_t slot_last = int64_t{slot.offset} + slot.length - 1;
    if (!(last < slot.offset || slot_last < first)) empty_slot(slot);
  }
}

}  // namespace

void cache_clear() {
  for (auto &slot : state().cache) empty_slot(slot);
}

HFILE held_reader() {
  DbState &s = state();
  if (g_reader.fd != HFILE_ERROR && g_reader.generation == s.change.generation) return g_reader.fd;
  close_reader();
  if (!s.begun) return HFILE_ERROR;
  const HFILE h = plat::open_file(file_path(), false);
  if (h == HFILE_ERROR) return HFILE_ERROR;
  struct stat st {};
  if (plat::os().fstat(h, &st) != 0 || !S_ISREG(st.st_mode)) {
    _lclose(h);
    return HFILE_ERROR;
  }
  set_reader(Reader{h, s.change.generation});
  return h;
}

void hold_reader(HFILE file) {
  close_reader();
  DbState &s = state();
  ++s.change.generation;
  set_reader(Reader{file, s.change.generation});
}

void drop_reader() {
  close_reader();
  ++state().change.generation;
}

void set_creation_target(HFILE file) {
  g_creation = file;
}

const char *file_path() {
  DbState &s = state();
  return s.open_by_name ? s.file_name : s.reopen.szPathName;
}

int16_t file_access(int16_t mode) {
  return plat::access_test(state().file_name, mode) == 0 ? 0 : -1;
}

bool usable_kind(plat::FileKind *found) {
  // Only a regular file is a macro file: a FIFO would block every read, a device never end.
  const plat::FileKind kind = plat::file_kind(file_path());
  if (found != nullptr) *found = kind;
  if (kind == plat::FileKind::Loop) {
    MERROR(MSG_7066);
    MERR_STRING(std::strerror(ELOOP));
    return false;
  }
  if (kind != plat::FileKind::Regular && kind != plat::FileKind::Missing &&
      kind != plat::FileKind::Unreadable) {
    MERROR(MSG_7863);
    MERR_STRING(plat::file_kind_text(kind));
    MERR_PUSH(MSG_7066);
    return false;
  }
  return true;
}

int open_mfile(bool create, bool read_only) {
  DbState &s = state();
  if (!usable_kind()) return -1;
  if (file_access(0) != 0) {
    if (!create || read_only) {
      MERROR(MSG_7065);
      MERR_PUSH(MSG_7066);
      return -1;
    }
  } else if (!read_only && file_access(2) != 0) {
    MERROR(MSG_7005);
    MERR_PUSH(MSG_7066);
    return -1;
  }
  if (create) {
    HFILE made = OpenFile(s.file_name, &s.reopen, OF_CREATE | OF_READWRITE);
    if (made == HFILE_ERROR) {
      MERROR(MSG_7039);
      MERR_PUSH(MSG_7066);
      return -1;
    }
    s.open_by_name = 0;
    _lclose(made);
  }
  const uint16_t mode = read_only ? OF_READ : OF_READWRITE;
  HFILE h;
  if (s.open_by_name) {
    // Opening by name must not change the path remembered from the last creation.
    static thread_local OFSTRUCT scratch;
    h = OpenFile(s.file_name, &scratch, mode);
  } else {
    h = OpenFile(nullptr, &s.reopen, mode | OF_REOPEN);
  }
  // Handles are 16-bit at the boundary.
  if (h > 0x7FFF) {
    _lclose(h);
    h = HFILE_ERROR;
  }
  if (h == HFILE_ERROR) {
    MERR_PUSH(MSG_7066);
    return -1;
  }
  return h;
}

void report_read_failure(int fallback) {
  MERROR(system_error(fallback));
  MERR_PUSH(MSG_7111);
}

void prefetch(int32_t offset, int32_t count) {
  const HFILE held = g_creation != HFILE_ERROR ? g_creation : held_reader();
  uint8_t bytes[kCacheSlotMax];
  if (held == HFILE_ERROR || count <= 0 || count > int32_t(sizeof bytes)) return;
  if (plat::read_at(held, bytes, uint32_t(count), offset) == count)
    cache_store(bytes, offset, count);
}

int32_t file_read(void *buffer, int32_t offset, int32_t count) {
  if (buffer == nullptr || count <= 0) return -1;
  if (count <= int32_t(kCacheSlotMax) && cache_lookup(buffer, offset, count)) return count;
  const HFILE held = g_creation != HFILE_ERROR ? g_creation : held_reader();
  if (held != HFILE_ERROR) {
    const int32_t n = plat::read_at(held, buffer, uint32_t(count), offset);
    if (n < 0) {
      MERROR(system_error(EIO));
      MERR_PUSH(MSG_7111);
      return -1;
    }
    if (n == count && count <= int32_t(kCacheSlotMax)) cache_store(buffer, offset, count);
    return n;
  }
  HFILE h = open_mfile(false, true);
  if (h < 0) return -1;
  if (!seek_to(h, offset)) {
    MERROR(system_error(EINVAL));
    MERR_PUSH(MSG_7111);
    _lclose(h);
    return -1;
  }
  const int32_t n = _lread(h, buffer, uint32_t(count));
  if (n < 0) {
    MERROR(system_error(EIO));
    MERR_PUSH(MSG_7111);
    _lclose(h);
    return -1;
  }
  if (n == count && count <= int32_t(kCacheSlotMax)) cache_store(buffer, offset, count);
  _lclose(h);
  return n;
}

int32_t file_write(const void *buffer, int32_t offset, int32_t count) {
  if (buffer == nullptr || count <= 0) return -1;
  // Inside a change, the bytes the file held go to the journal first.
  if (!change_protect(offset, count, buffer)) {
    MERR_PUSH(MSG_7181);
    return -1;
  }
  const HFILE held = g_creation != HFILE_ERROR ? g_creation : change_write_fd();
  HFILE h = held;
  if (h == HFILE_ERROR) {
    h = open_mfile(false, false);
    if (h < 0) return -1;
    if (!seek_to(h, offset)) {
      MERROR(system_error(EINVAL));
      MERR_PUSH(MSG_7181);
      _lclose(h);
      return -1;
    }
  }
  const int32_t n = held != HFILE_ERROR ? plat::write_at(h, buffer, uint32_t(count), offset)
                                        : _lwrite(h, buffer, uint32_t(count));
  // A write that stops short without an error means the disk is full.
  const int16_t error = n < 0 ? system_error(ENOSPC) : int16_t(ENOSPC);
  if (held == HFILE_ERROR) _lclose(h);
  if (n != count) {
    MERROR(error);
    MERR_PUSH(MSG_7181);
    // Some of the bytes may have changed: a cached copy of them would no longer be the file's.
    cache_drop(offset, count);
    change_wrote(offset, std::max(n, 0));
    return std::max(n, 0);
  }
  cache_drop(offset, count);
  change_wrote(offset, count);
  return count;
}

namespace {

bool refuse(int16_t reported, int16_t pushed) {
  MERROR(reported);
  MERR_PUSH(pushed);
  return false;
}

bool load_file_header() {
  DbState &s = state();
  MFILE_HEADER h{};
  if (file_read(&h, MFILE_FILE_HEADER_AT, sizeof h) != int32_t(sizeof h)) {
    MERR_PUSH(MSG_7076);
    return false;
  }
  s.file_header = h;
  if (h.sig != MFILE_SIGNATURE) return refuse(MSG_7033, MSG_7076);
  if (h.vers < MFILE_OLDEST_VERSION) return refuse(MSG_7036, MSG_7076);
  if (h.len < sizeof h || h.len > 64 || h.eof < MFILE_NEW_EOF || h.free < 0 ||
      int64_t{h.free} > int64_t{h.eof} - MFILE_NEW_EOF)
    return refuse(MSG_7075, MSG_7076);
  return true;
}

bool load_block_headers() {
  DbState &s = state();
  const int64_t eof = s.file_header.eof;
  INDEX_HEADER ih{};
  if (file_read(&ih, MFILE_INDEX_HEADER_AT, sizeof ih) != int32_t(sizeof ih)) {
    s.index_header = INDEX_HEADER{};
    MERR_PUSH(MSG_7130);
    return false;
  }
  s.index_header = ih;
  if (ih.len < sizeof ih || ih.len > 32 || ih.entry_len < 4 || ih.entry_len > ih.size ||
      ih.num_entries < 4 || ih.num_entries > ih.size || ih.start < MFILE_HEADER_AREA ||
      int64_t{ih.start} + ih.size > eof || ih.max_entries < ih.num_entries)
    return refuse(MSG_7075, MSG_7130);
  NAME_HEADER nh{};
  if (file_read(&nh, MFILE_NAME_HEADER_AT, sizeof nh) != int32_t(sizeof nh)) {
    s.name_header = NAME_HEADER{};
    MERR_PUSH(MSG_7130);
    return false;
  }
  s.name_header = nh;
  if (nh.len < sizeof nh || nh.len > 32 || nh.next > nh.size || nh.start < MFILE_HEADER_AREA ||
      int64_t{nh.start} + nh.size > eof)
    return refuse(MSG_7075, MSG_7130);
  return true;
}

template <typename Block>
bool read_block(Block &block, int32_t start, uint16_t size, int16_t error) {
  plat::Locked data(block);
  if (!data || file_read(data.get(), start, size) != size) {
    MERR_PUSH(error);
    return false;
  }
  return true;
}

}  // namespace

bool load_file() {
  DbState &s = state();
  for (auto &c : s.changed) c = 0;
  // The three headers lie in the header area: one read brings them into the cache.
  prefetch(0, MFILE_HEADER_AREA);
  if (!load_file_header() || !load_block_headers()) return false;
  release_blocks();
  if (!s.index_block.alloc(s.index_header.size, GHND)) {
    MERROR(MSG_7010);
    return false;
  }
  if (!s.name_block.alloc(s.name_header.size, GHND)) {
    MERROR(MSG_7020);
    return false;
  }
  if (!read_block(s.index_block, s.index_header.start, s.index_header.size, MSG_7110) ||
      !read_block(s.name_block, s.name_header.start, s.name_header.size, MSG_7120))
    return false;
  // Slots beyond the block's length do not exist, whatever the header claims.
  INDEX_HEADER &ih = s.index_header;
  ih.max_entries = std::min<uint16_t>(ih.max_entries, uint16_t(ih.size / sizeof(ENTRY)));
  ih.num_entries = std::min(ih.num_entries, ih.max_entries);
  return true;
}

}  // namespace db

extern "C" {

MORIX_API int16_t DB_OPEN_MFILE(int16_t create, int16_t read_only) {
  db::Access a;
  return int16_t(db::open_mfile(create != 0, read_only != 0));
}

MORIX_API int16_t DB_READ_MFILE(void *buffer, int32_t offset, int16_t count) {
  db::Access a;
  return int16_t(db::file_read(buffer, offset, count));
}

MORIX_API int32_t DB_READ_IMAGE(void *buffer, int32_t size, int64_t *length) {
  db::Access a;
  if (size < 0 || (size > 0 && buffer == nullptr)) return -1;
  if (!db::usable_kind()) return -1;
  if (db::file_access(0) != 0) {
    MERROR(MSG_7065);
    MERR_PUSH(MSG_7066);
    return -1;
  }
  int32_t got = -1;
  const bool read = db::under_loading_lock([&](HFILE h) {
    const int64_t whole = plat::file_length(h);
    if (whole < 0) {
      db::report_read_failure(EIO);
      return false;
    }
    if (length != nullptr) *length = whole;
    const uint32_t wanted = uint32_t(std::min<int64_t>(size, whole));
    got = wanted == 0 ? 0 : plat::read_at(h, buffer, wanted, 0);
    if (got < 0) {
      db::report_read_failure(EIO);
      return false;
    }
    return true;
  });
  return read ? got : -1;
}

}  // extern "C"
