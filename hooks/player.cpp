// The player: hands the events of a macro to the system through the journal playback hook, with
// scaled delays, and keeps the live state of Shift, Ctrl, Alt and the mouse buttons in line with
// what the macro expects.
#include <morix/morixdb.h>
#include <morix/morixwh.h>

#include <cstdint>
#include <cstring>

#include "hooks/state.h"
#include "platform/clock.h"
#include "platform/input/system_hooks.h"
#include "platform/keystate.h"
#include "platform/memory.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/vk.h"
#include "platform/window/window.h"

namespace wh {

double delay_factor_of(int32_t delay_scale) {
  if (delay_scale <= 0) return 0.0;
  if (delay_scale > 20000000) return 20.0;
  return delay_scale / 1e6;
}

double speed_factor_of(int16_t speed) {
  // A speed of 0 plays as slowly as the player can.
  if (speed == 0) return 20.0;
  double f = 100.0 / speed - 1.0;
  if (f < 0.0) f = 0.0;
  if (f > 20.0) f = 20.0;
  return f;
}

}  // namespace wh

namespace {

using wh::State;

enum class Mode { Immediate, Waiting };
enum class Result { NoEvent, Event, Error };

void install(State &s) {
  s.play_hook = SetWindowsHook(WH_JOURNALPLAYBACK, PL_HOOK);
  s.play_installed = true;
}

void remove_hook(State &s) {
  if (s.play_installed && UnhookWindowsHook(WH_JOURNALPLAYBACK, PL_HOOK)) s.play_installed = false;
}

void pause(State &s) {
  if (s.play_installed) {
    remove_hook(s);
    if (s.play_installed) return;
  }
  s.timing_reset = true;
  if (s.play_step != wh::STEP_PAUSED) {
    s.paused_step = s.play_step;
    s.play_step = wh::STEP_PAUSED;
  }
}

struct Correction {
  KEYSTATE bit;
  uint16_t down, up;
  uint16_t paramL;  // 0: the cursor position
};
// One correction a row, in the order they are made.
// clang-format off
const Correction kCorrections[] = {
    {KEY_ALT, WM_SYSKEYDOWN, WM_SYSKEYUP, 0x3812},
    {KEY_SHIFT, WM_KEYDOWN, WM_KEYUP, 0x2A10},
    {KEY_CTRL, WM_KEYDOWN, WM_KEYUP, 0x1D11},
    {KEY_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
    {KEY_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, 0},
    {KEY_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, 0},
};
// clang-format on

// One event that corrects the first difference between the live and the target state; false when
// the six state keys already agree.
bool build_correction(State &s, KEYSTATE live, KEYSTATE target) {
  for (const Correction &c : kCorrections) {
    if ((live & c.bit) == (target & c.bit)) continue;
    EVENTMSG &e = s.play_event;
    e.message = (target & c.bit) ? c.down : c.up;
    if (c.paramL) {
      e.paramL = c.paramL;
      e.paramH = 1;
    } else {
      POINT p{0, 0};
      GetCursorPos(&p);
      e.paramL = static_cast<uint16_t>(p.x);
      e.paramH = static_cast<uint16_t>(p.y);
    }
    e.time = -1;
    return true;
  }
  return false;
}

void time_event(State &s, uint32_t now) {
  EVENTMSG &e = s.play_event;
  if (s.event_ready == 1 && !s.screen_coords && e.message >= 0x0200 && e.message <= 0x0209) {
    if (HWND active = GetActiveWindow()) {
      POINT p{static_cast<int16_t>(e.paramL), static_cast<int16_t>(e.paramH)};
      ClientToScreen(active, &p);
      e.paramL = static_cast<uint16_t>(p.x);
      e.paramH = static_cast<uint16_t>(p.y);
    }
  }
  uint32_t due;
  const uint32_t recorded = static_cast<uint32_t>(e.time);
  if (s.event_ready == 2) {
    due = now;
    s.timing_carry = 0.0;
  } else if (s.timing_reset) {
    due = now;
    s.timing_reset = false;
    s.timing_carry = 0.0;
    s.prev_rec_time = recorded;
  } else {
    int32_t delta = static_cast<int32_t>(recorded - s.prev_rec_time);
    if (delta < 0) delta = 0;
    // Each delay is rounded to whole milliseconds, and what the rounding gained or lost is carried
    // into the next delay, so that a run of short delays does not drift from the scaled time.
    const double exact = delta * s.speed_factor + s.timing_carry;
    // A stored time far ahead must not overflow the conversion: the wait is capped instead.
    int32_t scaled = INT32_MAX;
    s.timing_carry = 0.0;
    if (exact + 0.5 < 2147483647.0) {
      scaled = static_cast<int32_t>(exact + 0.5);  // halves up; exact is never much below -0.5
      s.timing_carry = exact - scaled;
    }
    due = s.prev_play_time + static_cast<uint32_t>(scaled);
    if (static_cast<int32_t>(due - now) < 0) {
      // Late: it plays now and the next delay counts from now, owing nothing.
      due = now;
      s.timing_carry = 0.0;
    }
    s.prev_rec_time = recorded;
  }
  e.time = static_cast<int32_t>(due);
  s.prev_play_time = due;
  s.event_ready = 3;
}

KEYSTATE live_state() {
  KEYSTATE k;
  KEYSTATE_SYNC(&k);
  return k;
}

// Reads one event at STEP_READ. Returns true to go on looping; false with *result set to stop.
bool step_read(State &s, Result *result) {
  if (s.escape_latch) {
    s.saved_state = live_state();
    s.target_state = 0;
    s.sync_next_step = wh::STEP_INTERRUPTED;
    s.play_step = wh::STEP_SYNC;
    return true;
  }
  int16_t count = 0;
  int16_t type = DB_GET_EVENT_TYPE(&count);
  if (type < 0) {
    *result = Result::Error;
    return false;
  }
  std::memset(s.cur_event, 0, sizeof s.cur_event);
  if (type == EVT_END || type == 0) {
    s.play_step = wh::STEP_LEVEL_END;
    s.suppress_repeat = false;
    if (DB_GET_EVENT_NEXT(s.cur_event) < 0) {
      *result = Result::Error;
      return false;
    }
    return true;
  }
  if (count > static_cast<int16_t>(sizeof s.cur_event) || DB_GET_EVENT_NEXT(s.cur_event) < 0) {
    *result = Result::Error;
    return false;
  }
  switch (type) {
    case EVT_JOURNAL:
      std::memcpy(&s.play_event, s.cur_event, sizeof s.play_event);
      if (!s.play_moves && s.play_event.message == WM_MOUSEMOVE) return true;
      s.event_ready = 1;
      *result = Result::Event;
      return false;
    case EVT_KEYSTATE: {
      uint16_t word;
      std::memcpy(&word, s.cur_event, sizeof word);
      // Only the six state keys are ever compared.
      s.target_state = static_cast<KEYSTATE>(word & 0x3F);
      s.sync_next_step = wh::STEP_READ;
      s.play_step = wh::STEP_SYNC;
      return true;
    }
    case EVT_LAUNCH:
      s.play_step = wh::STEP_LAUNCH;
      return true;
    case EVT_MOUSE_MODE:
      s.screen_coords = (s.cur_event[0] & MS_SCREEN_COORDS) != 0;
      return true;
    case EVT_FLOW:
      switch (wh::handle_flow(s.cur_event)) {
        case wh::Outcome::Read:
          return true;
        case wh::Outcome::Finish:
          s.play_step = wh::STEP_FINISH;
          return true;
        case wh::Outcome::EndLevel:
          s.play_step = wh::STEP_LEVEL_END;
          s.suppress_repeat = true;
          return true;
        case wh::Outcome::Error:
          *result = Result::Error;
          return false;
      }
      return true;
    default:
      return true;  // EVT_SP, or a name or string event without its flow event
  }
}

// A pausing step acts at once in immediate mode; when waiting it acts only after 500 calls.
bool pause_due(State &s, Mode mode) {
  if (mode == Mode::Immediate || s.wait_count > 500) return true;
  ++s.wait_count;
  return false;
}

// Steps one run may take without yielding an event.
constexpr int kStepLimit = 1 << 20;

Result run_engine(State &s, Mode mode) {
  Result result = Result::NoEvent;
  for (int guard = 0; guard < kStepLimit; ++guard) {
    Result r = Result::NoEvent;
    bool go_on = true;
    switch (s.play_step) {
      case wh::STEP_START:
        s.depth = 0;
        s.level_return[0] = 0;
        s.level_loop_if[0] = 0;
        s.level_count[0] = s.top_repeat > 1 ? s.top_repeat : 0;
        s.target_state = 0;
        s.sync_next_step = wh::STEP_READ;
        s.play_step = wh::STEP_SYNC;
        break;
      case wh::STEP_SYNC: {
        KEYSTATE live = live_state();
        if (KEYSTATE_CMP(live, s.target_state) != 0 && build_correction(s, live, s.target_state)) {
          s.event_ready = 2;
          return Result::Event;
        }
        s.play_step = s.sync_next_step;
        break;
      }
      case wh::STEP_READ:
        go_on = step_read(s, &r);
        if (!go_on && r == Result::Event) return Result::Event;
        break;
      case wh::STEP_LEVEL_END: {
        bool suppress = s.suppress_repeat;
        s.suppress_repeat = false;
        switch (wh::level_end(suppress)) {
          case wh::Outcome::Finish:
            s.play_step = wh::STEP_FINISH;
            break;
          case wh::Outcome::Error:
            go_on = false;
            r = Result::Error;
            break;
          default:
            s.play_step = wh::STEP_READ;
            break;
        }
        break;
      }
      case wh::STEP_FINISH:
        s.target_state = 0;
        s.sync_next_step = wh::STEP_ENDED;
        s.play_step = wh::STEP_SYNC;
        break;
      case wh::STEP_ENDED:
        if (pause_due(s, mode)) {
          pause(s);
          CN_REQ_ACTION(ACT_PLAY_ENDED, 0);
          s.wait_count = 0;
        }
        return result;
      case wh::STEP_INTERRUPTED:
        if (pause_due(s, mode)) {
          s.target_state = s.saved_state;
          s.play_step = wh::STEP_PAUSED;
          s.paused_step = wh::STEP_SYNC;
          s.sync_next_step = wh::STEP_READ;
          pause(s);
          CN_REQ_ACTION(ACT_PLAY_INTERRUPTED, 0);
          s.swallow_escape = true;
          s.wait_count = 0;
        }
        return result;
      case wh::STEP_LAUNCH:
        if (pause_due(s, mode)) {
          s.play_step = wh::STEP_PAUSED;
          s.paused_step = wh::STEP_READ;
          pause(s);
          CN_REQ_ACTION(ACT_LAUNCH, 0);
          CN_REQ_ACTION(ACT_AFTER_LAUNCH, 0);
          s.wait_count = 0;
        }
        return result;
      case wh::STEP_PAUSED:
      default:
        return result;
    }
    if (!go_on && r == Result::Error) {
      s.play_error = true;
      result = Result::Error;
      s.play_step = wh::STEP_ENDED;
    }
  }
  // A body that never yields an event (a loop of nothing but flow events) would hold the system in
  // this hook for ever: end it as bad data.
  MERROR(7075);
  s.play_error = true;
  s.play_step = wh::STEP_ENDED;
  pause(s);
  CN_REQ_ACTION(ACT_PLAY_ENDED, 0);
  return Result::Error;
}

void discard_escape_press() {
  GetAsyncKeyState(VK_ESCAPE);
}

// WPL_START and WPL_START_SCALED, with the factor of the recorded delays.
int16_t start_playback(int16_t mdex, double speed_factor, int16_t repeat, int16_t play_moves) {
  wh::State &s = wh::state();
  HGLOBAL block = GlobalAlloc(GHND, sizeof(MACRO_REC));
  bool ok = false;
  do {
    auto *record = block ? static_cast<MACRO_REC *>(GlobalLock(block)) : nullptr;
    if (!record) {
      MERROR(7013);
      break;
    }
    bool got = DB_GET_MACRO(mdex, record) != 0;
    bool universal = got && (record->flags & MACRO_UNIVERSAL) != 0;
    char appl[sizeof record->appl + 1] = {};
    if (got) std::memcpy(appl, record->appl, sizeof record->appl);
    GlobalUnlock(block);
    if (!got) break;
    if (!universal) {
      AP_GET_CURRENT(s.appl);
      if (lstrcmp(s.appl, appl) != 0) {
        MERROR(7071);
        break;
      }
    }
    s.speed_factor = speed_factor;
    s.played_count = 0;
    s.timing_reset = true;
    s.timing_carry = 0.0;
    if (!DB_GET_EVENT_START(mdex, 1)) break;
    s.escape_latch = false;
    discard_escape_press();
    s.wait_count = 0;
    s.screen_coords = false;
    s.play_step = wh::STEP_START;
    s.event_ready = 0;
    s.play_error = false;
    s.top_repeat = repeat;
    s.play_moves = play_moves != 0;
    if (run_engine(s, Mode::Immediate) == Result::Error) break;
    if (s.play_step != wh::STEP_PAUSED && !s.play_installed) install(s);
    ok = true;
  } while (false);
  if (block) GlobalFree(block);
  if (!ok) {
    remove_hook(s);
    CN_REQ_ACTION(ACT_PLAY_ENDED, 0);
    return 0;
  }
  return 1;
}

}  // namespace

extern "C" {

MORIX_API int16_t WPL_BEGIN(void) {
  wh::State &s = wh::state();
  s.wait_count = 0;
  s.play_error = false;
  return 1;
}

MORIX_API int16_t WPL_START(int16_t mdex, int16_t speed, int16_t repeat, int16_t play_moves) {
  return start_playback(mdex, wh::speed_factor_of(speed), repeat, play_moves);
}

MORIX_API int16_t WPL_START_SCALED(int16_t mdex, int32_t delay_scale, int16_t repeat,
                                   int16_t play_moves) {
  return start_playback(mdex, wh::delay_factor_of(delay_scale), repeat, play_moves);
}

MORIX_API int16_t WPL_RESUME(int16_t resume) {
  wh::State &s = wh::state();
  if (s.play_step != wh::STEP_PAUSED) return 0;
  s.timing_reset = true;
  s.wait_count = 0;
  if (resume) {
    s.play_step = s.paused_step;
    // The Escape that interrupted is dealt with; only a new press interrupts again.
    s.escape_latch = false;
    discard_escape_press();
  } else {
    s.play_step = wh::STEP_FINISH;
  }
  if (s.event_ready == 0 && run_engine(s, Mode::Immediate) == Result::Error) return 0;
  if (!s.play_installed && s.play_step != wh::STEP_PAUSED) install(s);
  return 1;
}

MORIX_API int16_t WPL_STOP(void) {
  wh::State &s = wh::state();
  remove_hook(s);
  DB_GET_EVENT_STOP();
  return s.play_error ? 0 : 1;
}

MORIX_API void WPL_END(void) {
  remove_hook(wh::state());
}

MORIX_API int16_t WPL_CUR_EVENT(void *buffer) {
  if (buffer) std::memcpy(buffer, wh::state().cur_event, sizeof wh::state().cur_event);
  return 1;
}

MORIX_API LRESULT PL_HOOK(int16_t code, WPARAM wparam, LPARAM lparam) {
  wh::State &s = wh::state();
  const uint32_t now = GetCurrentTime();
  if (!s.escape_latch && (GetAsyncKeyState(VK_ESCAPE) & static_cast<int16_t>(0x8001)) != 0)
    s.escape_latch = true;
  if (s.played_count == 0) {
    s.getnext_count = 0;
    s.substitute_count = 0;
    s.timing_reset = true;
  }
  if (code == HC_GETNEXT) {
    ++s.getnext_count;
    if (s.event_ready == 0) {
      if (run_engine(s, Mode::Waiting) != Result::Event) return 0;
      s.getnext_count = 0;
    }
    if (s.event_ready != 3) {
      time_event(s, now);
      ++s.played_count;
    }
    auto *out = reinterpret_cast<EVENTMSG *>(lparam);
    if (out) *out = s.play_event;
    int32_t delay = static_cast<int32_t>(static_cast<uint32_t>(s.play_event.time) - now);
    if (s.getnext_count > 10) {
      // Asked again and again without moving on: give a harmless key instead.
      if (out) *out = EVENTMSG{WM_KEYDOWN, 0, 1, s.play_event.time};
      s.getnext_count = 0;
      if (s.substitute_count > 10) s.event_ready = 0;
      ++s.substitute_count;
    }
    return delay < 0 ? 0 : delay;
  }
  if (code == HC_SKIP) {
    s.event_ready = 0;
    run_engine(s, Mode::Immediate);
    s.getnext_count = 0;
    s.substitute_count = 0;
    return 0;
  }
  s.getnext_count = 0;
  return DefHookProc(code, wparam, lparam, &s.play_hook);
}

}  // extern "C"
