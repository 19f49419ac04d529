// The macro file the data base's benchmarks read: 600 macros with keys, names and application
// names (both blocks grow to 16384 bytes) plus the 10 default hotkeys, made once at path.
#pragma once

#include <morix/morixdb.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/index.h"
#include "db/state.h"

namespace benchfile {

constexpr int kMacros = 600;

inline KEY macro_key(int i) {
  const uint16_t modifiers[] = {0, KEY_CTRL, KEY_ALT, KEY_SHIFT | KEY_ALT, KEY_CTRL | KEY_ALT};
  return KEY{uint16_t(0x30 + i % 120), uint16_t(KEY_DOWN | modifiers[(i / 120) % 5])};
}

// Makes the file through the instance of this process; the data base is ended afterwards.
inline void make_big_file(const std::string &path) {
  std::filesystem::remove(path);
  DB_SET_FNAME(path.c_str());
  if (DB_BEGIN(0, 0, 4096) != 1) std::abort();
  {
    db::Access a;
    const char *apps[] = {"NOTEPAD", "WRITE", "CALC", "TERMINAL", ""};
    for (int i = 0; i < kMacros; ++i) {
      ENTRY e{};
      e.type = ENTRY_MACRO;
      e.key = macro_key(i);
      char name[40];
      std::snprintf(name, sizeof name, "Macro %03d", (i * 7919) % kMacros);
      e.name = db::add_name(name);
      e.appl = db::add_name(apps[i % 5]);
      e.attr = i % 5 == 4 ? ATTR_UNIVERSAL : 0;
      e.start = db::allocate_space(2);
      e.size = 2;
      e.evts = 1;
      if (e.name < 0 || e.start < 0 || db::add_entry(e) < 0) std::abort();
    }
    if (a->index_header.size != 16384 || a->name_header.size != 16384) std::abort();
    db::write_pending();
  }
  DB_END();
}

}  // namespace benchfile
