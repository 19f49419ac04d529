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

}  // namespace db
