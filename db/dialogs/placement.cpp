// Window placement: where a window is, and putting it back there.
#include <morix/morixdb.h>

#include "db/state.h"
#include "platform/window/api.h"

extern "C" {

MORIX_API void SAVE_POSITION(HWND window, int16_t *placement, int16_t count) {
  db::Access a;
  if (placement == nullptr) return;
  RECT r{};
  GetWindowRect(window, &r);
  placement[0] = r.left;
  placement[1] = r.top;
  // With a count of 1 or less only the corner is stored; otherwise placement needs room for four
  // values.
  if (count > 1) {
    placement[2] = r.right;
    placement[3] = r.bottom;
  }
}

MORIX_API void SET_POSITION(HWND window, const int16_t *placement, int16_t count) {
  db::Access a;
  if (placement == nullptr || placement[0] == -1) return;
  // The array holds edges but MoveWindow takes a size: 10, 20, 110, 80 gives a window 100 wide and
  // 60 high.
  if (count > 1) {
    MoveWindow(window, placement[0], placement[1], placement[2] - placement[0],
               placement[3] - placement[1], TRUE);
    return;
  }
  RECT r{};
  GetWindowRect(window, &r);
  MoveWindow(window, placement[0], placement[1], r.right - r.left, r.bottom - r.top, TRUE);
}

}  // extern "C"
