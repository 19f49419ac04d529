// Settings handed over by the controller program, and the queue of action requests going back to
// it.
#include <morix/morixdb.h>
#include <morix/morixwh.h>

#include "hooks/state.h"
#include "platform/resources.h"
#include "platform/window/window.h"

using wh::state;

extern "C" {

MORIX_API int16_t CN_BEGIN(void) {
  wh::State &s = state();
  int n = LoadString(wh::module(), 5005, s.msdos_name, sizeof s.msdos_name);
  if (n == 0) return 0;
  return LoadString(wh::module(), 6163, s.oldap_name, sizeof s.oldap_name) != 0 ? 1 : 0;
}

MORIX_API int16_t CN_REQ_ACTION(int16_t action, int16_t value) {
  wh::State &s = state();
  for (int i = 0; i < s.queue_count; ++i)
    if (s.queue[i].action == action && s.queue[i].value == value) return 1;
  int16_t result;
  if (s.queue_count < wh::kQueueMax) {
    s.queue[s.queue_count++] = wh::Action{action, value};
    result = 1;
  } else {
    MERR_PUSH(7023);
    result = 0;
  }
  // Posted, never sent: a hook callback must not wait for the controller.
  PostMessage(s.controller_window, WM_ACTION_PENDING, 0, 0);
  return result;
}

MORIX_API int16_t CN_GET_ACTION(int16_t *action, int16_t *value) {
  wh::State &s = state();
  if (s.queue_count == 0) return 0;
  if (action) *action = s.queue[0].action;
  if (value) *value = s.queue[0].value;
  for (int i = 1; i < s.queue_count; ++i) s.queue[i - 1] = s.queue[i];
  --s.queue_count;
  return 1;
}

MORIX_API HWND SET_WINDOW(HWND window) {
  return state().controller_window = window;
}
MORIX_API HINSTANCE SET_INSTANCE(HINSTANCE instance) {
  return state().controller_instance = instance;
}
MORIX_API int16_t SET_STATE(int16_t engine_state) {
  return state().engine_state = engine_state;
}
MORIX_API int16_t SET_POPUP(int16_t popup) {
  return state().popup = popup;
}
MORIX_API int32_t WH_VERSION(void) {
  return 65792;
}

}  // extern "C"
