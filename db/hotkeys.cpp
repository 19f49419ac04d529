// The key table (one record per bound key in 128 chains) and the hotkey exports.
#include "db/hotkeys.h"

#include <morix/morixdb.h>

#include <algorithm>
#include <cstring>

#include "db/change.h"
#include "db/index.h"
#include "db/match.h"
#include "db/state.h"
#include "platform/text.h"

namespace db {
namespace {

constexpr int16_t kNoRecord = -1;
constexpr int16_t kFreeRecord = MDEX_NONE;
constexpr uint16_t kGrowBy = 16;
constexpr uint32_t kRepinAfter = 200;

struct DefaultKey {
  uint16_t letter;  // 0: no default key
  int16_t function;
};
// Also the list of valid function codes.
constexpr DefaultKey kDefaultKeys[] = {
    {'I', HK_IGNORE_NEXT},  {'C', HK_CONTROL_BOX}, {0, HK_DEBUG},
    {'D', HK_DISCARD},      {0, HK_OVERRIDE},      {'B', HK_PLAYBACK_OPTIONS},
    {'W', HK_POPUP_WINDOW}, {'M', HK_MACRO_LIST},  {'E', HK_RECORD_OPTIONS},
    {'R', HK_RECORD},       {'S', HK_SUSPEND},     {'L', HK_STATUS_LETTERS},
};

inline KeyRecord *records() {
  return reinterpret_cast<KeyRecord *>(state().keys.records.bytes);
}

inline uint16_t chain_of(KEY key) {
  const uint16_t f = key.flags;
  const uint16_t n = ((f & KEY_CTRL) != 0) + ((f & KEY_SHIFT) != 0) + ((f & KEY_ALT) != 0);
  return uint16_t((key.vk + 112u * n) & 127u);
}

inline uint16_t appl_sum(const char *appl) {
  uint16_t sum = 0;
  if (appl != nullptr)
    for (const char *p = appl; *p != '\0'; ++p) sum = uint16_t(sum + static_cast<int8_t>(*p));
  return sum;
}

// The table is usable while it exists and is pinned.
inline bool table_ready() {
  const KeyTable &t = state().keys;
  return t.records.exists() && t.records.wired();
}

// Creates (grow set, no table yet), grows (grow set) or re-pins the table.
bool pin_table(bool grow) {
  KeyTable &t = state().keys;
  if (!t.records.exists()) {
    if (!grow) return false;
    uint32_t capacity = uint32_t(entries_in_use()) + kGrowBy;
    if (!t.records.alloc(capacity * sizeof(KeyRecord), GHND)) {
      t.capacity = 0;
      MERROR(MSG_7012);
      return false;
    }
    t.capacity = uint16_t(capacity);
    t.used = 0;
    for (auto &h : t.heads) h = kNoRecord;
  } else {
    t.records.unwire();
    if (grow) {
      if (!t.records.realloc((uint32_t(t.capacity) + kGrowBy) * sizeof(KeyRecord), true)) {
        MERROR(MSG_7044);
        t.records.wire();
        return false;
      }
      t.capacity = uint16_t(t.capacity + kGrowBy);
    }
  }
  if (t.records.wire() == nullptr) {
    MERROR(MSG_7054);
    return false;
  }
  return true;
}

int16_t get_record() {
  KeyTable &t = state().keys;
  if (!t.records.exists()) {
    if (!pin_table(true)) return kNoRecord;
  } else if (!t.records.wired() && !pin_table(false)) {
    return kNoRecord;
  }
  if (t.used < t.capacity) return int16_t(t.used++);
  for (uint16_t i = 0; i < t.used; ++i)
    if (records()[i].mdex == kFreeRecord) return int16_t(i);
  if (!pin_table(true)) return kNoRecord;
  return int16_t(t.used++);
}

bool lookup_name_equals(int16_t mdex, const char *appl, ENTRY &e, int16_t &result) {
  char name[APPL_NAME_MAX + 1];
  if (!get_entry(mdex, e) || !get_name(e.appl, name, APPL_NAME_MAX)) {
    result = MDEX_ERROR;
    return false;
  }
  return lstrcmp(name, appl) == 0;
}

// Copies at most max characters of a caller's fixed field.
void copy_field(char *destination, const char *source, size_t max) {
  size_t n = strnlen(source, max);
  std::memcpy(destination, source, n);
  destination[n] = '\0';
}

int16_t get_hotkey(int16_t mdex, HOTKEY_REC *record) {
  ENTRY e;
  if (record == nullptr || !get_entry(mdex, e) || e.type != ENTRY_HOTKEY) return 0;
  record->key = e.key;
  record->mdex = mdex;
  record->flags = uint16_t((record->flags & ~HOTKEY_UNIVERSAL) | (e.attr & ATTR_UNIVERSAL));
  record->function = valid_function(e.name) ? e.name : MDEX_NONE;
  get_name(e.name, record->name, MACRO_NAME_MAX);
  // The field holds 16 characters: a longer stored name is cut, not copied past it.
  get_name(e.appl, record->appl, APPL_NAME_MAX);
  return 1;
}

}  // namespace

bool valid_function(int16_t code) {
  for (const auto &d : kDefaultKeys)
    if (d.function == code) return true;
  return false;
}

bool add_key_record(KEY key, int16_t mdex, bool universal, const char *appl) {
  int16_t r = get_record();
  if (r == kNoRecord) return false;
  KeyTable &t = state().keys;
  KeyRecord *rec = records();
  rec[r].key = key;
  rec[r].mdex = mdex;
  rec[r].appl_sum = universal ? 0 : appl_sum(appl);
  rec[r].chain_next = kNoRecord;
  int16_t *link = &t.heads[chain_of(key)];
  for (uint32_t steps = 0; *link != kNoRecord && steps < t.used; ++steps)
    link = &rec[*link].chain_next;
  *link = r;
  return true;
}

void remove_key_records(int16_t mdex) {
  KeyTable &t = state().keys;
  if (!t.records.exists()) return;
  KeyRecord *rec = records();
  for (uint16_t i = 0; i < t.used; ++i) {
    if (rec[i].mdex != mdex) continue;
    int16_t *link = &t.heads[chain_of(rec[i].key)];
    for (uint32_t steps = 0; *link != kNoRecord && steps <= t.used; ++steps) {
      if (*link == int16_t(i)) {
        *link = rec[i].chain_next;
        break;
      }
      link = &rec[*link].chain_next;
    }
    rec[i].mdex = kFreeRecord;
    rec[i].chain_next = kNoRecord;
  }
}

void discard_key_table() {
  KeyTable &t = state().keys;
  t.used = 0;
  for (auto &h : t.heads) h = kNoRecord;
  t.records.unwire();
  t.records.free();
  t.capacity = 0;
  t.lookups = 0;
}

namespace {
// The sum load_key_table keys a binding by: of the text get_name gives for ref (at most 16
// characters), read straight from the pinned name block.
uint16_t stored_appl_sum(int16_t ref, const uint8_t *names, uint32_t size) {
  DbState &s = state();
  if (ref == NAME_NONE || ref >= int32_t(s.name_header.next)) return 0;
  if (ref < 0 || names == nullptr) {
    char appl[APPL_NAME_MAX + 1] = "";
    get_name(ref, appl, APPL_NAME_MAX);
    return appl_sum(appl);
  }
  uint16_t sum = 0;
  for (uint32_t i = uint32_t(ref); i < size && i < uint32_t(ref) + APPL_NAME_MAX && names[i] != 0;
       ++i)
    sum = uint16_t(sum + static_cast<int8_t>(names[i]));
  return sum;
}
}  // namespace

bool load_key_table() {
  DbState &s = state();
  KeyTable &t = s.keys;
  if (t.used != 0) return false;  // loaded into an empty table only
  // One walk over the pinned blocks. Each chain keeps the order of entry numbers (a lookup takes
  // the first exact match): records go to the chain's tail, kept here.
  int16_t tails[128];
  for (auto &tail : tails) tail = kNoRecord;
  const uint16_t n = entries_in_use();
  plat::Locked index(s.index_block);
  if (!index) {
    MERROR(MSG_7053);
    return true;  // no keys, as an index that cannot be walked gives none
  }
  plat::Locked names(s.name_block);
  if (!names) MERROR(MSG_7060);  // bound to no application then, as get_name would leave it
  const uint32_t name_size = std::min<uint32_t>(s.name_header.size, s.name_block.size());
  for (uint16_t i = 0; i < n && uint32_t(i + 1) * sizeof(ENTRY) <= s.index_block.size(); ++i) {
    ENTRY e;
    std::memcpy(&e, index.get() + i * sizeof(ENTRY), sizeof e);
    if (e.type != ENTRY_HOTKEY && e.type != ENTRY_MACRO) continue;
    if (e.key.vk == 0) continue;
    const bool universal = (e.attr & ATTR_UNIVERSAL) != 0;
    const uint16_t sum = universal ? 0 : stored_appl_sum(e.appl, names.get(), name_size);
    const int16_t r = get_record();
    if (r == kNoRecord) return false;
    KeyRecord &rec = records()[r];
    rec.key = e.key;
    rec.mdex = int16_t(i);
    rec.appl_sum = sum;
    rec.chain_next = kNoRecord;
    const uint16_t c = chain_of(e.key);
    if (tails[c] == kNoRecord)
      t.heads[c] = r;
    else
      records()[tails[c]].chain_next = r;
    tails[c] = r;
  }
  return true;
}

bool install_default_hotkeys() {
  HOTKEY_REC record{};
  record.key.vk = 0;
  record.key.flags = KEY_SHIFT | KEY_CTRL | KEY_DOWN;
  record.flags = HOTKEY_UNIVERSAL;
  for (const auto &d : kDefaultKeys) {
    if (d.letter == 0) continue;
    record.key.vk = d.letter;
    record.function = d.function;
    if (!DB_ADD_HOTKEY(&record)) return false;
  }
  return true;
}

namespace {

bool add_hotkey(const HOTKEY_REC *record) {
  if (record == nullptr) return false;
  char appl[APPL_NAME_MAX + 1];
  copy_field(appl, record->appl, APPL_NAME_MAX);
  ENTRY e{};
  e.type = ENTRY_HOTKEY;
  e.key = record->key;
  e.attr = record->flags & ATTR_UNIVERSAL;
  e.appl = add_name(appl);
  if (e.appl == kNameFail) return false;
  e.name = valid_function(record->function) ? record->function : NAME_NONE;
  const int16_t mdex = add_entry(e);
  if (mdex == MDEX_NONE) return false;
  if (!write_pending()) return false;
  return add_key_record(e.key, mdex, (e.attr & ATTR_UNIVERSAL) != 0, appl);
}

bool delete_hotkey(int16_t mdex) {
  ENTRY e;
  if (!get_entry(mdex, e) || e.type != ENTRY_HOTKEY) return false;
  if (!release_name(e.appl) || !release_name(e.name)) return false;
  e.type = ENTRY_UNUSED;
  e.start = 0;
  e.size = 0;
  if (!store_entry(mdex, e)) return false;
  remove_key_records(mdex);
  return true;
}

}  // namespace
}  // namespace db

extern "C" {

MORIX_API int16_t DB_HOTKEY(KEY key, const char *appl) {
  db::Access a;
  if (!db::table_ready()) return MDEX_NONE;
  db::KeyTable &t = a->keys;
  const db::KeyRecord *rec = db::records();
  const uint16_t sum = db::appl_sum(appl);
  int16_t exact = -1, fallback = -1;
  ENTRY e;  // the exact match's entry, already read
  uint32_t steps = 0;
  for (int16_t r = t.heads[db::chain_of(key)]; r != -1 && steps < t.used;
       r = rec[r].chain_next, ++steps) {
    if (r < 0 || r >= int16_t(t.used)) break;
    if (KEY_CMP(rec[r].key, key) != 0) continue;
    if (rec[r].appl_sum == 0) {
      fallback = r;
    } else if (sum != 0 && sum == rec[r].appl_sum) {
      int16_t failed = 0;
      if (db::lookup_name_equals(rec[r].mdex, appl, e, failed)) {
        exact = r;
        break;
      }
      if (failed != 0) return failed;
    }
  }
  const int16_t found = exact >= 0 ? exact : fallback;
  if (found < 0) return MDEX_NONE;
  const int16_t mdex = rec[found].mdex;
  if (exact < 0 && !db::get_entry(mdex, e)) return MDEX_ERROR;
  int16_t result;
  if (e.type == ENTRY_MACRO)
    result = mdex;
  else if (e.type == ENTRY_HOTKEY)
    result = db::valid_function(e.name) ? e.name : MDEX_NONE;
  else
    result = MDEX_ERROR;
  if (t.lookups > db::kRepinAfter) {
    db::pin_table(false);
    t.lookups = 0;
  } else {
    ++t.lookups;
  }
  return result;
}

MORIX_API int16_t DB_ADD_HOTKEY(const HOTKEY_REC *record) {
  db::Access a;
  db::Change change;
  if (!change.ready()) return 0;
  return change.finish(db::add_hotkey(record)) ? 1 : 0;
}

MORIX_API int16_t DB_DEL_HOTKEY(int16_t mdex) {
  db::Access a;
  db::Change change;
  if (!change.ready()) return 0;
  // Written at once, as every other change: a deletion left in memory would be lost by a crash and
  // undone by the reload after another change's failure.
  return change.finish(db::delete_hotkey(mdex) && db::write_pending()) ? 1 : 0;
}

MORIX_API int16_t DB_GET_HOTKEY(int16_t mdex, HOTKEY_REC *record) {
  db::Access a;
  return db::get_hotkey(mdex, record);
}

MORIX_API int16_t DB_GET_HOTKEY_START(uint16_t match, uint16_t sort, const HOTKEY_REC *criteria) {
  db::Access a;
  if (match == 0) return -1;
  match |= MATCH_HOTKEYS;
  KEY key;
  KEY_NUL(&key);
  char appl[APPL_NAME_MAX + 1] = "";
  char text[MACRO_NAME_MAX + 1] = "";
  if (criteria != nullptr) {
    key = criteria->key;
    db::copy_field(appl, criteria->appl, APPL_NAME_MAX);
    db::copy_field(text, criteria->name, MACRO_NAME_MAX);
    if (text[0] == '\0') HK_TO_TEXT(criteria->function, text, MACRO_NAME_MAX);
  }
  const int16_t n = db::match(match, key, appl, text);
  if (n > 0 && (sort == 0 || db::sort(sort))) return n;
  return -1;
}

MORIX_API int16_t DB_GET_HOTKEY_NEXT(HOTKEY_REC *record) {
  db::Access a;
  const int16_t m = db::mdex_next();
  if (m != MDEX_NONE && record != nullptr && !db::get_hotkey(m, record)) return MDEX_NONE;
  return m;
}

}  // extern "C"
