// The one instance of MORIXWH's state. The hooks run in the process that installed them, so the
// state is ordinary data of that process; every export and hook callback works on it directly.
#pragma once

#include <morix/records.h>

#include <cstdint>

#include "platform/types.h"

namespace wh {

constexpr int kQueueMax = 6;
constexpr int kHeldMax = 10;
constexpr int kRingSlots = 128;
constexpr int kLevels = 8;
constexpr int kPrevWindows = 5;
constexpr int kNameMax = 131;  // module file names
constexpr int kApplBuffer = 18;
constexpr int kLinuxNameMax = 16;  // application names taken from Linux paths

enum Step : int16_t {
  STEP_ENDED = 0,
  STEP_LEVEL_END = 1,
  STEP_INTERRUPTED = 2,
  STEP_READ = 3,
  STEP_FINISH = 4,
  STEP_LAUNCH = 5,
  STEP_SYNC = 6,
  STEP_START = 7,
  STEP_PAUSED = 8,
};

enum RecState : int16_t { REC_OFF = 0, REC_STARTING = 1, REC_SUSPENDED = 2, REC_RECORDING = 3 };

struct Action {
  int16_t action;
  int16_t value;
};

struct PrevWindow {
  HWND window;
  int16_t had_focus;
};

struct State {
  // Settings and action queue.
  HWND controller_window = 0;
  HINSTANCE controller_instance = 0;
  int16_t engine_state = 2;
  int16_t popup = 0;
  char msdos_name[16] = {};
  char oldap_name[16] = {};
  Action queue[kQueueMax] = {};
  int16_t queue_count = 0;

  // Keyboard hook.
  bool keys_hooked = false;
  HHOOK key_hook = 0;
  bool disabled = false;
  bool ignore_next = false;
  bool swallow_escape = false;  // shared with the player
  char appl[kApplBuffer] = {};

  // Recorder.
  int16_t rec_state = REC_OFF;
  bool relative_coords = false;
  bool record_moves = false;
  HGLOBAL ring = 0;
  uint16_t ring_capacity = kRingSlots;
  uint16_t write_index = 0;
  uint16_t flush_index = 0;
  int16_t cut_index = -1;
  uint16_t held_keys[kHeldMax] = {};
  uint16_t held_count = 0;
  bool last_was_move = false;
  uint16_t recorded_count = 0;
  uint32_t time_base = 0;
  uint32_t suspended_ms = 0;
  bool sysmodal_seen = false;
  bool sysmodal_reported = false;
  HHOOK record_hook = 0;
  HHOOK wndproc_hook = 0;
  bool record_installed = false;
  bool wndproc_installed = false;
  bool rec_begun = false;

  // Player.
  int16_t play_step = STEP_ENDED;  // not paused: nothing to resume before the first start
  int16_t sync_next_step = STEP_READ;
  int16_t paused_step = STEP_READ;
  int16_t event_ready = 0;
  EVENTMSG play_event = {};
  uint8_t cur_event[128] = {};
  KEYSTATE target_state = 0;
  KEYSTATE saved_state = 0;
  double speed_factor = 1.0;
  uint32_t prev_rec_time = 0;
  uint32_t prev_play_time = 0;
  bool timing_reset = false;
  // What rounding the last delay to whole milliseconds left over, owed to the next delay.
  double timing_carry = 0.0;
  bool screen_coords = false;
  bool play_moves = false;
  int16_t top_repeat = 0;
  uint16_t wait_count = 0;
  uint16_t getnext_count = 0;
  uint16_t substitute_count = 0;
  uint16_t played_count = 0;
  bool play_error = false;
  bool escape_latch = false;
  HHOOK play_hook = 0;
  bool play_installed = false;
  bool suppress_repeat = false;  // the level ends at once, without repeating

  // Branch levels.
  int16_t depth = 0;
  int16_t level_return[kLevels] = {};
  int16_t level_loop_if[kLevels] = {};
  int16_t level_count[kLevels] = {};

  // Application tracking.
  PrevWindow prev[kPrevWindows] = {};
  HWND cached_window = 0;
  HINSTANCE cached_instance = 0;
  char cached_name[kNameMax] = {};
};

State &state();
// Back to the state of a freshly loaded library (tests).
void reset_state();
HINSTANCE module();

// Player internals shared with the flow handling.
enum class Outcome { Read, EndLevel, Finish, Error };
Outcome handle_flow(const uint8_t *event_data);
Outcome level_end(bool suppress_repeat);
bool evaluate_condition(unsigned condition, unsigned operand_type, const uint8_t operand[4],
                        const char *text);
// Comparison of clipboard text with an operand: -1, 0, 1, or -2 when not comparable.
int compare_operand(const char *clip, unsigned operand_type, const uint8_t operand[4],
                    const char *text);
// The clipboard's text, at most 179 characters, trailing CR and LF removed; buffer of 180 bytes.
void read_clipboard_text(char *buffer);
double speed_factor_of(int16_t speed);
// The factor of the recorded delays for a scale in millionths, capped as the speeds are.
double delay_factor_of(int32_t delay_scale);

}  // namespace wh
