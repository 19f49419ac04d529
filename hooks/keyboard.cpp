// The system keyboard hook: hotkeys and macro keys, the Escape that interrupted a playback, and the
// "ignore next key" function.
#include <morix/morixdb.h>
#include <morix/morixwh.h>

#include "hooks/state.h"
#include "platform/input/system_hooks.h"
#include "platform/vk.h"

namespace {

bool recording(int16_t engine_state) {
  return engine_state == STATE_REC_ACTIVE || engine_state == STATE_REC_HELD ||
         engine_state == STATE_REC_SUSPENDED;
}

// Leaves the recording for a hotkey: in state 8 the hook suspends the recorder itself (dropping the
// hotkey's own keystrokes); in states 8 and 9 the controller hears that recording now counts as
// suspended.
void leave_recording(int16_t engine_state) {
  if (engine_state == STATE_REC_ACTIVE) WRC_SUSPEND(1);
  if (engine_state == STATE_REC_ACTIVE || engine_state == STATE_REC_HELD)
    CN_REQ_ACTION(ACT_REC_SUSPENDED, 0);
}

// Acts on the lookup result; true when the key is swallowed.
bool dispatch(int16_t hk) {
  wh::State &s = wh::state();
  const int16_t st = s.engine_state;
  const bool rec = recording(st);
  switch (hk) {
    case MDEX_NONE:
      return false;
    case MDEX_ERROR:
      s.disabled = true;
      MERR_PUSH(7067);
      CN_REQ_ACTION(ACT_OPEN, OPEN_DISABLED_NOTICE);
      CN_REQ_ACTION(ACT_DISABLED, 0);
      return false;
    case HK_POPUP_WINDOW:
      leave_recording(st);
      CN_REQ_ACTION(ACT_SHOW_WINDOW, 0);
      return true;
    case HK_RECORD:
      if (st == STATE_REC_ACTIVE || st == STATE_REC_HELD) {
        WRC_SUSPEND(1);
        CN_REQ_ACTION(ACT_REC_SUSPENDED, 0);
        CN_REQ_ACTION(ACT_OPEN, OPEN_DEFINE_RECORDING);
      } else if (st == STATE_REC_SUSPENDED) {
        CN_REQ_ACTION(ACT_OPEN, OPEN_DEFINE_RECORDING);
      } else {
        CN_REQ_ACTION(ACT_RECORD, 0);
      }
      return true;
    case HK_OVERRIDE:
      return false;
    case HK_SUSPEND:
      if (st == STATE_REC_ACTIVE) {
        WRC_SUSPEND(1);
        CN_REQ_ACTION(ACT_REC_SUSPENDED, 0);
      } else if (st == STATE_REC_SUSPENDED) {
        CN_REQ_ACTION(ACT_RECORD, 0);
      }
      return true;
    case HK_IGNORE_NEXT:
      s.ignore_next = true;
      return true;
    case HK_DEBUG:
      CN_REQ_ACTION(ACT_TOGGLE_DEBUG, 0);
      return true;
    case HK_MACRO_LIST:
      if (!rec) CN_REQ_ACTION(ACT_OPEN, OPEN_MACRO_LIST);
      return true;
    case HK_CONTROL_BOX:
      if (rec) {
        leave_recording(st);
        CN_REQ_ACTION(ACT_OPEN, OPEN_CONTROL_BOX);
      }
      return true;
    case HK_DISCARD:
      if (rec) CN_REQ_ACTION(ACT_DISCARD_RECORDING, 1);
      return true;
    case HK_PLAYBACK_OPTIONS:
      if (!rec) CN_REQ_ACTION(ACT_OPEN, OPEN_PLAYBACK_OPTIONS);
      return true;
    case HK_RECORD_OPTIONS:
      if (!rec) CN_REQ_ACTION(ACT_OPEN, OPEN_RECORD_OPTIONS);
      return true;
    case HK_STATUS_LETTERS:
      CN_REQ_ACTION(ACT_TOGGLE_STATUS, 0);
      return true;
    default:
      // A macro key; during a recording it is ordinary input.
      if (rec) return false;
      CN_REQ_ACTION(ACT_BEFORE_PLAY, 1);
      CN_REQ_ACTION(ACT_PLAY_MACRO, hk);
      return true;
  }
}

}  // namespace

extern "C" {

MORIX_API LRESULT KEY_HOOK(int16_t code, WPARAM vk, LPARAM data) {
  wh::State &s = wh::state();
  LRESULT result = 0;
  const uint32_t key_data = static_cast<uint32_t>(data);
  const bool released = (key_data & 0x80000000u) != 0;
  if (code == HC_ACTION && !s.disabled) {
    if (s.swallow_escape && vk == VK_ESCAPE) {
      result = 1;
      if (released) s.swallow_escape = false;
    }
    if (!released && s.popup == 0 && s.engine_state != STATE_HOTKEYS_OFF) {
      KEYSTATE ks;
      KEYSTATE_SYNC(&ks);
      KEY key;
      HKMSG_TO_KEY(vk, key_data, ks, &key);
      if (s.ignore_next && (key.flags & KEY_DOWN) && !(key.flags & KEY_STATE_KEY)) {
        s.ignore_next = false;
      } else {
        AP_GET_CURRENT(s.appl);
        if (dispatch(DB_HOTKEY(key, s.appl))) result = 1;
      }
    }
  }
  if (result == 0) return DefHookProc(code, vk, data, &s.key_hook);
  return result;
}

MORIX_API void MSG_HOOK(int16_t, WPARAM, LPARAM) {}

MORIX_API void HOOK_KEYS(void) {
  wh::State &s = wh::state();
  if (!s.keys_hooked) {
    s.key_hook = SetWindowsHook(WH_KEYBOARD, KEY_HOOK);
    s.keys_hooked = true;
  }
  s.swallow_escape = false;
}

MORIX_API void UNHOOK_KEYS(void) {
  wh::State &s = wh::state();
  if (s.keys_hooked && UnhookWindowsHook(WH_KEYBOARD, KEY_HOOK)) s.keys_hooked = false;
}

}  // extern "C"
