// The live session's recording ended in steps, for the box that names it, and the changes its
// windows make to the session: suspending and resuming, another macro file.
#include <morix/morixdb.h>
#include <morix/morixwh.h>

#include <algorithm>

#include "controller/boxes/boxes.h"
#include "controller/live_session.h"
#include "controller/messages.h"
#include "controller/printable.h"
#include "platform/input/system_hooks.h"
#include "platform/messages.h"

namespace morix::controller {

void LiveSession::count_recorded(const EVENTMSG &m) {
  if (m.message == WM_MOUSEMOVE) {
    if (options_.record_moves) ++recorded_events_;
    return;
  }
  const bool key = m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP;
  const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN ||
                    m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN ||
                    m.message == WM_MBUTTONDOWN;
  const uint16_t what = key ? static_cast<uint16_t>(m.paramL & 0xFF) : m.message;
  // A button's release is its press's message plus one.
  const uint16_t pressed = key || down ? what : static_cast<uint16_t>(what - 1);
  auto held = std::find(recorded_held_.begin(), recorded_held_.end(), pressed);
  if (down) {
    if (held == recorded_held_.end()) recorded_held_.push_back(pressed);
  } else {
    if (held == recorded_held_.end()) return;
    recorded_held_.erase(held);
  }
  ++recorded_events_;
}

bool LiveSession::close_recording() {
  if (!recording_) return false;
  if (!WRC_STOP()) {
    report_errors("cannot finish the recording");
    return false;
  }
  UnhookWindowsHook(WH_JOURNALRECORD, first_event_hook);
  recording_ = false;
  definition_pending_ = true;
  set_state(STATE_IDLE);
  if (after_recording) after_recording();
  return true;
}

int16_t LiveSession::define_recording(const MACRO_REC &rec, std::string *why) {
  if (!definition_pending_) {
    *why = "no recording waits to be defined";
    return MDEX_NONE;
  }
  const int16_t m = DB_DEFINE_MACRO(&rec);
  if (m == MDEX_NONE) {
    // The report is taken once: for the box and for standard error.
    char text[2048] = "";
    const bool report = MERR_TEXT(text, sizeof text) > 0;
    const std::string reason = file_reason(options_.file, Use::Write);
    *why = !reason.empty() ? reason : report ? report_cause(text) : "the data base refused it";
    say("cannot define \"%s\" in %s: %s\n%s", printable(rec.name).c_str(),
        printable(options_.file).c_str(), why->c_str(), report ? text : "");
    return MDEX_NONE;
  }
  definition_pending_ = false;
  last_defined_ = m;
  if (on_bindings_changed) on_bindings_changed();
  if (boxes_) boxes_->state_changed();
  return m;
}

void LiveSession::drop_recording() {
  if (!definition_pending_) return;
  // A recording that is never defined is simply left: the next one is written over it.
  definition_pending_ = false;
  std::fprintf(report_, "recording discarded\n");
  std::fflush(report_);
  if (boxes_) boxes_->state_changed();
}

void LiveSession::suspend_recording() {
  if (!recording_ || suspended_) return;
  WRC_SUSPEND(0);
  set_state(STATE_REC_SUSPENDED);
  std::fprintf(report_, "recording suspended\n");
  std::fflush(report_);
}

void LiveSession::resume_recording() {
  if (!recording_ || !suspended_) return;
  WRC_RESUME();
  set_state(STATE_REC_ACTIVE);
  std::fprintf(report_, "recording resumed\n");
  std::fflush(report_);
}

bool LiveSession::switch_file(const std::string &path, Open how) {
  if (recording_ || playing_ || definition_pending_) {
    say("the macro file is not changed while a recording or playback goes on\n");
    return false;
  }
  const std::string old = options_.file;
  UNHOOK_KEYS();
  end_file();
  if (!begin_file(path, how)) {
    // The session goes on with the file it had.
    if (!begin_file(old, Open::Existing)) failed_ = true;
    HOOK_KEYS();
    return false;
  }
  options_.file = path;
  HOOK_KEYS();
  std::fprintf(report_, "macro file %s\n", printable(path).c_str());
  std::fflush(report_);
  if (on_bindings_changed) on_bindings_changed();
  if (boxes_) boxes_->state_changed();
  return true;
}

}  // namespace morix::controller
