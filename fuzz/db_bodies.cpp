// Every macro body of a fuzzed file read through the event stream: whatever the entries and bytes
// say, reading stays inside the event buffer and the caller's 128 bytes.
#include "fuzz/db_bodies.h"

#include <morix/morixdb.h>

#include <cstdint>

namespace fuzz {
namespace {

// Reads the current level until its end event or a failure; a bound keeps damaged bodies finite.
void read_level() {
  uint8_t data[EVT_RECORD_MAX];
  for (int guard = 0; guard < 70000; ++guard) {
    int16_t count = 0;
    const int16_t type = DB_GET_EVENT_TYPE(&count);
    if (type < 0 || count < 0 || count > EVT_DATA_MAX) return;
    if (DB_GET_EVENT_NEXT(guard % 3 == 0 ? nullptr : data) <= 0) return;
  }
}

}  // namespace

void read_macro_bodies() {
  const int16_t n = DB_GET_MAX_MDEX();
  int16_t previous = MDEX_NONE;
  for (int16_t i = 0; i < n; ++i) {
    ENTRY e;
    if (!DB_GET_ENTRY(i, &e) || e.type != ENTRY_MACRO) continue;
    if (!DB_GET_EVENT_START(i, 1)) continue;
    int16_t count = 0;
    DB_GET_EVENT_TYPE(&count);
    if (previous != MDEX_NONE && DB_MACRO_STACK_PUSH(previous)) {
      read_level();
      DB_MACRO_STACK_POP();
    }
    read_level();
    if (DB_GET_EVENT_RESET()) read_level();
    DB_GET_EVENT_STOP();
    previous = i;
  }
}

}  // namespace fuzz
