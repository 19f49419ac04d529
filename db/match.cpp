// Selecting index entries into the matched list, ordering it, and walking it.
#include "db/match.h"

#include <morix/morixdb.h>

#include <algorithm>
#include <cstring>

#include "db/index.h"
#include "db/state.h"
#include "platform/text.h"

namespace db {
namespace {

constexpr uint16_t kGrowBy = 20;
constexpr uint16_t kTestBits =
    MATCH_KEY | MATCH_NAME | MATCH_APPL | MATCH_NAME_PREFIX | MATCH_UNIVERSAL;

int16_t *list() {
  return reinterpret_cast<int16_t *>(state().matched.array.bytes);
}

int16_t list_failed() {
  MERROR(MSG_7014);
  return -1;
}

bool type_taken(uint8_t type, uint16_t flags) {
  switch (type) {
    case ENTRY_FREE:
      return (flags & MATCH_FREE) != 0;
    case ENTRY_HOTKEY:
      return (flags & MATCH_HOTKEYS) != 0;
    case ENTRY_MACRO:
      return (flags & MATCH_MACROS) != 0;
    case ENTRY_UNUSED:
      return (flags & MATCH_UNUSED) != 0;
    default:
      return false;
  }
}

// 1 passed, 0 failed, -1 a name could not be read.
int application_test(const ENTRY &e, uint16_t flags, const char *appl) {
  if ((flags & MATCH_UNIVERSAL) && (e.attr & ATTR_UNIVERSAL)) return 1;
  if (!(flags & MATCH_APPL)) return 0;
  char name[APPL_NAME_MAX + 1];
  if (!get_name(e.appl, name, APPL_NAME_MAX)) return -1;
  return lstrcmp(name, appl != nullptr ? appl : "") == 0;
}

int name_test(const ENTRY &e, uint16_t flags, const char *given, size_t len) {
  char name[MACRO_NAME_MAX + 1];
  if (!get_name(e.name, name, MACRO_NAME_MAX)) return -1;
  if ((flags & MATCH_NAME_PREFIX) && len < sizeof name) name[len] = '\0';
  return lstrcmp(name, given) == 0;
}

bool append(int16_t mdex) {
  MatchedList &m = state().matched;
  if (m.count >= m.capacity) {
    if (!m.array.realloc((uint32_t(m.capacity) + kGrowBy) * 2, false)) return false;
    m.capacity = uint16_t(m.capacity + kGrowBy);
  }
  list()[m.count++] = mdex;
  return true;
}

// The keys of the entries being sorted and their order, kept for the next sort: only a holder of
// the lock alone sorts, one thread of the process at a time.
SortKey g_keys[kMatchCapacity];
uint16_t g_order[kMatchCapacity];
uint16_t g_scratch[kMatchCapacity];

// Function names, loaded when an entry names one (codes -2 and below), one table per length.
constexpr int kFunctionCodes = 16;
char g_function_appls[kFunctionCodes][APPL_NAME_MAX + 1];
char g_function_names[kFunctionCodes][MACRO_NAME_MAX + 1];

template <size_t N>
TextKey text_key(int16_t ref, int16_t max, char (&functions)[kFunctionCodes][N], int16_t &error) {
  char *spare = functions[ref < 0 && ref > -kFunctionCodes ? -ref : 0];
  TextKey t;
  t.readable = view_name(ref, max, t.text, t.length, spare, error);
  return t;
}

int compare_text(const TextKey &a, const TextKey &b) {
  const int c = std::memcmp(a.text, b.text, std::min(a.length, b.length));
  if (c != 0) return c < 0 ? -1 : 1;
  return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

// Bottom-up merge sort of positions in keys: bounded whatever the comparison says about damaged
// entries, which compare equal to everything.
void merge_sort(uint16_t *items, uint16_t n, const SortKey *keys, uint16_t by) {
  uint16_t *from = items, *to = g_scratch;
  for (uint32_t width = 1; width < n; width *= 2) {
    for (uint32_t lo = 0; lo < n; lo += 2 * width) {
      const uint32_t mid = std::min<uint32_t>(lo + width, n),
                     hi = std::min<uint32_t>(lo + 2 * width, n);
      uint32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi)
        to[k++] = compare_sort_keys(keys[from[j]], keys[from[i]], by) < 0 ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != items) std::memcpy(items, from, n * sizeof *items);
}

}  // namespace

int16_t match(uint16_t flags, KEY key, const char *appl, const char *name) {
  DbState &s = state();
  MatchedList &m = s.matched;
  const size_t len = name != nullptr ? std::strlen(name) : 0;
  m.count = 0;
  m.position = 0;
  m.array.unwire();
  m.array.free();
  m.capacity = 0;
  const uint32_t capacity = uint32_t(entries_in_use()) + kGrowBy;
  if (!m.array.alloc(capacity * 2, GMEM_MOVEABLE)) return list_failed();
  m.capacity = uint16_t(capacity);
  if (m.array.lock() == nullptr) return list_failed();
  struct Unlock {
    MatchedList &m;
    ~Unlock() { m.array.unlock(); }
  } unlock{m};

  ENTRY e;
  const int16_t in_use = int16_t(entries_in_use());
  for (int16_t i = 0; i < in_use; ++i) {
    // An entry that cannot be reached fails the selection: a partial one would let rearranging
    // merge the pieces on either side of a macro it did not see.
    if (!get_entry(i, e)) return -1;
    if (!type_taken(e.type, flags)) continue;
    bool selected = false;
    if (!(flags & kTestBits)) {
      selected = true;
    } else {
      int passed = 0;
      bool decided = false;
      // After each test run: a pass selects at once unless all must pass; a failure with
      // all-must-pass skips.
      auto run = [&](int outcome) {
        if (outcome) ++passed;
        if (outcome && !(flags & MATCH_ALL_TESTS))
          selected = decided = true;
        else if (!outcome && (flags & MATCH_ALL_TESTS))
          decided = true;
      };
      if (flags & (MATCH_APPL | MATCH_UNIVERSAL)) {
        int r = application_test(e, flags, appl);
        if (r < 0) return -1;
        run(r);
      }
      if (!decided && (flags & MATCH_KEY)) run(KEY_CMP(e.key, key) == 0);
      if (!decided && len > 0 && (flags & (MATCH_NAME | MATCH_NAME_PREFIX))) {
        int r = name_test(e, flags, name, len);
        if (r < 0) return -1;
        run(r);
      }
      if (!decided) selected = passed > 0;
    }
    if (selected && !append(i)) return list_failed();
  }
  return int16_t(m.count);
}

SortKey sort_key(int16_t mdex, uint16_t keys, int16_t &error) {
  SortKey k{};
  k.mdex = mdex;
  if (keys & SORT_ENTRY) return k;
  ENTRY e;
  k.readable = read_entry(mdex, e, error);
  if (!k.readable) return k;
  k.type = e.type;
  k.universal = uint8_t(e.attr & ATTR_UNIVERSAL);
  k.start = e.start;
  k.size = e.size;
  k.key = e.key;
  if ((keys & SORT_APPL) && !k.universal)
    k.appl = text_key(e.appl, APPL_NAME_MAX, g_function_appls, error);
  if (keys & SORT_NAME) k.name = text_key(e.name, MACRO_NAME_MAX, g_function_names, error);
  return k;
}

int compare_sort_keys(const SortKey &a, const SortKey &b, uint16_t keys) {
  if (keys & SORT_ENTRY) return a.mdex - b.mdex;
  if (!a.readable || !b.readable) return 0;
  if ((keys & SORT_TYPE) && a.type != b.type) return a.type - b.type;
  if ((keys & SORT_START) && a.start != b.start) return a.start < b.start ? -1 : 1;
  if ((keys & SORT_SIZE) && a.size != b.size) return a.size < b.size ? -1 : 1;
  if (keys & SORT_APPL) {
    if (a.universal != b.universal) return a.universal - b.universal;
    if (!a.universal) {
      if (!a.appl.readable || !b.appl.readable) return 0;
      if (int c = compare_text(a.appl, b.appl); c != 0) return c;
    }
  }
  if (keys & SORT_KEY) {
    if (int c = KEY_CMP(a.key, b.key); c != 0) return c;
  }
  if (keys & SORT_NAME) {
    if (!a.name.readable || !b.name.readable) return 0;
    return compare_text(a.name, b.name);
  }
  return 0;
}

int16_t sort(uint16_t keys) {
  MatchedList &m = state().matched;
  if (m.count == 0 || keys == 0) return 1;
  plat::Locked array(m.array);
  if (!array) return 0;
  // Each entry's keys are taken once; the comparisons then read nothing.
  const uint16_t n = std::min<uint16_t>(m.count, m.capacity);
  int16_t *items = list();
  int16_t error = 0;
  for (uint16_t i = 0; i < n; ++i) {
    g_keys[i] = sort_key(items[i], keys, error);
    g_order[i] = i;
  }
  if (error != 0) MERROR(error);
  merge_sort(g_order, n, g_keys, keys);
  for (uint16_t i = 0; i < n; ++i) items[i] = g_keys[g_order[i]].mdex;
  return 1;
}

int16_t mdex_next() {
  MatchedList &m = state().matched;
  if (m.position >= m.count) return MDEX_NONE;
  plat::Locked array(m.array);
  if (!array) return MDEX_NONE;
  return list()[m.position++];
}

int16_t read_macro(int16_t mdex, MACRO_REC *record, int16_t &error) {
  ENTRY e;
  if (record == nullptr || !read_entry(mdex, e, error) || e.type != ENTRY_MACRO) return 0;
  record->key = e.key;
  record->mdex = mdex;
  record->aux = e.aux;
  record->flags = uint16_t((record->flags & ~MACRO_UNIVERSAL) | (e.attr & ATTR_UNIVERSAL));
  if (!read_name(e.name, record->name, MACRO_NAME_MAX, error)) return 0;
  return read_name(e.appl, record->appl, APPL_NAME_MAX, error);
}

int16_t get_macro(int16_t mdex, MACRO_REC *record) {
  int16_t error = 0;
  const int16_t filled = read_macro(mdex, record, error);
  if (error != 0) MERROR(error);
  return filled;
}

namespace {
void copy_field(char *destination, const char *source, size_t max) {
  size_t n = source != nullptr ? strnlen(source, max) : 0;
  if (n > 0) std::memcpy(destination, source, n);
  destination[n] = '\0';
}

int16_t macro_start(uint16_t flags, uint16_t keys, const MACRO_REC *criteria) {
  if (flags == 0) return -1;
  flags |= MATCH_MACROS;
  KEY key;
  KEY_NUL(&key);
  char appl[APPL_NAME_MAX + 1] = "", name[MACRO_NAME_MAX + 1] = "";
  if (criteria != nullptr) {
    key = criteria->key;
    copy_field(appl, criteria->appl, APPL_NAME_MAX);
    copy_field(name, criteria->name, MACRO_NAME_MAX);
  }
  const int16_t n = match(flags, key, appl, name);
  if (n > 0 && (keys == 0 || sort(keys))) return n;
  return -1;
}

int16_t macro_next(MACRO_REC *record) {
  const int16_t m = mdex_next();
  if (m != MDEX_NONE && record != nullptr && !get_macro(m, record)) return MDEX_NONE;
  return m;
}
}  // namespace

}  // namespace db

extern "C" {

MORIX_API int16_t DB_MATCH(uint16_t flags, KEY key, const char *appl, const char *name) {
  db::Access a;
  return db::match(flags, key, appl, name);
}

MORIX_API int16_t DB_SORT(uint16_t keys) {
  db::Access a;
  return db::sort(keys);
}

MORIX_API int16_t DB_GET_MDEX_NEXT(void) {
  db::Access a;
  return db::mdex_next();
}

MORIX_API int16_t DB_GET_MACRO_REWIND(void) {
  db::Access a;
  a->matched.position = 0;
  return 1;
}

MORIX_API int16_t DB_GET_MACRO(int16_t mdex, MACRO_REC *record) {
  return db::read_only([&](int16_t &error) { return db::read_macro(mdex, record, error); });
}

MORIX_API int16_t DB_GET_MACRO_START(uint16_t flags, uint16_t keys, const MACRO_REC *criteria) {
  db::Access a;
  return db::macro_start(flags, keys, criteria);
}

MORIX_API int16_t DB_GET_MACRO_NEXT(MACRO_REC *record) {
  db::Access a;
  return db::macro_next(record);
}

MORIX_API int16_t DB_MACRO_BY_NAME(int16_t mdex, const char *appl, const char *name) {
  db::Access a;
  if (appl == nullptr) appl = "";
  if (name == nullptr) name = "";
  const bool no_appl = appl[0] == '\0';
  MACRO_REC found{};
  auto qualifies = [&](const MACRO_REC &r) {
    return no_appl ? (r.flags & MACRO_UNIVERSAL) != 0 : lstrcmp(appl, r.appl) == 0;
  };
  if (db::get_macro(mdex, &found) && lstrcmp(found.name, name) == 0 && qualifies(found))
    return mdex;
  MACRO_REC criteria{};
  db::copy_field(criteria.name, name, MACRO_NAME_MAX);
  if (db::macro_start(MATCH_NAME, 0, &criteria) <= 0) return MDEX_NONE;
  for (int16_t m = db::macro_next(&found); m != MDEX_NONE; m = db::macro_next(&found))
    if (qualifies(found)) return m;
  return MDEX_NONE;
}

}  // extern "C"
