// The matched list: selection and ordering of index entries.
// REQUIRES for every function: the instance lock is held (db::Access).
#pragma once

#include <morix/records.h>

#include <cstdint>

namespace db {

int16_t match(uint16_t flags, KEY key, const char *appl, const char *name);  // count, or -1
int16_t sort(uint16_t keys);                                                 // 1, or 0
int16_t mdex_next();                                                         // or MDEX_NONE
int16_t get_macro(int16_t mdex, MACRO_REC *record);                          // 1, or 0
// The same without changing anything of the instance (see db::read_only).
int16_t read_macro(int16_t mdex, MACRO_REC *record, int16_t &error);

// What sorting compares, taken from each entry once: its fields, and its names where they lie.
struct TextKey {
  const char *text = "";
  uint16_t length = 0;
  bool readable = false;  // false: the name could not be read; it compares equal to every name
};
struct SortKey {
  int16_t mdex;
  bool readable;  // false: the entry could not be read; it compares equal to every entry
  uint8_t type;
  uint8_t universal;
  int32_t start, size;
  KEY key;
  TextKey appl;  // with SORT_APPL, for an entry that is not universal
  TextKey name;  // with SORT_NAME
};
// The keys of entry mdex for sorting by keys (a failure to report goes into error), and their
// order: negative, 0 or positive. The names stay where they are until the next change.
SortKey sort_key(int16_t mdex, uint16_t keys, int16_t &error);
int compare_sort_keys(const SortKey &a, const SortKey &b, uint16_t keys);

}  // namespace db
