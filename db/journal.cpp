#include "db/journal.h"

#include <morix/mfile.h>
#include <morix/morixdb.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/os.h"

namespace db::journal {
namespace {

constexpr char kMagic[8] = {'M', 'X', 'J', 'O', 'U', 'R', 'N', '2'};
// The journals of earlier versions name no file: never applied, always set aside.
constexpr char kNamelessMagic[8] = {'M', 'X', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr size_t kArea = MFILE_HEADER_AREA;
constexpr size_t kAreaAt = 8 + 4 + 4 + 8 + 8 + 8 + 4;
constexpr size_t kHeaderSize = kAreaAt + kArea + 4;
constexpr size_t kRecordHead = 4 + 4 + 4 + 4;
// No change saves more than the largest file the format can describe; a bigger record is damage.
constexpr uint32_t kRecordMax = 0x7FFFFFFF;
enum Kind : uint32_t { kOriginal = 1, kWritten = 2, kAnything = 3 };

struct Saved {
  int32_t offset;
  std::vector<uint8_t> bytes;
};

// The values each byte of the header area may hold while a change runs: the one it had, and every
// one the change wrote (or any, where the change gave none).
struct AreaValues {
  std::array<std::bitset<256>, kArea> allowed;
  bool allows(size_t at, uint8_t v) const { return allowed[at].test(v); }
};

// The journal of the change in progress. It lives in this process only: a change runs inside one
// export, under the instance lock, and a process that dies in one leaves the journal on disk.
struct Journal {
  std::string file, path;
  HFILE file_fd = HFILE_ERROR;
  int64_t original = 0;
  bool known = false;  // device, inode and the header area are read (at the first protect)
  uint64_t device = 0, inode = 0;
  uint32_t area_length = 0;
  uint8_t area[kArea] = {};
  AreaValues values;
  uint32_t nonce = 0;
  HFILE handle = HFILE_ERROR;
  int64_t end = 0;           // bytes in the journal
  std::vector<Saved> saved;  // in the order written, never overlapping
};
Journal g;

uint32_t checksum(uint32_t seed, const uint8_t *bytes, size_t count) {
  // FNV-1a: a torn or stale record fails it; nothing here needs to resist a forger (a journal
  // that others could have written is never read).
  uint32_t h = 2166136261u ^ seed;
  for (size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put64(std::vector<uint8_t> &out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get32(const uint8_t *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t *p) {
  return get32(p) | uint64_t(get32(p + 4)) << 32;
}

// Over the record's kind and place and the bytes it carries (none for kAnything).
uint32_t record_sum(uint32_t nonce, uint32_t kind, int32_t offset, uint32_t length,
                    const uint8_t *bytes, uint32_t carried) {
  std::vector<uint8_t> place;
  put32(place, kind);
  put32(place, uint32_t(offset));
  put32(place, length);
  return checksum(checksum(nonce, place.data(), place.size()), bytes, carried);
}

void put_record(std::vector<uint8_t> &out, uint32_t kind, int32_t offset, const uint8_t *bytes,
                uint32_t length, bool with_bytes) {
  put32(out, kind);
  put32(out, uint32_t(offset));
  put32(out, length);
  put32(out, record_sum(g.nonce, kind, offset, length, bytes, with_bytes ? length : 0));
  if (with_bytes) out.insert(out.end(), bytes, bytes + length);
}

int error_or(int fallback) {
  const int e = plat::last_file_error();
  return e > 0 && e <= 0x7FFF ? e : fallback;
}

// The system's reason, with the journal's name.
bool report(int error) {
  MERROR(int16_t(error));
  MERR_STRING(g.path.c_str());
  return false;
}

std::string text(int error) {
  return std::strerror(error);
}

// Reads the file's identity and header area as the change begins to write.
bool know_file() {
  if (g.known) return true;
  struct stat st {};
  if (plat::os().fstat(g.file_fd, &st) != 0) return report(errno);
  g.device = uint64_t(st.st_dev);
  g.inode = uint64_t(st.st_ino);
  g.area_length = uint32_t(std::clamp<int64_t>(g.original, 0, int64_t{kArea}));
  if (g.area_length > 0 &&
      plat::read_at(g.file_fd, g.area, g.area_length, 0) != int32_t(g.area_length))
    return report(error_or(EIO));
  for (uint32_t i = 0; i < g.area_length; ++i) g.values.allowed[i].set(g.area[i]);
  // Records of an earlier journal of the file can never pass for this one's.
  g.nonce = std::random_device{}();
  g.known = true;
  return true;
}

std::vector<uint8_t> header_bytes() {
  std::vector<uint8_t> h(kMagic, kMagic + sizeof kMagic);
  put32(h, g.nonce);
  put32(h, 0);  // flags
  put64(h, g.device);
  put64(h, g.inode);
  put64(h, uint64_t(g.original));
  put32(h, g.area_length);
  h.insert(h.end(), g.area, g.area + kArea);
  put32(h, checksum(0, h.data(), h.size()));
  return h;
}

// Creates the journal, never over anything (nor through a link) and never readable by more users
// than the file, with its header and first records, synced, and makes its name durable.
bool create(const std::vector<uint8_t> &records) {
  std::vector<uint8_t> bytes = header_bytes();
  bytes.insert(bytes.end(), records.begin(), records.end());
  struct stat st {};
  const mode_t mode =
      plat::os().fstat(g.file_fd, &st) == 0 ? (st.st_mode & 0644) | S_IRUSR | S_IWUSR : 0600;
  const int h =
      plat::os().open(g.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (h < 0) return report(errno);
  if (plat::write_at(h, bytes.data(), uint32_t(bytes.size()), 0) != int32_t(bytes.size()) ||
      plat::sync_file(h) != 0 || plat::sync_directory_of(g.path.c_str()) != 0) {
    const int e = error_or(ENOSPC);
    _lclose(h);
    plat::remove_file(g.path.c_str());
    return report(e);
  }
  g.handle = h;
  g.end = int64_t(bytes.size());
  return true;
}

// The parts of [first, last) that no saved record covers.
std::vector<std::pair<int64_t, int64_t>> unsaved(int64_t first, int64_t last,
                                                 const std::vector<Saved> &also) {
  std::vector<std::pair<int64_t, int64_t>> parts{{first, last}};
  auto cut = [&](const Saved &s) {
    const int64_t a = s.offset, b = int64_t{s.offset} + int64_t(s.bytes.size());
    std::vector<std::pair<int64_t, int64_t>> rest;
    for (auto [x, y] : parts) {
      if (b <= x || y <= a) {
        rest.emplace_back(x, y);
        continue;
      }
      if (x < a) rest.emplace_back(x, a);
      if (b < y) rest.emplace_back(b, y);
    }
    parts = std::move(rest);
  };
  for (const Saved &s : g.saved) cut(s);
  for (const Saved &s : also) cut(s);
  return parts;
}

// Writes saved bytes back into the file, cuts it to length when it is longer, and syncs it.
bool put_back(HFILE fd, const std::vector<Saved> &saved, int64_t length) {
  for (const Saved &s : saved)
    if (plat::write_at(fd, s.bytes.data(), uint32_t(s.bytes.size()), s.offset) !=
        int32_t(s.bytes.size()))
      return false;
  const int64_t now = plat::file_length(fd);
  if (now < 0) return false;
  if (now > length && plat::truncate_file(fd, length) != 0) return false;
  return plat::sync_file(fd) == 0;
}

// A journal found on disk, taken apart.
struct Found {
  bool valid = false;     // a complete header
  bool nameless = false;  // of an earlier version: names no file
  uint32_t nonce = 0;
  uint64_t device = 0, inode = 0;
  int64_t original = 0;
  uint32_t area_length = 0;
  AreaValues values;
  std::vector<Saved> saved;
};

void parse(const std::vector<uint8_t> &bytes, Found &f) {
  const uint8_t *p = bytes.data();
  if (bytes.size() >= 12 && std::memcmp(p, kNamelessMagic, sizeof kNamelessMagic) == 0) {
    f.valid = f.nameless = true;
    f.nonce = get32(p + 8);
    return;
  }
  if (bytes.size() < kHeaderSize || std::memcmp(p, kMagic, sizeof kMagic) != 0 ||
      get32(p + kHeaderSize - 4) != checksum(0, p, kHeaderSize - 4))
    return;
  f.nonce = get32(p + 8);
  f.device = get64(p + 16);
  f.inode = get64(p + 24);
  f.original = int64_t(get64(p + 32));
  f.area_length = std::min<uint32_t>(get32(p + 40), kArea);
  if (f.original < 0) return;
  f.valid = true;
  for (uint32_t i = 0; i < f.area_length; ++i) f.values.allowed[i].set(p[kAreaAt + i]);
  for (size_t at = kHeaderSize; at + kRecordHead <= bytes.size();) {
    const uint32_t kind = get32(p + at);
    const int32_t offset = int32_t(get32(p + at + 4));
    const uint32_t length = get32(p + at + 8);
    const uint32_t sum = get32(p + at + 12);
    at += kRecordHead;
    const bool with_bytes = kind != kAnything;
    const size_t carried = with_bytes ? length : 0;
    if (offset < 0 || carried > bytes.size() - at) break;
    if (record_sum(f.nonce, kind, offset, length, p + at, uint32_t(carried)) != sum)
      break;  // torn: what it covers was never written
    if (kind == kOriginal) {
      if (int64_t{offset} + length > f.original) break;
      f.saved.push_back(Saved{offset, std::vector<uint8_t>(p + at, p + at + length)});
    } else if (kind == kWritten || kind == kAnything) {
      if (int64_t{offset} + length > f.area_length) break;
      for (uint32_t i = 0; i < length; ++i) {
        if (kind == kAnything)
          f.values.allowed[size_t(offset) + i].set();
        else
          f.values.allowed[size_t(offset) + i].set(p[at + i]);
      }
    } else {
      break;
    }
    at += carried;
  }
}

// Whether the journal names this very file, in a state its change can have left; Unknown when the
// file could not be examined (the system's reason in *error).
enum class Named { Yes, No, Unknown };
Named names_file(const Found &f, HFILE file_fd, const char *file, int *error) {
  if (f.nameless) return Named::No;
  HFILE fd = file_fd;
  if (fd == HFILE_ERROR) fd = plat::open_file(file, false);
  if (fd == HFILE_ERROR) {
    *error = error_or(EIO);
    return Named::Unknown;
  }
  struct Closer {
    HFILE fd, keep;
    ~Closer() {
      if (fd != keep) _lclose(fd);
    }
  } closer{fd, file_fd};
  struct stat st {};
  if (plat::os().fstat(fd, &st) != 0) {
    *error = errno > 0 ? errno : EIO;
    return Named::Unknown;
  }
  if (!S_ISREG(st.st_mode) || uint64_t(st.st_dev) != f.device || uint64_t(st.st_ino) != f.inode ||
      int64_t(st.st_size) < f.original)
    return Named::No;
  uint8_t area[kArea];
  if (f.area_length > 0 && plat::read_at(fd, area, f.area_length, 0) != int32_t(f.area_length)) {
    *error = error_or(EIO);
    return Named::Unknown;
  }
  for (uint32_t i = 0; i < f.area_length; ++i)
    if (!f.values.allows(i, area[i])) return Named::No;
  return Named::Yes;
}

// A warning (or the reason of a failure) about the journal: 7864 with what was found.
void warn(const std::string &detail) {
  MERROR(MSG_7864);
  MERR_STRING(detail.c_str());
}

Recovery set_aside(const std::string &path, const char *file, uint32_t nonce) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08x", nonce);
  const std::string base = path + suffix;
  int error = 0;
  for (int n = 1; n <= 100; ++n) {
    const std::string to = n == 1 ? base : base + "-" + std::to_string(n);
    if (plat::os().rename_noreplace(path.c_str(), to.c_str()) == 0) {
      warn(path + " is not a journal of " + file + "; set aside as " + to);
      return Recovery::SetAside;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  warn(path + " is not a journal of " + file + "; left as it is: " + text(error));
  return Recovery::Ignored;
}

}  // namespace

std::string path_of(const char *file) {
  return std::string(file) + "-journal";
}

void forget() {
  if (g.handle != HFILE_ERROR) _lclose(g.handle);
  g.file.clear();
  g.path.clear();
  g.file_fd = HFILE_ERROR;
  g.original = 0;
  g.known = false;
  g.device = g.inode = 0;
  g.area_length = 0;
  std::memset(g.area, 0, sizeof g.area);
  for (auto &v : g.values.allowed) v.reset();
  g.nonce = 0;
  g.handle = HFILE_ERROR;
  g.end = 0;
  g.saved.clear();
}

void start(const char *file, HFILE file_fd, int64_t original_length) {
  forget();
  // No name, no file: opening it fails on its own, and "-journal" would land in the current folder.
  if (file == nullptr || *file == '\0' || file_fd == HFILE_ERROR) return;
  g.file = file;
  g.path = path_of(file);
  g.file_fd = file_fd;
  g.original = original_length;
}

bool active() {
  return g.handle != HFILE_ERROR;
}

bool protect(const Span *spans, size_t n) {
  if (g.file.empty()) return true;
  if (!know_file()) return false;
  std::vector<uint8_t> records;
  std::vector<Saved> fresh;
  AreaValues values = g.values;
  for (size_t i = 0; i < n; ++i) {
    const int32_t offset = spans[i].offset, count = spans[i].count;
    if (count <= 0 || offset < 0) continue;  // such a write fails on its own
    const int64_t end = int64_t{offset} + count;
    const int64_t last = std::min<int64_t>(end, g.original);
    if (offset < last) {
      for (auto [first, stop] : unsaved(offset, last, fresh)) {
        Saved s{int32_t(first), std::vector<uint8_t>(size_t(stop - first))};
        if (plat::read_at(g.file_fd, s.bytes.data(), uint32_t(s.bytes.size()), s.offset) !=
            int32_t(s.bytes.size()))
          return report(error_or(EIO));
        put_record(records, kOriginal, s.offset, s.bytes.data(), uint32_t(s.bytes.size()), true);
        fresh.push_back(std::move(s));
      }
    }
    // What the header area may hold afterwards: the file is recognised by it.
    const int64_t area_end = std::min<int64_t>(end, g.area_length);
    if (offset >= area_end) continue;
    const uint8_t *after = spans[i].after;
    bool known = true;
    for (int64_t at = offset; known && at < area_end; ++at)
      known = after != nullptr ? values.allows(size_t(at), after[at - offset])
                               : values.allowed[size_t(at)].all();
    if (known) continue;
    const uint32_t length = uint32_t(area_end - offset);
    put_record(records, after != nullptr ? kWritten : kAnything, offset, after, length,
               after != nullptr);
    for (int64_t at = offset; at < area_end; ++at) {
      if (after != nullptr)
        values.allowed[size_t(at)].set(after[at - offset]);
      else
        values.allowed[size_t(at)].set();
    }
  }
  if (records.empty()) return true;
  if (!active()) {
    if (!create(records)) return false;
  } else {
    if (plat::write_at(g.handle, records.data(), uint32_t(records.size()), g.end) !=
            int32_t(records.size()) ||
        plat::sync_file(g.handle) != 0)
      return report(error_or(ENOSPC));
    g.end += int64_t(records.size());
  }
  g.values = values;
  for (auto &s : fresh) g.saved.push_back(std::move(s));
  return true;
}

bool commit(bool wrote) {
  if (g.file.empty()) return true;
  if (!wrote && !active()) {
    forget();
    return true;
  }
  if (plat::sync_file(g.file_fd) != 0) {
    MERROR(int16_t(error_or(EIO)));
    MERR_STRING(g.file.c_str());
    return false;
  }
  if (active()) {
    // The commit: the journal's header made invalid on the disk. Its removal after that needs no
    // sync: a journal a power loss brings back is no journal any more.
    static const uint8_t kInvalid[sizeof kMagic] = {};
    if (plat::write_at(g.handle, kInvalid, sizeof kInvalid, 0) != int32_t(sizeof kInvalid) ||
        plat::sync_file(g.handle) != 0) {
      const int e = error_or(EIO);
      // Not committed: whole again, the journal puts the file back (here or after a crash).
      if (plat::write_at(g.handle, kMagic, sizeof kMagic, 0) == int32_t(sizeof kMagic) &&
          plat::sync_file(g.handle) == 0)
        return report(e);
      // Neither header is sure to be on the disk; the file holds the whole change, synced, and
      // a journal that comes back holds the whole state before it: either is a sound file.
    }
    _lclose(g.handle);
    g.handle = HFILE_ERROR;
    plat::remove_file(g.path.c_str());
  }
  forget();
  return true;
}

bool roll_back(bool wrote) {
  if (g.file.empty()) return true;
  bool ok = true;
  if (wrote || active() || !g.saved.empty()) ok = put_back(g.file_fd, g.saved, g.original);
  const int error = ok ? 0 : error_or(EIO);
  if (active()) {
    _lclose(g.handle);
    g.handle = HFILE_ERROR;
    // Put back and synced: the journal, should it stay or come back, would put back the same.
    if (ok) plat::remove_file(g.path.c_str());
  }
  if (!ok) {
    MERR_PUSH(MSG_7864);
    MERR_STRING((g.path + ": " + text(error)).c_str());
  }
  forget();
  return ok;
}

bool present(const char *file) {
  if (file == nullptr || *file == '\0') return false;
  // Anything but a sure absence counts: a journal must never be missed for a failed look.
  struct stat st {};
  return plat::os().lstat(path_of(file).c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

Recovery recover(const char *file, HFILE file_fd, int cannot_write) {
  const std::string path = path_of(file);
  const int fd =
      plat::os().open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) {
    const int e = errno;
    if (e == ENOENT) return Recovery::None;
    if (e == ELOOP) {
      warn(path + " is a symbolic link, not a journal; left as it is");
      return Recovery::Ignored;
    }
    MERROR(int16_t(e));
    MERR_STRING(path.c_str());
    MERR_PUSH(MSG_7864);
    return Recovery::Failed;
  }
  struct Closer {
    int fd;
    ~Closer() { plat::os().close(fd); }
  } closer{fd};
  struct stat st {
  }, owner{};
  const bool owner_known = file_fd != HFILE_ERROR ? plat::os().fstat(file_fd, &owner) == 0
                                                  : plat::os().stat(file, &owner) == 0;
  if (plat::os().fstat(fd, &st) != 0 || !owner_known) {
    MERROR(int16_t(errno > 0 ? errno : EIO));
    MERR_STRING(path.c_str());
    MERR_PUSH(MSG_7864);
    return Recovery::Failed;
  }
  if (!S_ISREG(st.st_mode)) {
    warn(path + " is not a regular file, not a journal; left as it is");
    return Recovery::Ignored;
  }
  if (st.st_uid != owner.st_uid && st.st_uid != plat::os().user() && st.st_uid != 0) {
    warn(path + " belongs to user " + std::to_string(st.st_uid) + ", not to the file's owner (" +
         std::to_string(owner.st_uid) + "); left as it is");
    return Recovery::Ignored;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    warn(path + " may be written by others (mode " + mode + "); left as it is");
    return Recovery::Ignored;
  }
  if (st.st_size > int64_t{kRecordMax}) {
    warn(path + " is larger than any journal; left as it is");
    return Recovery::Ignored;
  }
  std::vector<uint8_t> bytes(size_t(st.st_size));
  const int32_t got =
      bytes.empty() ? 0 : plat::read_at(fd, bytes.data(), uint32_t(bytes.size()), 0);
  if (got < 0) {
    // Not read whole: it stays, whatever it holds.
    MERROR(int16_t(error_or(EIO)));
    MERR_STRING(path.c_str());
    MERR_PUSH(MSG_7864);
    return Recovery::Failed;
  }
  bytes.resize(size_t(got));

  Found found;
  parse(bytes, found);
  if (!found.valid) {
    // Never completed: the file was not written before the journal was synced.
    if (plat::remove_file(path.c_str()) != 0) return Recovery::Ignored;
    return Recovery::Discarded;
  }
  int error = 0;
  switch (names_file(found, file_fd, file, &error)) {
    case Named::No:
      return set_aside(path, file, found.nonce);
    case Named::Unknown:
      MERROR(int16_t(error));
      MERR_STRING(file);
      MERR_PUSH(MSG_7864);
      MERR_STRING(path.c_str());
      return Recovery::Failed;
    case Named::Yes:
      break;
  }
  if (file_fd == HFILE_ERROR) {
    warn(path + ": " + text(cannot_write));
    return Recovery::Failed;
  }
  if (!put_back(file_fd, found.saved, found.original)) {
    MERROR(int16_t(error_or(EIO)));
    MERR_STRING(file);
    MERR_PUSH(MSG_7864);
    MERR_STRING(path.c_str());
    return Recovery::Failed;
  }
  if (plat::remove_file(path.c_str()) != 0 && plat::last_file_error() != ENOENT) {
    // The file is put back; the journal, applied again, would put back the same bytes.
    MERROR(int16_t(error_or(EIO)));
    MERR_STRING(path.c_str());
    MERR_PUSH(MSG_7864);
    return Recovery::Failed;
  }
  return Recovery::RolledBack;
}

}  // namespace db::journal
