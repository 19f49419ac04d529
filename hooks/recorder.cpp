// The recorder: input events pass through a ring into the body of a new macro. The ring keeps the
// newest events revocable, so that a hotkey that ends or suspends the recording can drop its own
// keystrokes again.
#include <morix/morixdb.h>
#include <morix/morixwh.h>

#include <cstring>

#include "hooks/state.h"
#include "platform/clock.h"
#include "platform/input/system_hooks.h"
#include "platform/memory.h"
#include "platform/messages.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"

namespace {

// Pressed and Released drive the table of held keys in accept; an Other event is recorded without
// touching it.
enum class Kind { Pressed, Released, Other };

// Gives keyboard keys and mouse buttons one number space, so both fit in held_keys: the buttons
// use their virtual key codes 1, 2 and 4. A double-click message counts as a press because it
// takes the place of the second button-down, and its release must find a held key.
Kind classify(const EVENTMSG &e, uint16_t *key) {
  switch (e.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      *key = e.paramL & 0xFF;
      return Kind::Pressed;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      *key = e.paramL & 0xFF;
      return Kind::Released;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      *key = 1;
      return Kind::Pressed;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      *key = 2;
      return Kind::Pressed;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      *key = 4;
      return Kind::Pressed;
    case WM_LBUTTONUP:
      *key = 1;
      return Kind::Released;
    case WM_RBUTTONUP:
      *key = 2;
      return Kind::Released;
    case WM_MBUTTONUP:
      *key = 4;
      return Kind::Released;
    default:
      *key = 0;
      return Kind::Other;
  }
}

// A 0 in held_keys marks a free slot. Auto-repeat sends further presses of a key already held, so
// a key found in the table is not entered twice. Once kHeldMax slots are taken, a new key is not
// tracked.
void add_held(wh::State &s, uint16_t key) {
  int free_slot = -1;
  for (int i = 0; i < s.held_count; ++i) {
    if (s.held_keys[i] == key) return;
    if (s.held_keys[i] == 0 && free_slot < 0) free_slot = i;
  }
  if (free_slot >= 0) {
    s.held_keys[free_slot] = key;
  } else if (s.held_count < wh::kHeldMax) {
    s.held_keys[s.held_count++] = key;
  }
}

// Trims held_count to just past the last key still held, so it is 0 exactly when nothing in the
// table is held, which accept relies on. From {16, 17, 65}, releasing 17 leaves {16, 0, 65} with
// count 3; releasing 65 then gives count 1.
void remove_held(wh::State &s, uint16_t key) {
  int top = -1;
  for (int i = 0; i < s.held_count; ++i) {
    if (s.held_keys[i] == key) s.held_keys[i] = 0;
    if (s.held_keys[i] != 0) top = i;
  }
  s.held_count = static_cast<uint16_t>(top + 1);
}

uint16_t next_slot(const wh::State &s, uint16_t i) {
  return static_cast<uint16_t>(i + 1 >= s.ring_capacity ? 0 : i + 1);
}

// Moves at most n buffered events into the macro body.
bool flush(wh::State &s, int n) {
  // Equal indexes mean an empty ring; accept never lets a full one look the same.
  if (s.flush_index == s.write_index) return true;
  auto *ring = static_cast<EVENTMSG *>(GlobalLock(s.ring));
  if (!ring) {
    MERROR(7050);
    MERR_PUSH(7081);
    return false;
  }
  bool ok = true;
  for (int i = 0; i < n && s.flush_index != s.write_index; ++i) {
    // On failure flush_index stays on the event that was not written, so a later flush starts
    // again with it.
    if (!DB_PUT_EVENT_NEXT(EVT_JOURNAL, sizeof(EVENTMSG), &ring[s.flush_index])) {
      ok = false;
      break;
    }
    // An event already in the macro body cannot be revoked, so the cut moves on with the flush:
    // with both at 3, both become 4.
    if (s.cut_index == static_cast<int16_t>(s.flush_index))
      s.cut_index = static_cast<int16_t>(next_slot(s, s.flush_index));
    s.flush_index = next_slot(s, s.flush_index);
  }
  GlobalUnlock(s.ring);
  if (!ok) MERR_PUSH(7081);
  return ok;
}

void release_ring(wh::State &s) {
  if (!s.ring) return;
  // Every lock taken here is given back within the same call, so none is left to undo.
  GlobalFree(s.ring);
  s.ring = 0;
}

// Returns true also for events it leaves out on purpose; false means a failure, on which JOUR_REC
// asks for suspension. The event counts as buffered only once write_index moves past its slot.
bool accept(wh::State &s, const EVENTMSG &event) {
  if (event.message == WM_MOUSEMOVE && !s.record_moves) return true;
  uint16_t key;
  Kind kind = classify(event, &key);
  // With nothing held, this release belongs to a press made before recording began or resumed,
  // such as that of a starting hotkey.
  if (kind == Kind::Released && s.held_count == 0) return true;
  auto *ring = static_cast<EVENTMSG *>(GlobalLock(s.ring));
  if (!ring) {
    MERROR(7050);
    return false;
  }
  EVENTMSG &slot = ring[s.write_index];
  slot = event;
  if (s.relative_coords && event.message >= 0x0200 && event.message <= 0x0209) {
    if (HWND active = GetActiveWindow()) {
      // The signed casts keep negative coordinates negative. Without an active window the slot
      // keeps its screen coordinates.
      POINT p{static_cast<int16_t>(event.paramL), static_cast<int16_t>(event.paramH)};
      ScreenToClient(active, &p);
      slot.paramL = static_cast<uint16_t>(p.x);
      slot.paramH = static_cast<uint16_t>(p.y);
    }
  }
  const uint32_t when = static_cast<uint32_t>(event.time);
  if (s.recorded_count == 0) {
    slot.time = 0;
    s.time_base = when;
    s.suspended_ms = 0;
    s.last_was_move = false;
  } else {
    // Moving the base forward takes the pause out of the recorded times. With base 1000, a
    // suspension at 5000 and a resume at 8000, the base becomes 4000, and an event at 8500 is
    // stored as 4500.
    if (s.suspended_ms > 0) {
      s.time_base += s.suspended_ms;
      s.suspended_ms = 0;
    }
    slot.time = static_cast<int32_t>(when - s.time_base);
  }
  if (event.message == WM_MOUSEMOVE) {
    // A run of moves with nothing held can be revoked from its first move.
    if (!s.last_was_move && s.held_count == 0) s.cut_index = static_cast<int16_t>(s.write_index);
    s.last_was_move = true;
  } else {
    s.last_was_move = false;
    // The first press of a combination sets the cut, and later presses leave it there. If Ctrl
    // goes into slot 5 and F8 into slot 6, the cut stays at 5 and discarding drops both. Once
    // everything is released, the combination is complete and the cut becomes -1.
    if (s.held_count == 0) s.cut_index = static_cast<int16_t>(s.write_index);
    if (kind == Kind::Pressed) add_held(s, key);
    if (kind == Kind::Released) remove_held(s, key);
    if (s.held_count == 0) s.cut_index = -1;
  }
  uint16_t next = next_slot(s, s.write_index);
  bool ok = true;
  // One slot always stays empty. With 4 slots, write_index 3 and flush_index 0, the oldest event
  // is written out first, giving flush_index 1 and write_index 0.
  if (next == s.flush_index) ok = flush(s, 1);
  if (ok) {
    s.write_index = next;
    ++s.recorded_count;
  }
  GlobalUnlock(s.ring);
  return ok;
}

}  // namespace

extern "C" {

MORIX_API int16_t WRC_BEGIN(void) {
  wh::state().rec_begun = true;
  return 1;
}

MORIX_API int16_t WRC_START(int16_t relative_coords, int16_t record_moves) {
  wh::State &s = wh::state();
  bool ok = false;
  do {
    if (DB_ACCESS(2) != 0) {
      MERROR(7005);
      break;
    }
    release_ring(s);
    s.ring_capacity = wh::kRingSlots;
    // Settles for a smaller ring when memory is short: a failed request for 8 slots is repeated
    // with 4, and a failure at 4 or fewer gives up.
    for (;;) {
      s.ring =
          GlobalAlloc(GMEM_MOVEABLE, static_cast<uint32_t>(s.ring_capacity) * sizeof(EVENTMSG));
      if (s.ring) break;
      if (s.ring_capacity <= 4) break;
      s.ring_capacity = static_cast<uint16_t>(s.ring_capacity / 2);
    }
    if (!s.ring) {
      MERROR(7007);
      break;
    }
    s.record_moves = record_moves != 0;
    s.relative_coords = relative_coords != 0;
    s.recorded_count = 0;
    s.write_index = 0;
    s.flush_index = 0;
    s.cut_index = -1;
    if (!DB_PUT_EVENT_START()) {
      // No body was opened: a ring left behind would make a later stop close a stream it never had.
      release_ring(s);
      break;
    }
    uint8_t mode[2] = {static_cast<uint8_t>((record_moves ? MS_MOVES_RECORDED : 0) |
                                            (relative_coords ? 0 : MS_SCREEN_COORDS)),
                       0};
    // Goes in ahead of all input, so that the player knows how to read coordinates before it meets
    // the first click.
    DB_PUT_EVENT_NEXT(EVT_MOUSE_MODE, 2, mode);
    s.sysmodal_seen = false;
    s.sysmodal_reported = false;
    s.rec_state = wh::REC_STARTING;
    s.record_hook = SetWindowsHook(WH_JOURNALRECORD, JOUR_REC);
    s.wndproc_hook = SetWindowsHook(WH_CALLWNDPROC, WND_HOOK);
    s.record_installed = true;
    s.wndproc_installed = true;
    ok = true;
  } while (false);
  if (!ok) {
    MERR_PUSH(7141);
    return 0;
  }
  return 1;
}

MORIX_API LRESULT JOUR_REC(int16_t code, WPARAM wparam, LPARAM lparam) {
  wh::State &s = wh::state();
  LockSegment(0xFFFF);
  // The first call after a start or resume clears the held keys, then goes on to record its own
  // event.
  if (s.rec_state == wh::REC_STARTING) {
    s.rec_state = wh::REC_RECORDING;
    std::memset(s.held_keys, 0, sizeof s.held_keys);
    s.held_count = 0;
  }
  if (s.rec_state == wh::REC_RECORDING && code == HC_ACTION && lparam != 0) {
    EVENTMSG event;
    std::memcpy(&event, reinterpret_cast<const void *>(lparam), sizeof event);
    if (!accept(s, event)) CN_REQ_ACTION(ACT_REC_SUSPENDED, 0);
  }
  LRESULT r = DefHookProc(code, wparam, lparam, &s.record_hook);
  UnlockSegment(0xFFFF);
  return r;
}

MORIX_API int16_t WRC_SUSPEND(int16_t discard_combination) {
  wh::State &s = wh::state();
  // Until WRC_RESUME, suspended_ms holds the time the pause began, not its length; a repeated call
  // must not overwrite it.
  if (s.rec_state != wh::REC_SUSPENDED) s.suspended_ms = GetCurrentTime();
  if (s.rec_state == wh::REC_RECORDING) {
    // The cut has to come before the flush, which would put the combination into the macro body
    // for good.
    if (discard_combination && s.cut_index != -1)
      s.write_index = static_cast<uint16_t>(s.cut_index);
    if (!flush(s, s.ring_capacity)) return 0;
  }
  s.rec_state = wh::REC_SUSPENDED;
  return 1;
}

MORIX_API int16_t WRC_RESUME(void) {
  wh::State &s = wh::state();
  // Turns the stored start time into the length of the pause, so WRC_SUSPEND must have run first.
  // Unsigned subtraction stays right when the millisecond clock wraps.
  s.suspended_ms = GetCurrentTime() - s.suspended_ms;
  s.rec_state = wh::REC_STARTING;
  return 1;
}

MORIX_API int16_t WRC_STOP(void) {
  wh::State &s = wh::state();
  // A ring left by a stop whose transfer failed still holds events: try again rather than drop
  // them.
  if (!s.record_installed && !s.wndproc_installed && !s.ring) return 1;
  // Recording is switched off and the hooks removed before the flush, so no new event enters the
  // ring while it empties.
  s.rec_state = wh::REC_OFF;
  if (s.wndproc_installed && UnhookWindowsHook(WH_CALLWNDPROC, WND_HOOK))
    s.wndproc_installed = false;
  if (s.record_installed && UnhookWindowsHook(WH_JOURNALRECORD, JOUR_REC))
    s.record_installed = false;
  // A failure leaves the ring and the body open for the next call.
  if (!flush(s, s.ring_capacity)) return 0;
  release_ring(s);
  DB_PUT_EVENT_STOP();
  return 1;
}

MORIX_API void WRC_END(void) {}

MORIX_API LRESULT WND_HOOK(int16_t code, WPARAM wparam, LPARAM lparam) {
  wh::State &s = wh::state();
  if (s.rec_state == wh::REC_RECORDING) {
    if (GetSysModalWindow()) {
      s.sysmodal_seen = true;
    } else if (s.sysmodal_seen && !s.sysmodal_reported) {
      // WRC_START clears sysmodal_reported but WRC_RESUME does not, so a resumed recording is not
      // suspended a second time for this reason.
      s.sysmodal_seen = false;
      s.sysmodal_reported = true;
      MERROR(7145);
      CN_REQ_ACTION(ACT_REC_SUSPENDED, 0);
    }
  }
  return DefHookProc(code, wparam, lparam, &s.wndproc_hook);
}

}  // extern "C"
