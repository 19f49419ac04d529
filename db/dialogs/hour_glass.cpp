// HOUR_GLASS: the busy cursor, nesting: it stays on until every "on" has had its "off".
#include <morix/morixdb.h>

#include "db/state.h"
#include "platform/window/api.h"

extern "C" {

MORIX_API void HOUR_GLASS(int16_t on) {
  db::Access a;
  db::BusyCursor &busy = a->busy;
  if (on) {
    if (busy.count == 0) {
      busy.previous_cursor = SetCursor(LoadCursor(0, IDC_WAIT));
      ShowCursor(TRUE);
    }
    ++busy.count;
    return;
  }
  // Extra "off" calls are ignored.
  if (busy.count <= 0) return;
  if (--busy.count == 0) {
    ShowCursor(FALSE);
    SetCursor(busy.previous_cursor);
    busy.previous_cursor = 0;
  }
}

}  // extern "C"
