// Helpers of the file engineer's tests: entries and names placed directly into the index.
#pragma once

#include <morix/morixdb.h>

#include <string>
#include <vector>

#include "db/hotkeys.h"
#include "db/index.h"
#include "db/mfile.h"
#include "db/state.h"
#include "db_fixture.h"

namespace dbtest {

inline KEY key(uint16_t vk, uint16_t flags = KEY_DOWN) {
  return KEY{vk, flags};
}

inline ENTRY entry(uint8_t type, int32_t start = 0, int32_t size = 0) {
  ENTRY e{};
  e.type = type;
  e.appl = NAME_NONE;
  e.name = NAME_NONE;
  e.start = start;
  e.size = size;
  return e;
}

// Adds a MACRO entry with its names, as defining a macro would leave it in the index.
inline int16_t add_macro(const std::string &name, const std::string &appl, KEY k, bool universal,
                         int32_t start = 0, int32_t size = 0) {
  db::Access a;
  ENTRY e = entry(ENTRY_MACRO, start, size);
  e.key = k;
  e.name = db::add_name(name.c_str());
  e.appl = db::add_name(appl.c_str());
  e.attr = universal ? ATTR_UNIVERSAL : 0;
  int16_t mdex = db::add_entry(e);
  if (mdex >= 0 && k.vk != 0) db::add_key_record(k, mdex, universal, appl.c_str());
  return mdex;
}

inline int16_t add_raw(const ENTRY &e) {
  db::Access a;
  return db::add_entry(e);
}

inline void store_raw(int16_t mdex, const ENTRY &e) {
  db::Access a;
  ASSERT_EQ(db::store_entry(mdex, e), 1);
}

inline ENTRY get(int16_t mdex) {
  ENTRY e{};
  EXPECT_EQ(DB_GET_ENTRY(mdex, &e), 1) << "entry " << mdex;
  return e;
}

// The whole matched list, in its order.
inline std::vector<int16_t> walk() {
  std::vector<int16_t> out;
  DB_GET_MACRO_REWIND();
  for (int16_t m = DB_GET_MDEX_NEXT(); m != MDEX_NONE; m = DB_GET_MDEX_NEXT()) out.push_back(m);
  return out;
}

inline db::DbState &raw() {
  return db::state();
}

}  // namespace dbtest
