// Index and name blocks in memory, file space, growth, moving data, rearranging, write-back.
#include "db/index.h"

#include <morix/morixdb.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "db/change.h"
#include "db/keynames.h"
#include "db/match.h"
#include "db/mfile.h"

namespace db {
namespace {

constexpr int32_t kEntryLen = sizeof(ENTRY);

struct Range {
  int64_t first, last;  // last < first: empty
};

bool overlap(Range a, Range b) {
  return !(a.last < b.first || b.last < a.first);
}

Range range_of(int32_t start, int32_t size) {
  return {start, int64_t{start} + size - 1};
}
Range index_place() {
  const auto &h = state().index_header;
  return range_of(h.start, h.size);
}
Range name_place() {
  const auto &h = state().name_header;
  return range_of(h.start, h.size);
}

// Both blocks lie below this offset.
int64_t blocks_end() {
  return std::max(index_place().last, name_place().last) + 1;
}

uint32_t name_block_size() {
  DbState &s = state();
  return std::min<uint32_t>(s.name_header.size, s.name_block.size());
}

uint16_t smaller(uint32_t a, uint32_t b) {
  return static_cast<uint16_t>(std::min(a, b));
}

bool grow_index();
bool grow_names();

void make_unused(ENTRY &e) {
  e.type = ENTRY_UNUSED;
  e.start = 0;
  e.size = 0;
}

}  // namespace

uint16_t slot_limit() {
  const auto &h = state().index_header;
  return smaller(h.max_entries, h.size / kEntryLen);
}

uint16_t entries_in_use() {
  return std::min(state().index_header.num_entries, slot_limit());
}

bool read_entry(int16_t mdex, ENTRY &entry, int16_t &error) {
  if (mdex < 0 || mdex >= entries_in_use()) return false;
  const DbState &s = state();
  const uint8_t *block = s.index_block.peek();
  if (block == nullptr) {
    error = MSG_7053;
    return false;
  }
  if (uint32_t(mdex + 1) * kEntryLen > s.index_block.size()) return false;
  std::memcpy(&entry, block + mdex * kEntryLen, kEntryLen);
  return true;
}

bool get_entry(int16_t mdex, ENTRY &entry) {
  int16_t error = 0;
  const bool read = read_entry(mdex, entry, error);
  if (error != 0) MERROR(error);
  return read;
}

int16_t store_entry(int16_t mdex, const ENTRY &entry) {
  if (mdex < 0 || mdex >= entries_in_use()) return 0;
  DbState &s = state();
  plat::Locked block(s.index_block);
  if (!block) {
    MERROR(MSG_7053);
    return 0;
  }
  if (uint32_t(mdex + 1) * kEntryLen > s.index_block.size()) return 0;
  std::memcpy(block.get() + mdex * kEntryLen, &entry, kEntryLen);
  s.changed[kIndexBlock] = 1;
  return 1;
}

namespace {
// Stores two entries that change together (a merge, a moved macro and its piece): both or neither,
// so that a failure never leaves two FREE entries over the same bytes.
bool store_pair(int16_t a, const ENTRY &ea, int16_t b, const ENTRY &eb) {
  const int16_t in_use = int16_t(entries_in_use());
  if (a < 0 || a >= in_use || b < 0 || b >= in_use) return false;
  DbState &s = state();
  plat::Locked block(s.index_block);
  if (!block) {
    MERROR(MSG_7053);
    return false;
  }
  if (uint32_t(std::max(a, b) + 1) * kEntryLen > s.index_block.size()) return false;
  std::memcpy(block.get() + a * kEntryLen, &ea, kEntryLen);
  std::memcpy(block.get() + b * kEntryLen, &eb, kEntryLen);
  s.changed[kIndexBlock] = 1;
  return true;
}
}  // namespace

int16_t add_entry(const ENTRY &entry) {
  DbState &s = state();
  for (;;) {
    int32_t slot = -1;
    uint16_t in_use = entries_in_use();
    {
      plat::Locked block(s.index_block);
      if (!block) {
        MERROR(MSG_7053);
        return MDEX_NONE;
      }
      uint32_t usable = std::min<uint32_t>(slot_limit(), s.index_block.size() / kEntryLen);
      if (in_use < usable) {
        slot = in_use;
      } else {
        for (uint32_t i = 0; i < std::min<uint32_t>(in_use, usable); ++i) {
          if (block.get()[i * kEntryLen] == ENTRY_UNUSED) {
            slot = int32_t(i);
            break;
          }
        }
      }
      if (slot >= 0) {
        ENTRY e = entry;
        e.attr &= ATTR_KEPT_BITS;
        std::memset(e.reserved, 0, sizeof e.reserved);
        std::memcpy(block.get() + slot * kEntryLen, &e, kEntryLen);
        if (slot == in_use) {
          s.index_header.num_entries = uint16_t(in_use + 1);
          s.changed[kIndexHeader] = 1;
        }
        s.changed[kIndexBlock] = 1;
        return int16_t(slot);
      }
    }
    if (!grow_index()) return MDEX_NONE;
  }
}

bool view_name(int16_t ref, int16_t max, const char *&text, uint16_t &length, char *spare,
               int16_t &error) {
  text = "";
  length = 0;
  if (max < 0) max = 0;
  const DbState &s = state();
  if (ref >= int32_t(s.name_header.next)) return false;
  if (ref == NAME_NONE) return true;
  if (ref < 0) {
    // The loaded text holds at most max - 1 characters.
    if (max == 0 || function_name(ref, spare, max) != 1 || spare[0] == '\0') return false;
    text = spare;
    length = uint16_t(std::strlen(spare));
    return true;
  }
  const uint8_t *block = s.name_block.peek();
  if (block == nullptr) {
    error = MSG_7060;
    return false;
  }
  // A name not terminated inside the block ends at the block's end.
  const uint32_t size = name_block_size();
  const uint32_t room = uint32_t(ref) < size ? std::min<uint32_t>(uint32_t(max), size - ref) : 0;
  text = reinterpret_cast<const char *>(block) + ref;
  const void *end = std::memchr(text, 0, room);
  length = uint16_t(end != nullptr ? static_cast<const char *>(end) - text : room);
  return true;
}

int16_t read_name(int16_t ref, char *buffer, int16_t max, int16_t &error) {
  if (buffer == nullptr) return 1;
  buffer[0] = '\0';
  const char *text;
  uint16_t length;
  if (!view_name(ref, max, text, length, buffer, error)) {
    buffer[0] = '\0';
    return 0;
  }
  if (text != buffer) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return 1;
}

int16_t get_name(int16_t ref, char *buffer, int16_t max) {
  int16_t error = 0;
  const int16_t read = read_name(ref, buffer, max, error);
  if (error != 0) MERROR(error);
  return read;
}

int16_t add_name(const char *text) {
  if (text == nullptr || text[0] == '\0') return NAME_NONE;
  DbState &s = state();
  const size_t len = std::strlen(text);
  for (;;) {
    int32_t place = -1;
    {
      plat::Locked block(s.name_block);
      if (!block) {
        MERROR(MSG_7060);
        return kNameFail;
      }
      const uint32_t size = name_block_size();
      const uint32_t next = std::min<uint32_t>(s.name_header.next, size);
      uint8_t *bytes = block.get();
      if (next + len + 1 < size) {
        place = int32_t(next);
      } else if (len + 1 < size) {
        // A run of len + 1 zero bytes preceded by a zero byte; offset 0 never starts one.
        enum { kNoRun, kInName, kInRun } scan = kInName;
        uint32_t run = 0;
        for (uint32_t i = 0; i < size; ++i) {
          if (bytes[i] != 0) {
            scan = kInName;
          } else if (scan == kInName) {
            scan = kNoRun;
          } else if (scan == kNoRun) {
            scan = kInRun;
            run = i;
          } else if (i - run == len) {
            place = int32_t(run);
            break;
          }
        }
      }
      // References are 16-bit signed: a place above 32767 cannot be named.
      if (place > INT16_MAX) place = -1;
      if (place >= 0) {
        std::memcpy(bytes + place, text, len + 1);
        if (uint32_t(place) == next || place + len + 1 > next) {
          s.name_header.next = uint16_t(place + len + 1);
          s.changed[kNameHeader] = 1;
        }
        s.changed[kNameBlock] = 1;
        return int16_t(place);
      }
    }
    if (!grow_names()) return kNameFail;
  }
}

int16_t release_name(int16_t ref) {
  DbState &s = state();
  if (ref < 0 || ref >= int32_t(s.name_header.next)) return 1;
  plat::Locked block(s.name_block);
  if (!block) {
    MERROR(MSG_7060);
    return 0;
  }
  uint32_t size = name_block_size();
  for (uint32_t i = uint32_t(ref); i < size && block.get()[i] != 0; ++i) block.get()[i] = 0;
  s.changed[kNameBlock] = 1;
  return 1;
}

FreePiece check_free_piece(int16_t mdex) {
  ENTRY e;
  if (!get_entry(mdex, e)) return FreePiece::Unreachable;
  DbState &s = state();
  Range r = range_of(e.start, e.size);
  // Besides the rules of the format: a piece must hold bytes and lie below eof, so that handing it
  // out never writes where the index does not account for.
  if (e.size <= 0 || r.first < MFILE_HEADER_AREA || r.last >= s.file_header.eof)
    return FreePiece::Invalid;
  if (overlap(r, index_place()) || overlap(r, name_place())) return FreePiece::Invalid;
  const uint16_t n = entries_in_use();
  plat::Locked block(s.index_block);
  if (!block) {
    MERROR(MSG_7053);
    return FreePiece::Unreachable;
  }
  for (uint16_t i = 0; i < n; ++i) {
    if (i == mdex) continue;
    ENTRY other;
    std::memcpy(&other, block.get() + i * kEntryLen, kEntryLen);
    if (other.type != ENTRY_FREE && other.type != ENTRY_MACRO) continue;
    if (overlap(r, range_of(other.start, other.size))) return FreePiece::Invalid;
  }
  return FreePiece::Usable;
}

namespace {
// Bytes a recording not yet defined holds beyond eof: from its start to its end, or without end
// while it is still being written.
bool pending_recording(Range &r) {
  const DbState &s = state();
  const MacroLevel &level = s.stream.levels[0];
  if (s.event_buffer.wired() && s.stream.depth == 0 && level.mdex == MDEX_NONE) {
    r = Range{level.start, INT64_MAX};
    return true;
  }
  if (!s.stream.recorded) return false;
  const MacroLevel &done = s.owners.recording;  // kept by the program that recorded it
  r = range_of(done.start, done.bytes_done);
  return true;
}
}  // namespace

int32_t allocate_space(int32_t length, bool recording) {
  if (length <= 0) return -1;
  DbState &s = state();
  for (int16_t i = 0; i < int32_t(entries_in_use()); ++i) {
    ENTRY e;
    if (!get_entry(i, e)) return -1;
    if (e.type != ENTRY_FREE || e.size < length) continue;
    const FreePiece piece = check_free_piece(i);
    // Only a piece that breaks the rules is discarded; one that cannot be checked now stays.
    if (piece == FreePiece::Unreachable) return -1;
    if (piece == FreePiece::Invalid) {
      make_unused(e);
      if (!store_entry(i, e)) return -1;
      continue;
    }
    int32_t result = e.start;
    if (e.size == length) {
      make_unused(e);
    } else {
      e.start += length;
      e.size -= length;
    }
    if (!store_entry(i, e)) return -1;
    // A merged piece holds bytes free never counted: taking it must not make free negative, which
    // would make the file unreadable.
    s.file_header.free = std::max(0, s.file_header.free - length);
    s.changed[kFileHeader] = 1;
    return result;
  }
  if (int64_t{s.file_header.eof} + length > INT32_MAX) return -1;
  Range pending;
  if (!recording && pending_recording(pending) &&
      overlap(range_of(s.file_header.eof, length), pending)) {
    // A block grown there would be overwritten by the recording, or overwrite it.
    MERROR(MSG_7008);
    return -1;
  }
  int32_t result = s.file_header.eof;
  s.file_header.eof += length;
  s.changed[kFileHeader] = 1;
  return result;
}

int16_t release_space(int32_t offset, int32_t length) {
  ENTRY e{};
  e.type = ENTRY_FREE;
  KEY_NUL(&e.key);
  e.appl = NAME_NONE;
  e.name = NAME_NONE;
  e.start = offset;
  e.size = length;
  if (add_entry(e) == MDEX_NONE) return 0;
  DbState &s = state();
  s.file_header.free += length;
  s.changed[kFileHeader] = 1;
  return 1;
}

namespace {

// Doubles a block and moves it to new file space; the old place becomes a FREE entry.
template <typename Header, typename Block>
bool grow_block(Header &header, Block &block, int16_t error) {
  DbState &s = state();
  const int32_t old_start = header.start;
  const uint32_t old_size = header.size;
  const uint32_t new_size = old_size * 2;
  // Sizes are 16-bit and name references 15-bit: 32768 bytes or more cannot be had.
  if (new_size <= old_size || new_size >= 32768 || !block.realloc(new_size, true)) {
    MERROR(error);
    return false;
  }
  int32_t place = allocate_space(int32_t(new_size));
  if (place < 0) return false;
  header.start = place;
  header.size = uint16_t(new_size);
  if constexpr (std::is_same_v<Header, INDEX_HEADER>) {
    header.max_entries = uint16_t(new_size / std::max<uint16_t>(header.entry_len, 1));
    s.changed[kIndexHeader] = 1;
    s.changed[kIndexBlock] = 1;
  } else {
    s.changed[kNameHeader] = 1;
    s.changed[kNameBlock] = 1;
  }
  if (!release_space(old_start, int32_t(old_size))) return false;
  return write_pending() == 1;
}

bool grow_index() {
  return grow_block(state().index_header, state().index_block, MSG_7043);
}
bool grow_names() {
  return grow_block(state().name_header, state().name_block, MSG_7046);
}

// A range that lies in the file space, clear of both blocks, and below eof when asked. A source
// may reach beyond eof (a recording is written there before it is defined) but never beyond what
// the file really holds: a header may claim any length, and bytes that are not there are not
// copied.
bool movable_range(int32_t start, int32_t length, bool below_eof) {
  if (length == 0) return true;
  Range r = range_of(start, length);
  return r.first >= MFILE_HEADER_AREA && (!below_eof || r.last < state().file_header.eof) &&
         r.last < state().change.physical_length && !overlap(r, index_place()) &&
         !overlap(r, name_place());
}

int16_t move_failed() {
  MERR_PUSH(MSG_7062);
  return 0;
}

// Copies length bytes in pieces of the buffer size through the fixed move buffer, front to back.
// 7016 or 7057 when the buffer cannot be had; 7062 pushed on every failure.
bool copy_in_pieces(int32_t destination, int32_t source, int32_t length) {
  DbState &s = state();
  const int32_t piece = std::min<int32_t>(s.buffer_size > 0 ? s.buffer_size : 512, length);
  if (!s.move_buffer.alloc(uint32_t(piece), GMEM_FIXED)) {
    MERROR(MSG_7016);
    return move_failed();
  }
  uint8_t *buffer = s.move_buffer.lock();
  if (buffer == nullptr) {
    s.move_buffer.free();
    MERROR(MSG_7057);
    return move_failed();
  }
  // The whole destination goes to the journal at once, not piece by piece.
  bool ok = change_protect(destination, length, nullptr);
  if (!ok) MERR_PUSH(MSG_7181);
  while (ok && length > 0) {
    const int32_t n = std::min(piece, length);
    ok = file_read(buffer, source, n) == n && file_write(buffer, destination, n) == n;
    destination += n;
    source += n;
    length -= n;
  }
  s.move_buffer.unlock();
  s.move_buffer.free();
  return ok ? true : move_failed();
}

// Copies a macro's bytes to the logical end of the file, past everything the index accounts for
// (the copy's destination is above its source, which move_data does not do).
bool copy_to_end(int32_t source, int32_t length) {
  return copy_in_pieces(state().file_header.eof, source, length);
}

}  // namespace

int16_t move_data(int32_t destination, int32_t source, int32_t length) {
  if (destination < MFILE_HEADER_AREA || source < MFILE_HEADER_AREA || length < 0 ||
      destination > source)
    return move_failed();
  if (destination == source || length == 0) return 1;
  // A damaged index must not make the move overwrite the blocks or reach past eof.
  if (!movable_range(destination, length, true) || !movable_range(source, length, false))
    return move_failed();
  return copy_in_pieces(destination, source, length) ? 1 : 0;
}

namespace {
int16_t rearrange_failed() {
  MERR_PUSH(MSG_7034);
  return -1;
}
}  // namespace

int16_t rearrange(bool move_allowed) {
  DbState &s = state();
  if (move_allowed) {
    const int32_t eof = s.file_header.eof;
    move_allowed = eof > 0 && int64_t{s.file_header.free} * 100 / eof >= 5;
  }
  KEY null_key;
  KEY_NUL(&null_key);
  int16_t selected = match(MATCH_FREE | MATCH_MACROS, null_key, nullptr, nullptr);
  if (selected <= 0) return 0;
  if (!sort(SORT_START)) return rearrange_failed();

  int16_t merges = 0;
  int16_t prev_mdex = MDEX_NONE;
  ENTRY prev{};
  for (int16_t cur_mdex = mdex_next(); cur_mdex != MDEX_NONE; cur_mdex = mdex_next()) {
    ENTRY cur;
    if (!get_entry(cur_mdex, cur)) return rearrange_failed();
    // The walk relies on the order: entries the sort could not read leave it out of order.
    if (prev_mdex != MDEX_NONE && cur.start < prev.start) return rearrange_failed();
    bool handled = false;
    if (prev_mdex != MDEX_NONE && prev.type == ENTRY_FREE) {
      const int64_t prev_last = int64_t{prev.start} + prev.size - 1;
      const int64_t cur_last = int64_t{cur.start} + cur.size - 1;
      // Only a piece that begins after the previous one ends is joined to it.
      if (cur.start > prev_last && cur.start - prev_last <= 10) {
        if (cur.type == ENTRY_FREE) {
          cur.size = int32_t(cur_last - prev.start + 1);
          cur.start = prev.start;
          make_unused(prev);
          if (!store_pair(cur_mdex, cur, prev_mdex, prev)) return rearrange_failed();
          ++merges;
        } else if (cur.type == ENTRY_MACRO && move_allowed) {
          // A damaged entry whose body does not lie in the file is never moved (its copy to the end
          // of the file would read what it has just written, without end).
          if (cur.size <= 0 || !movable_range(cur.start, cur.size, true)) goto next;
          const FreePiece piece = check_free_piece(prev_mdex);
          if (piece == FreePiece::Unreachable) return rearrange_failed();
          if (piece == FreePiece::Invalid) goto next;
          if (prev.size < cur.size) {
            // The copy would overwrite the macro's own first bytes, and a copy that stopped half
            // way would leave the entry on a damaged body. Stage it: first to the end of the file,
            // with the index written to show it there, then down from that copy.
            const bool recording_open =
                s.event_buffer.wired() && s.stream.levels[0].mdex == MDEX_NONE;
            if (s.stream.recorded || recording_open) goto next;  // a recording lies at eof
            const int32_t staged = s.file_header.eof;
            if (int64_t{staged} + cur.size > INT32_MAX) goto next;
            if (!copy_to_end(cur.start, cur.size)) return rearrange_failed();
            const int32_t freed_size = cur.size;
            cur.start = staged;
            s.file_header.eof = staged + freed_size;
            prev.size = int32_t(cur_last - prev.start + 1);  // the macro's old bytes join the piece
            s.file_header.free += freed_size;
            s.changed[kFileHeader] = 1;
            if (!store_pair(cur_mdex, cur, prev_mdex, prev) || !write_pending())
              return rearrange_failed();
            if (!move_data(prev.start, staged, freed_size)) return rearrange_failed();
            s.file_header.eof = staged;
            s.file_header.free -= freed_size;
            s.changed[kFileHeader] = 1;
          } else if (!move_data(prev.start, cur.start, cur.size)) {
            return rearrange_failed();
          }
          cur.start = prev.start;
          prev.start = cur.start + cur.size;
          prev.size = int32_t(cur_last - prev.start + 1);
          if (!store_pair(cur_mdex, cur, prev_mdex, prev)) return rearrange_failed();
          move_allowed = false;
          handled = true;  // the FREE piece, now above the macro, stays the previous entry
        }
      }
    }
  next:
    if (!handled) {
      prev_mdex = cur_mdex;
      prev = cur;
    }
  }
  // Give back a last FREE piece at the end, never below the blocks.
  if (prev_mdex != MDEX_NONE && prev.type == ENTRY_FREE &&
      int64_t{s.file_header.eof} - prev.start - prev.size <= 10 && prev.start >= blocks_end()) {
    const FreePiece piece = check_free_piece(prev_mdex);
    if (piece == FreePiece::Unreachable) return rearrange_failed();
    if (piece == FreePiece::Usable) {
      const int32_t old_start = prev.start, old_size = prev.size;
      make_unused(prev);
      if (!store_entry(prev_mdex, prev)) return rearrange_failed();
      s.file_header.eof = old_start;
      // The bytes a merge took in between pieces were never counted in free: never let it go
      // negative, which would make the file unreadable.
      s.file_header.free = std::max(0, s.file_header.free - old_size);
      s.changed[kFileHeader] = 1;
    }
  }
  if (!write_pending()) return rearrange_failed();
  return merges;
}

namespace {
// The bytes of a header as written: a longer header declares bytes beyond the record, as zeros.
struct HeaderBytes {
  uint8_t bytes[64] = {};
  int32_t count = 0;
  HeaderBytes(const void *record, size_t record_size, uint16_t len, size_t region) {
    std::memcpy(bytes, record, record_size);
    count = int32_t(std::clamp<size_t>(len, record_size, region));
  }
};

HeaderBytes file_header_bytes() {
  const DbState &s = state();
  return HeaderBytes(&s.file_header, sizeof s.file_header, s.file_header.len, 64);
}
HeaderBytes index_header_bytes() {
  const DbState &s = state();
  return HeaderBytes(&s.index_header, sizeof s.index_header, s.index_header.len, 32);
}
HeaderBytes name_header_bytes() {
  const DbState &s = state();
  return HeaderBytes(&s.name_header, sizeof s.name_header, s.name_header.len, 32);
}

bool write_header(const HeaderBytes &h, int32_t at, int16_t error) {
  if (file_write(h.bytes, at, h.count) != h.count) {
    MERR_PUSH(error);
    return false;
  }
  return true;
}

template <typename Block>
bool write_block(Block &block, int32_t start, uint32_t size, int16_t lock_error, int16_t error) {
  plat::Locked data(block);
  if (!data) {
    MERROR(lock_error);
    MERR_PUSH(error);
    return false;
  }
  const int32_t n = int32_t(std::min(size, block.size()));
  if (file_write(data.get(), start, n) != n) {
    MERR_PUSH(error);
    return false;
  }
  return true;
}

// The journal takes the original bytes of everything about to be written at once (and the headers
// to be written, by which it knows the file): one sync.
bool protect_pending() {
  DbState &s = state();
  WriteSpan spans[kStructures];
  size_t n = 0;
  int16_t first_error = 0;
  const HeaderBytes file = file_header_bytes(), index = index_header_bytes(),
                    names = name_header_bytes();
  auto add = [&](Structure which, int32_t at, size_t count, const uint8_t *after, int16_t error) {
    if (!s.changed[which]) return;
    spans[n++] = WriteSpan{at, int32_t(count), after};
    if (first_error == 0) first_error = error;
  };
  add(kFileHeader, MFILE_FILE_HEADER_AT, size_t(file.count), file.bytes, MSG_7160);
  add(kIndexHeader, MFILE_INDEX_HEADER_AT, size_t(index.count), index.bytes, MSG_7170);
  add(kNameHeader, MFILE_NAME_HEADER_AT, size_t(names.count), names.bytes, MSG_7200);
  add(kIndexBlock, s.index_header.start,
      std::min<uint32_t>(s.index_header.size, s.index_block.size()), nullptr, MSG_7180);
  add(kNameBlock, s.name_header.start, std::min<uint32_t>(s.name_header.size, s.name_block.size()),
      nullptr, MSG_7190);
  if (n == 0 || change_protect_all(spans, n)) return true;
  MERR_PUSH(MSG_7181);
  MERR_PUSH(first_error);
  return false;
}
}  // namespace

bool changes_pending() {
  for (uint8_t c : state().changed)
    if (c) return true;
  return false;
}

int16_t write_pending() {
  DbState &s = state();
  if (!protect_pending()) return 0;
  if (s.changed[kFileHeader]) {
    if (!write_header(file_header_bytes(), MFILE_FILE_HEADER_AT, MSG_7160)) return 0;
    s.changed[kFileHeader] = 0;
  }
  if (s.changed[kIndexHeader]) {
    if (!write_header(index_header_bytes(), MFILE_INDEX_HEADER_AT, MSG_7170)) return 0;
    s.changed[kIndexHeader] = 0;
  }
  if (s.changed[kNameHeader]) {
    if (!write_header(name_header_bytes(), MFILE_NAME_HEADER_AT, MSG_7200)) return 0;
    s.changed[kNameHeader] = 0;
  }
  if (s.changed[kIndexBlock]) {
    if (!write_block(s.index_block, s.index_header.start, s.index_header.size, MSG_7053, MSG_7180))
      return 0;
    s.changed[kIndexBlock] = 0;
  }
  if (s.changed[kNameBlock]) {
    if (!write_block(s.name_block, s.name_header.start, s.name_header.size, MSG_7060, MSG_7190))
      return 0;
    s.changed[kNameBlock] = 0;
  }
  return 1;
}

bool set_new_file() {
  DbState &s = state();
  s.file_header = MFILE_HEADER{};
  s.file_header.sig = MFILE_SIGNATURE;
  s.file_header.vers = MFILE_VERSION;
  s.file_header.len = sizeof(MFILE_HEADER);
  s.file_header.eof = MFILE_NEW_EOF;
  s.file_header.free = 0;
  s.index_header = INDEX_HEADER{};
  s.index_header.len = sizeof(INDEX_HEADER);
  s.index_header.start = MFILE_HEADER_AREA;
  s.index_header.size = 512;
  s.index_header.entry_len = kEntryLen;
  s.index_header.max_entries = 512 / kEntryLen;
  s.index_header.num_entries = 0;
  s.name_header = NAME_HEADER{};
  s.name_header.len = sizeof(NAME_HEADER);
  s.name_header.start = MFILE_HEADER_AREA + 512;
  s.name_header.size = 512;
  s.name_header.next = 0;
  for (auto &c : s.changed) c = 1;
  // Blocks of an earlier file are replaced: the new file starts empty.
  release_blocks();
  if (!s.index_block.alloc(512, GHND)) {
    MERROR(MSG_7010);
    return false;
  }
  if (!s.name_block.alloc(512, GHND)) {
    MERROR(MSG_7020);
    return false;
  }
  return true;
}

void release_blocks() {
  DbState &s = state();
  s.index_block.free();
  s.name_block.free();
}

}  // namespace db

extern "C" {

MORIX_API int16_t DB_GET_ENTRY(int16_t mdex, ENTRY *entry) {
  return db::read_only([&](int16_t &error) -> int16_t {
    if (entry == nullptr) return 0;
    ENTRY e;
    if (!db::read_entry(mdex, e, error)) return 0;
    std::memcpy(entry, &e, sizeof e);
    return 1;
  });
}

MORIX_API int16_t DB_GET_NAME(int16_t ref, char *buffer, int16_t max) {
  return db::read_only(
      [&](int16_t &error) -> int16_t { return db::read_name(ref, buffer, max, error); });
}

MORIX_API int16_t DB_GET_MAX_MDEX(void) {
  return db::read_only([](int16_t &) { return int16_t(db::entries_in_use()); });
}

}  // extern "C"
