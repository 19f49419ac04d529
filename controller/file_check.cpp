#include "controller/file_check.h"

#include <morix/events.h>
#include <morix/mfile.h>
#include <morix/records.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace morix::controller {
namespace {

struct Range {
  int64_t first, last;  // inclusive
  std::string what;
};

bool overlap(const Range &a, const Range &b) { return !(a.last < b.first || b.last < a.first); }

__attribute__((format(printf, 1, 2))) std::string format(const char *fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

class Checker {
 public:
  explicit Checker(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}

  std::vector<Problem> run() {
    if (bytes_.size() < MFILE_HEADER_AREA) {
      error(format("the file has %zu bytes, fewer than its 128-byte header area", bytes_.size()));
      return problems_;
    }
    std::memcpy(&fh_, &bytes_[MFILE_FILE_HEADER_AT], sizeof fh_);
    std::memcpy(&ih_, &bytes_[MFILE_INDEX_HEADER_AT], sizeof ih_);
    std::memcpy(&nh_, &bytes_[MFILE_NAME_HEADER_AT], sizeof nh_);
    if (!check_headers()) return problems_;
    check_blocks();
    check_entries();
    check_names();
    return problems_;
  }

 private:
  void error(std::string text) { problems_.push_back({true, std::move(text)}); }
  void warning(std::string text) { problems_.push_back({false, std::move(text)}); }

  bool check_headers() {
    bool ok = true;
    if (fh_.sig != MFILE_SIGNATURE) error("bad signature"), ok = false;
    if (fh_.vers < MFILE_OLDEST_VERSION) error(format("version 0x%x is too old", unsigned(fh_.vers))), ok = false;
    if (fh_.len < 18 || fh_.len > 64) error(format("file header length %u outside 18..64", fh_.len)), ok = false;
    if (fh_.eof < MFILE_NEW_EOF) error(format("eof %d below 1152", fh_.eof)), ok = false;
    if (fh_.free < 0 || fh_.free > fh_.eof - MFILE_NEW_EOF)
      error(format("free %d outside 0..eof - 1152", fh_.free)), ok = false;
    if (static_cast<int64_t>(bytes_.size()) < fh_.eof)
      error(format("the file has %zu bytes, fewer than eof %d", bytes_.size(), fh_.eof)), ok = false;
    if (ih_.len < 26 || ih_.len > 32) error(format("index header length %u outside 26..32", ih_.len)), ok = false;
    if (ih_.entry_len < 4 || ih_.entry_len > ih_.size) error("index entry length out of range"), ok = false;
    if (ih_.num_entries < 4 || ih_.num_entries > ih_.size) error("num_entries out of range"), ok = false;
    if (ih_.max_entries < ih_.num_entries) error("max_entries below num_entries"), ok = false;
    if (ih_.max_entries > ih_.size / sizeof(ENTRY))
      warning(format("max_entries %u exceeds what a %u-byte block holds", ih_.max_entries, ih_.size));
    if (nh_.len < 18 || nh_.len > 32) error(format("name header length %u outside 18..32", nh_.len)), ok = false;
    if (nh_.next > nh_.size) error(format("next %u beyond the name block's size %u", nh_.next, nh_.size)), ok = false;
    return ok;
  }

  void check_blocks() {
    index_ = Range{ih_.start, int64_t{ih_.start} + ih_.size - 1, "the index block"};
    names_ = Range{nh_.start, int64_t{nh_.start} + nh_.size - 1, "the name block"};
    for (const Range *r : {&index_, &names_}) {
      if (r->first < MFILE_HEADER_AREA || r->last >= fh_.eof)
        error(format("%s [%lld, %lld] is not within 128 .. eof - 1", r->what.c_str(),
                     static_cast<long long>(r->first), static_cast<long long>(r->last)));
    }
    if (overlap(index_, names_)) error("the index block and the name block overlap");
    blocks_ok_ = problems_.empty();
  }

  bool entry_at(int n, ENTRY &e) const {
    int64_t at = int64_t{ih_.start} + int64_t{n} * int64_t{sizeof(ENTRY)};
    if (at < 0 || at + static_cast<int64_t>(sizeof e) > static_cast<int64_t>(bytes_.size())) return false;
    std::memcpy(&e, &bytes_[static_cast<size_t>(at)], sizeof e);
    return true;
  }

  void check_entries() {
    if (!blocks_ok_) return;
    std::vector<Range> pieces;
    int64_t free_total = 0;
    unsigned slots = std::min<unsigned>(ih_.num_entries, ih_.size / sizeof(ENTRY));
    for (unsigned n = 0; n < slots; ++n) {
      ENTRY e{};
      if (!entry_at(static_cast<int>(n), e)) break;
      if (e.type < ENTRY_FREE || e.type > ENTRY_UNUSED) {
        error(format("entry %u has type %u", n, e.type));
        continue;
      }
      if (e.type == ENTRY_HOTKEY || e.type == ENTRY_UNUSED) continue;
      Range r{e.start, int64_t{e.start} + e.size - 1, format("entry %u", n)};
      if (e.size <= 0 || r.first < MFILE_HEADER_AREA || r.last >= fh_.eof) {
        error(format("entry %u [%d, +%d] is not within 128 .. eof - 1", n, e.start, e.size));
        continue;
      }
      for (const Range *b : {&index_, &names_})
        if (overlap(r, *b)) error(format("entry %u overlaps %s", n, b->what.c_str()));
      for (const Range &p : pieces)
        if (overlap(r, p)) error(format("entry %u overlaps %s", n, p.what.c_str()));
      pieces.push_back(r);
      if (e.type == ENTRY_FREE) free_total += e.size;
      else check_body(n, e);
    }
    if (free_total != fh_.free)
      warning(format("free %d differs from the total of the FREE entries, %lld", fh_.free,
                     static_cast<long long>(free_total)));
  }

  void check_body(unsigned n, const ENTRY &e) {
    int64_t at = e.start, end = int64_t{e.start} + e.size;
    unsigned events = 0;
    int last_type = -1, last_len = 0;
    while (at < end) {
      if (at + 2 > end) {
        error(format("macro %u: a record header crosses the end of the body", n));
        return;
      }
      int type = bytes_[static_cast<size_t>(at)], len = bytes_[static_cast<size_t>(at + 1)];
      if (type > EVT_TYPE_MAX || len < EVT_RECORD_MIN || len > EVT_RECORD_MAX) {
        error(format("macro %u: a bad record (type %d, length %d) at offset %lld", n, type, len,
                     static_cast<long long>(at)));
        return;
      }
      at += len;
      ++events;
      last_type = type;
      last_len = len;
    }
    if (at != end) error(format("macro %u: the last record runs past the body", n));
    if (events != e.evts) error(format("macro %u holds %u events, its entry says %u", n, events, e.evts));
    if (last_type != EVT_END || last_len != 2) error(format("macro %u does not end with the end event", n));
  }

  void check_reference(unsigned n, const char *field, int16_t ref) {
    if (ref < 0) return;
    if (ref >= nh_.next) {
      error(format("entry %u: %s reference %d is not below next %u", n, field, ref, nh_.next));
      return;
    }
    size_t base = static_cast<size_t>(nh_.start);
    if (ref > 0 && bytes_[base + static_cast<size_t>(ref) - 1] != 0)
      error(format("entry %u: %s reference %d points into another name", n, field, ref));
    const void *zero = std::memchr(&bytes_[base + static_cast<size_t>(ref)], 0, nh_.size - static_cast<size_t>(ref));
    if (zero == nullptr) error(format("entry %u: %s reference %d has no terminating zero", n, field, ref));
  }

  void check_names() {
    if (!blocks_ok_) return;
    size_t base = static_cast<size_t>(nh_.start);
    for (size_t i = nh_.next; i < nh_.size; ++i) {
      if (bytes_[base + i] != 0) {
        warning(format("name block byte %zu beyond next is not zero", i));
        break;
      }
    }
    unsigned slots = std::min<unsigned>(ih_.num_entries, ih_.size / sizeof(ENTRY));
    for (unsigned n = 0; n < slots; ++n) {
      ENTRY e{};
      if (!entry_at(static_cast<int>(n), e)) break;
      if (e.type != ENTRY_MACRO && e.type != ENTRY_HOTKEY) continue;
      check_reference(n, "application", e.appl);
      if (e.type == ENTRY_MACRO) check_reference(n, "name", e.name);
      else if (e.name != -1 && (e.name > -3 || e.name < -14))
        warning(format("hotkey %u has function code %d", n, e.name));
    }
  }

  const std::vector<uint8_t> &bytes_;
  std::vector<Problem> problems_;
  MFILE_HEADER fh_{};
  INDEX_HEADER ih_{};
  NAME_HEADER nh_{};
  Range index_{}, names_{};
  bool blocks_ok_ = false;
};

}  // namespace

std::vector<Problem> check_file_bytes(const std::vector<uint8_t> &bytes) { return Checker(bytes).run(); }

}  // namespace morix::controller
