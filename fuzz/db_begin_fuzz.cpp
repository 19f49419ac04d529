// Fuzz target: any bytes as a macro file. DB_BEGIN, then every read, match, sort, hotkey add and
// delete, name and space operations, rearranging and DB_END must stay inside their blocks.
#include <morix/morixdb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db/index.h"
#include "db/state.h"
#include "fuzz/db_bodies.h"
#include "fuzz/scratch.h"
#include "platform/fault.h"

namespace {

// The input as the macro file, in a folder of the process's own: the data base makes its journal
// beside the file.
const std::string &file_path() {
  static const std::string path = [] {
    setenv("MORIX_INSTANCE", "private", 1);
    return fuzz::scratch_dir() + "/fuzz.mxm";
  }();
  return path;
}

void reset_library() {
  plat::fault::reset();
  db::Access a;
  std::memset(static_cast<void *>(&*a), 0, sizeof(db::DbState));
}

void read_everything() {
  char name[97], appl[97];
  const int16_t n = DB_GET_MAX_MDEX();
  for (int16_t i = -1; i <= n; ++i) {
    ENTRY e;
    if (!DB_GET_ENTRY(i, &e)) continue;
    DB_GET_NAME(e.appl, appl, 96);
    DB_GET_NAME(e.name, name, 96);
    DB_GET_NAME(e.name, name, 16);
    MACRO_REC m{};
    DB_GET_MACRO(i, &m);
    HOTKEY_REC h{};
    DB_GET_HOTKEY(i, &h);
    DB_HOTKEY(e.key, appl);
    DB_MACRO_BY_NAME(i, appl, name);
  }
}

void match_and_sort(const uint8_t *data, size_t size) {
  const uint16_t flags[] = {0x8F0, 0x0A7, 0x12F, 0x02B, 0x834};
  const uint16_t keys[] = {0x0B7, 0x006, 0x020, 0x040, 0x013};
  KEY k{uint16_t(size > 1 ? data[1] : 0), KEY_DOWN};
  for (size_t i = 0; i < 5; ++i) {
    if (DB_MATCH(flags[i], k, i % 2 ? "NOTEPAD" : nullptr, i % 3 ? "Re" : "") > 0) {
      DB_SORT(keys[i]);
      for (int guard = 0; guard < 3000 && DB_GET_MDEX_NEXT() != MDEX_NONE; ++guard) {
      }
    }
  }
  MACRO_REC c{};
  c.key = k;
  if (DB_GET_MACRO_START(0x023, 0x002, &c) > 0) {
    MACRO_REC r{};
    while (DB_GET_MACRO_NEXT(&r) != MDEX_NONE) {
    }
  }
  if (DB_GET_HOTKEY_START(0x100, 0x001, nullptr) > 0) {
    HOTKEY_REC r{};
    while (DB_GET_HOTKEY_NEXT(&r) != MDEX_NONE) {
    }
  }
}

void change_things(const uint8_t *data, size_t size) {
  HOTKEY_REC h{};
  h.key = KEY{'Q', KEY_DOWN | KEY_CTRL};
  h.function = HK_RECORD;
  std::strcpy(h.appl, "FUZZAPP");
  if (DB_ADD_HOTKEY(&h)) {
    DB_HOTKEY(h.key, "FUZZAPP");
    DB_DEL_HOTKEY(int16_t(DB_GET_MAX_MDEX() - 1));
  }
  db::Access a;
  const int16_t ref = db::add_name("a fuzzed name");
  db::release_name(ref);
  const int32_t length = size > 2 ? 1 + data[2] : 16;
  const int32_t at = db::allocate_space(length);
  if (at >= 0) db::release_space(at, length);
  db::rearrange(false);
  db::rearrange(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = file_path();
  reset_library();
  // A journal the last input left would be put back into this one.
  fuzz::empty_scratch_dir();
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  DB_SET_FNAME(path.c_str());
  if (DB_BEGIN(0, 0, 512) == 1) {
    read_everything();
    fuzz::read_macro_bodies();
    match_and_sort(data, size);
    change_things(data, size);
    read_everything();
    DB_END();
  }
  reset_library();
  return 0;
}
