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

int sign(int64_t v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int compare(int16_t a, int16_t b, uint16_t keys) {
  if (keys & SORT_ENTRY) return a - b;
  ENTRY ea, eb;
  if (!get_entry(a, ea) || !get_entry(b, eb)) return 0;
  if ((keys & SORT_TYPE) && ea.type != eb.type) return ea.type - eb.type;
  if ((keys & SORT_START) && ea.start != eb.start) return ea.start < eb.start ? -1 : 1;
  if ((keys & SORT_SIZE) && ea.size != eb.size) return ea.size < eb.size ? -1 : 1;
  if (keys & SORT_APPL) {
    const int ua = ea.attr & ATTR_UNIVERSAL, ub = eb.attr & ATTR_UNIVERSAL;
    if (ua != ub) return ua - ub;
    if (!ua) {
      char na[APPL_NAME_MAX + 1], nb[APPL_NAME_MAX + 1];
      if (!get_name(ea.appl, na, APPL_NAME_MAX) || !get_name(eb.appl, nb, APPL_NAME_MAX)) return 0;
      if (int c = sign(lstrcmp(na, nb)); c != 0) return c;
    }
  }
  if (keys & SORT_KEY) {
    if (int c = KEY_CMP(ea.key, eb.key); c != 0) return c;
  }
  if (keys & SORT_NAME) {
    char na[MACRO_NAME_MAX + 1], nb[MACRO_NAME_MAX + 1];
    if (!get_name(ea.name, na, MACRO_NAME_MAX) || !get_name(eb.name, nb, MACRO_NAME_MAX)) return 0;
    return sign(lstrcmp(na, nb));
  }
  return 0;
}

// Bottom-up merge sort: bounded whatever the comparison says about damaged entries.
void merge_sort(int16_t *items, uint16_t n, uint16_t keys) {
  static thread_local int16_t scratch[kMatchCapacity];
  int16_t *from = items, *to = scratch;
  for (uint32_t width = 1; width < n; width *= 2) {
    for (uint32_t lo = 0; lo < n; lo += 2 * width) {
      const uint32_t mid = std::min<uint32_t>(lo + width, n),
                     hi = std::min<uint32_t>(lo + 2 * width, n);
      uint32_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi)
        to[k++] = compare(from[j], from[i], keys) < 0 ? from[j++] : from[i++];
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

int16_t sort(uint16_t keys) {
  MatchedList &m = state().matched;
  if (m.count == 0 || keys == 0) return 1;
  plat::Locked array(m.array);
  if (!array) return 0;
  merge_sort(list(), std::min<uint16_t>(m.count, m.capacity), keys);
  return 1;
}

int16_t mdex_next() {
  MatchedList &m = state().matched;
  if (m.position >= m.count) return MDEX_NONE;
  plat::Locked array(m.array);
  if (!array) return MDEX_NONE;
  return list()[m.position++];
}

int16_t get_macro(int16_t mdex, MACRO_REC *record) {
  ENTRY e;
  if (record == nullptr || !get_entry(mdex, e) || e.type != ENTRY_MACRO) return 0;
  record->key = e.key;
  record->mdex = mdex;
  record->aux = e.aux;
  record->flags = uint16_t((record->flags & ~MACRO_UNIVERSAL) | (e.attr & ATTR_UNIVERSAL));
  if (!get_name(e.name, record->name, MACRO_NAME_MAX)) return 0;
  return get_name(e.appl, record->appl, APPL_NAME_MAX);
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
  db::Access a;
  return db::get_macro(mdex, record);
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
