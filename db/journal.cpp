#include "db/journal.h"

#include <morix/morixdb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace db::journal {
namespace {

constexpr char kMagic[8] = {'M', 'X', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr uint32_t kCreatesFile = 1;
constexpr size_t kHeaderSize = 8 + 4 + 4 + 8 + 4;
constexpr size_t kRecordHead = 4 + 4 + 4;
// No change saves more than the largest file the format can describe; a bigger record is damage.
constexpr uint32_t kRecordMax = 0x7FFFFFFF;

// The journal of the change in progress. It lives in this process only: a change runs inside one
// export, under the instance lock, and a process that dies in one leaves the journal on disk.
struct Saved {
  int32_t offset;
  std::vector<uint8_t> bytes;
};
struct Journal {
  std::string file, path;
  int64_t original = 0;  // -1: the change creates the file
  bool made = false;     // the change has created it
  uint32_t nonce = 0;
  HFILE handle = HFILE_ERROR;
  std::vector<Saved> saved;  // in the order written, never overlapping
} g;

uint32_t checksum(uint32_t seed, const uint8_t *bytes, size_t count) {
  // FNV-1a: a torn or stale record fails it; nothing here needs to resist a forger.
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

uint32_t record_sum(uint32_t nonce, int32_t offset, const uint8_t *bytes, uint32_t length) {
  uint8_t place[8];
  for (int i = 0; i < 4; ++i) place[i] = uint8_t(uint32_t(offset) >> (8 * i));
  for (int i = 0; i < 4; ++i) place[4 + i] = uint8_t(length >> (8 * i));
  return checksum(checksum(nonce, place, sizeof place), bytes, length);
}

bool report(int fallback) {
  int e = plat::last_file_error();
  if (e <= 0 || e > 0x7FFF) e = fallback;
  MERROR(int16_t(e));
  return false;
}

bool write_all(HFILE h, const std::vector<uint8_t> &bytes) {
  const int32_t n = _lwrite(h, bytes.data(), uint32_t(bytes.size()));
  if (n == int32_t(bytes.size())) return true;
  return n < 0 ? report(ENOSPC) : (MERROR(int16_t(ENOSPC)), false);
}

// The original bytes of [offset, offset + count) of the file.
bool read_original(int32_t offset, uint32_t count, std::vector<uint8_t> &out) {
  OFSTRUCT where{};
  HFILE h = OpenFile(g.file.c_str(), &where, OF_READ);
  if (h == HFILE_ERROR) return report(EIO);
  out.resize(count);
  const bool ok =
      _llseek(h, offset, SEEK_SET) == offset && _lread(h, out.data(), count) == int32_t(count);
  if (!ok) report(EIO);
  _lclose(h);
  return ok;
}

// Creates the journal with its header, synced, and makes its name durable in the folder.
bool create(std::vector<uint8_t> first_records) {
  std::vector<uint8_t> header(kMagic, kMagic + sizeof kMagic);
  put32(header, g.nonce);
  put32(header, g.original < 0 ? kCreatesFile : 0);
  put64(header, uint64_t(std::max<int64_t>(g.original, 0)));
  put32(header, checksum(0, header.data(), header.size()));
  header.insert(header.end(), first_records.begin(), first_records.end());
  OFSTRUCT where{};
  g.handle = OpenFile(g.path.c_str(), &where, OF_CREATE | OF_READWRITE);
  if (g.handle == HFILE_ERROR) return report(EACCES);
  if (!write_all(g.handle, header) || plat::sync_file(g.handle) != 0 ||
      plat::sync_directory_of(g.path.c_str()) != 0) {
    if (plat::last_file_error() != 0) report(EIO);
    _lclose(g.handle);
    g.handle = HFILE_ERROR;
    plat::remove_file(g.path.c_str());
    return false;
  }
  return true;
}

// The parts of [first, last) that no saved record covers.
std::vector<std::pair<int64_t, int64_t>> unsaved(int64_t first, int64_t last) {
  std::vector<std::pair<int64_t, int64_t>> parts{{first, last}};
  for (const Saved &s : g.saved) {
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
  }
  return parts;
}

void forget() {
  if (g.handle != HFILE_ERROR) _lclose(g.handle);
  g = Journal{};
}

// Removes the journal; where that fails, empties it, which makes it invalid just as well.
bool discard(const std::string &path) {
  if (plat::remove_file(path.c_str()) == 0 || plat::last_file_error() == ENOENT) return true;
  OFSTRUCT where{};
  HFILE h = OpenFile(path.c_str(), &where, OF_CREATE | OF_READWRITE);
  if (h == HFILE_ERROR) return false;
  const bool ok = plat::sync_file(h) == 0;
  _lclose(h);
  return ok;
}

// Writes saved bytes back into the file and cuts it to length.
bool put_back(const std::string &file, const std::vector<Saved> &saved, int64_t length) {
  OFSTRUCT where{};
  HFILE h = OpenFile(file.c_str(), &where, OF_READWRITE);
  if (h == HFILE_ERROR) return false;
  bool ok = true;
  for (const Saved &s : saved) {
    if (!ok) break;
    ok = _llseek(h, s.offset, SEEK_SET) == s.offset &&
         _lwrite(h, s.bytes.data(), uint32_t(s.bytes.size())) == int32_t(s.bytes.size());
  }
  ok = ok && plat::truncate_file(h, length) == 0 && plat::sync_file(h) == 0;
  _lclose(h);
  return ok;
}

}  // namespace

std::string path_of(const char *file) {
  return std::string(file) + "-journal";
}

bool start(const char *file, int64_t original_length) {
  forget();
  // No name, no file: opening it fails on its own, and "-journal" would land in the current folder.
  if (file == nullptr || *file == '\0') return true;
  g.file = file;
  g.path = path_of(file);
  g.original = original_length;
  g.nonce = std::random_device{}();
  // A creation is journalled before the file exists, so that a crash removes the half-made file.
  return original_length >= 0 || create({});
}

void file_made() {
  g.made = true;
}

bool active() {
  return g.handle != HFILE_ERROR;
}

bool protect(int32_t offset, int32_t count) {
  const Span span{offset, count};
  return protect(&span, 1);
}

bool protect(const Span *spans, size_t n) {
  if (g.file.empty()) return true;
  std::vector<uint8_t> records;
  std::vector<Saved> fresh;
  for (size_t i = 0; i < n; ++i) {
    const int32_t offset = spans[i].offset, count = spans[i].count;
    if (count <= 0 || offset < 0) continue;  // such a write fails on its own
    const int64_t last = std::min<int64_t>(int64_t{offset} + count, g.original);
    if (offset >= last) continue;
    for (auto [first, end] : unsaved(offset, last)) {
      // Two spans of one call may overlap: the earlier one saved those bytes.
      bool covered = false;
      for (const Saved &f : fresh)
        covered =
            covered || (first >= f.offset && end <= int64_t{f.offset} + int64_t(f.bytes.size()));
      if (covered) continue;
      Saved s{int32_t(first), {}};
      if (!read_original(s.offset, uint32_t(end - first), s.bytes)) return false;
      put32(records, uint32_t(s.offset));
      put32(records, uint32_t(s.bytes.size()));
      put32(records, record_sum(g.nonce, s.offset, s.bytes.data(), uint32_t(s.bytes.size())));
      records.insert(records.end(), s.bytes.begin(), s.bytes.end());
      fresh.push_back(std::move(s));
    }
  }
  if (fresh.empty()) return true;
  if (!active()) {
    if (!create(std::move(records))) return false;
  } else if (!write_all(g.handle, records) || plat::sync_file(g.handle) != 0) {
    if (plat::last_file_error() != 0) report(EIO);
    return false;
  }
  for (auto &s : fresh) g.saved.push_back(std::move(s));
  return true;
}

bool commit() {
  if (g.file.empty()) return true;
  bool ok = true;
  if (g.original >= 0 || active()) {
    OFSTRUCT where{};
    HFILE h = OpenFile(g.file.c_str(), &where, OF_READWRITE);
    ok = h != HFILE_ERROR && plat::sync_file(h) == 0;
    if (h != HFILE_ERROR) _lclose(h);
    // A new file's name must outlive a crash before its journal goes.
    if (ok && g.original < 0) ok = plat::sync_directory_of(g.file.c_str()) == 0;
  }
  if (ok && active()) {
    _lclose(g.handle);
    g.handle = HFILE_ERROR;
    ok = discard(g.path);
  }
  if (!ok) {
    report(EIO);
    return false;
  }
  forget();
  return true;
}

bool roll_back() {
  if (g.file.empty()) return true;
  bool ok;
  if (g.original < 0) {
    ok = !g.made || plat::remove_file(g.file.c_str()) == 0 || plat::last_file_error() == ENOENT;
  } else {
    ok = g.saved.empty() && !active() ? true : put_back(g.file, g.saved, g.original);
  }
  if (ok && active()) {
    _lclose(g.handle);
    g.handle = HFILE_ERROR;
    ok = discard(g.path);
  }
  forget();
  if (!ok) MERROR(MSG_7864);
  return ok;
}

Recovery recover(const char *file) {
  const std::string path = path_of(file);
  OFSTRUCT where{};
  HFILE h = OpenFile(path.c_str(), &where, OF_READ);
  if (h == HFILE_ERROR) return Recovery::None;
  const int64_t size = plat::file_length(h);
  std::vector<uint8_t> bytes;
  if (size > 0 && size <= int64_t{kRecordMax}) {
    bytes.resize(size_t(size));
    if (_lread(h, bytes.data(), uint32_t(size)) != int32_t(size)) bytes.clear();
  }
  _lclose(h);

  const uint8_t *p = bytes.data();
  const bool valid = bytes.size() >= kHeaderSize && std::memcmp(p, kMagic, sizeof kMagic) == 0 &&
                     get32(p + kHeaderSize - 4) == checksum(0, p, kHeaderSize - 4);
  if (!valid) {
    // Never completed: the file was not written before the journal was synced.
    discard(path);
    return Recovery::None;
  }
  const uint32_t nonce = get32(p + 8);
  const bool creates = (get32(p + 12) & kCreatesFile) != 0;
  const int64_t original = int64_t(get64(p + 16));
  std::vector<Saved> saved;
  for (size_t at = kHeaderSize; at + kRecordHead <= bytes.size();) {
    const int32_t offset = int32_t(get32(p + at));
    const uint32_t length = get32(p + at + 4);
    const uint32_t sum = get32(p + at + 8);
    at += kRecordHead;
    if (offset < 0 || length > bytes.size() - at || int64_t{offset} + length > original) break;
    if (record_sum(nonce, offset, p + at, length) != sum)
      break;  // torn: its bytes were never written
    saved.push_back(Saved{offset, std::vector<uint8_t>(p + at, p + at + length)});
    at += length;
  }
  bool ok;
  if (creates) {
    ok = plat::remove_file(file) == 0 || plat::last_file_error() == ENOENT;
  } else {
    ok = plat::file_kind(file) != plat::FileKind::Regular || put_back(file, saved, original);
  }
  if (ok) ok = discard(path);
  if (!ok) {
    MERROR(MSG_7864);
    MERR_STRING(path.c_str());
    return Recovery::Failed;
  }
  return Recovery::RolledBack;
}

}  // namespace db::journal
