// Debug entry points: kept in the export table for callers that still call them; none has an
// effect.
#include <morix/morixdb.h>

#include "db/state.h"

extern "C" {

MORIX_API void DBG_DUMP(void) {
  db::Access a;
}

MORIX_API void DBG_SET(int16_t, int16_t, int16_t) {
  db::Access a;
}

// The debug state word: nothing sets it.
MORIX_API int16_t DBG_STATE(void) {
  db::Access a;
  return 0;
}

MORIX_API void DBG_STR(int32_t) {
  db::Access a;
}

MORIX_API int16_t MSG_NAME(int16_t, int16_t, int16_t) {
  db::Access a;
  return 0;
}

}  // extern "C"
