// Helpers of the event stream and macro definition tests: recordings, raw bodies, and a checker
// that reads the macro file back byte by byte.
#pragma once

#include <morix/morixdb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db/index.h"
#include "db/mfile.h"
#include "db/state.h"
#include "db_fixture.h"

namespace evtest {

using dbtest::Bytes;

struct Event {
  int16_t type;
  Bytes data;
};

inline bool put(const Event &e) {
  return DB_PUT_EVENT_NEXT(e.type, int16_t(e.data.size()),
                           e.data.empty() ? nullptr : e.data.data()) == 1;
}

// Records the events (the end event is added by the stop).
inline bool record(const std::vector<Event> &events) {
  if (DB_PUT_EVENT_START() != 1) return false;
  for (const auto &e : events)
    if (!put(e)) return false;
  return DB_PUT_EVENT_STOP() == 1;
}

// The bytes a recording of these events makes, end event included.
inline Bytes body_of(const std::vector<Event> &events) {
  Bytes out;
  for (const auto &e : events) {
    out.push_back(uint8_t(e.type));
    out.push_back(uint8_t(e.data.size() + 2));
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  out.push_back(EVT_END);
  out.push_back(2);
  return out;
}

inline MACRO_REC macro_rec(const std::string &name, const std::string &appl = "", uint16_t vk = 0,
                           uint16_t flags = KEY_CTRL | KEY_DOWN, bool universal = false,
                           uint8_t aux = 0) {
  MACRO_REC r{};
  r.key = KEY{vk, vk ? flags : uint16_t(0)};
  r.aux = aux;
  r.flags = universal ? MACRO_UNIVERSAL : 0;
  std::snprintf(r.appl, sizeof r.appl, "%s", appl.c_str());
  std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
  return r;
}

// Records the events and defines them as a macro.
inline int16_t define(const std::vector<Event> &events, const MACRO_REC &rec) {
  if (!record(events)) return MDEX_NONE;
  return DB_DEFINE_MACRO(&rec);
}

inline Bytes filler(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

// A recording of about `bytes` bytes of SP events of up to 126 data bytes.
inline std::vector<Event> events_of_size(size_t bytes, uint8_t seed) {
  std::vector<Event> out;
  while (bytes > 4) {
    size_t n = std::min<size_t>(bytes - 4, 126);
    out.push_back({EVT_SP, filler(n, uint8_t(seed + out.size()))});
    bytes -= n + 2;
  }
  return out;
}

inline ENTRY entry(int16_t mdex) {
  ENTRY e{};
  EXPECT_EQ(DB_GET_ENTRY(mdex, &e), 1) << "entry " << mdex;
  return e;
}

inline MFILE_HEADER file_header() {
  db::Access a;
  return a->file_header;
}

inline db::MacroLevel level(int i) {
  db::Access a;
  return a->stream.levels[i];
}

inline int16_t depth() {
  db::Access a;
  return a->stream.depth;
}

// Writes bytes into the file through the library, so that the read cache stays right.
inline void patch(int32_t offset, const Bytes &bytes) {
  db::Access a;
  ASSERT_EQ(db::file_write(bytes.data(), offset, int32_t(bytes.size())), int32_t(bytes.size()));
}

// Reads a macro body event by event: each event as type and data, stopping at the end event or at
// the first failure (type -1, recorded as such).
inline std::vector<Event> read_body(int16_t limit = 2000) {
  std::vector<Event> out;
  for (int i = 0; i < limit; ++i) {
    int16_t count = -5;
    int16_t type = DB_GET_EVENT_TYPE(&count);
    if (type < 0) {
      out.push_back({-1, {}});
      break;
    }
    if (type == EVT_END) break;
    Bytes data(128, 0xEE);
    int16_t n = DB_GET_EVENT_NEXT(data.data());
    if (n < 0) {
      out.push_back({-1, {}});
      break;
    }
    EXPECT_EQ(n, count);
    data.resize(size_t(n));
    out.push_back({type, data});
  }
  return out;
}

inline bool same(const std::vector<Event> &a, const std::vector<Event> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].type != b[i].type || a[i].data != b[i].data) return false;
  return true;
}

// Checks the rules every operation keeps, on the file's raw bytes; returns "" when all hold.
inline std::string check_file(const Bytes &f) {
  using dbtest::get16;
  using dbtest::get32;
  if (f.size() < 114) return "file shorter than its headers";
  if (get32(f, 0) != MFILE_SIGNATURE) return "signature";
  const int32_t eof = int32_t(get32(f, 10)), free_total = int32_t(get32(f, 14));
  if (eof < 1152 || free_total < 0 || free_total > eof - 1152) return "eof/free";
  const int32_t istart = int32_t(get32(f, 66));
  const uint16_t isize = get16(f, 70), max_entries = get16(f, 74), num = get16(f, 76);
  const int32_t nstart = int32_t(get32(f, 98));
  const uint16_t nsize = get16(f, 102), next = get16(f, 104);
  if (istart < 128 || int64_t{istart} + isize > eof) return "index block outside the file";
  if (nstart < 128 || int64_t{nstart} + nsize > eof) return "name block outside the file";
  if (num > max_entries || uint32_t(num) * 26 > isize) return "num_entries";
  if (next > nsize) return "next";
  if (f.size() < size_t(istart) + isize || f.size() < size_t(nstart) + nsize)
    return "blocks beyond the physical end";
  struct R {
    int64_t first, last;
    std::string what;
  };
  std::vector<R> ranges{{istart, int64_t{istart} + isize - 1, "index block"},
                        {nstart, int64_t{nstart} + nsize - 1, "name block"}};
  int64_t free_sum = 0;
  for (uint16_t i = 0; i < num; ++i) {
    const size_t at = size_t(istart) + size_t(i) * 26;
    const uint8_t type = f[at];
    if (type != ENTRY_FREE && type != ENTRY_MACRO) continue;
    const int32_t start = int32_t(get32(f, at + 9)), size = int32_t(get32(f, at + 13));
    if (start < 128 || size < 0 || int64_t{start} + size > eof)
      return "entry " + std::to_string(i) + " outside 128..eof";
    if (type == ENTRY_FREE) free_sum += size;
    if (size > 0)
      ranges.push_back({start, int64_t{start} + size - 1, "entry " + std::to_string(i)});
    if (type == ENTRY_MACRO) {
      // The body is a sequence of readable records ending with the end event.
      const uint16_t evts = get16(f, at + 17);
      int64_t p = start, n = 0;
      bool ended = false;
      while (p + 1 < int64_t{start} + size) {
        uint8_t t = f.at(size_t(p)), len = f.at(size_t(p) + 1);
        if (t > 9 || len < 2 || len > 128) return "bad record in entry " + std::to_string(i);
        p += len;
        ++n;
        if (t == EVT_END) {
          ended = true;
          break;
        }
      }
      if (!ended || p != int64_t{start} + size || n != evts)
        return "body of entry " + std::to_string(i);
    }
  }
  if (free_sum != free_total)
    return "free " + std::to_string(free_total) + " != " + std::to_string(free_sum);
  std::sort(ranges.begin(), ranges.end(), [](const R &a, const R &b) { return a.first < b.first; });
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first <= ranges[i - 1].last)
      return ranges[i - 1].what + " overlaps " + ranges[i].what;
  return "";
}

}  // namespace evtest
