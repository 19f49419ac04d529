/*
 * Shows the session's state in a small dialog and turns its buttons into calls on the session or
 * the desk. refresh() derives the labels and the enabled buttons from the session, at opening and
 * whenever the desk calls it. command() looks at the same state, so one button serves as Record
 * and Stop and another as Suspend and Resume. Close carries IDCANCEL, which Box::proc handles
 * before command() is asked.
 */
#include "controller/boxes/control_box.h"

#include <morix/morixwh.h>

#include "controller/boxes/desk.h"
#include "controller/boxes/state_line.h"

namespace morix::controller {

namespace {

constexpr int16_t kState = 100, kRecord = 101, kSuspend = 102, kDiscard = 103, kPlay = 104;

// The four buttons of the upper row are 48 wide at steps of 52 (8, 60, 112, 164), so the last ends
// at 212 of the box's 224.
const plat::DialogItemTemplate kItems[] = {
    {"static", "", kState, 8, 8, 208, 16, SS_LEFT | SS_NOPREFIX},
    {"button", "&Record", kRecord, 8, 32, 48, 8, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", "&Suspend", kSuspend, 60, 32, 48, 8, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", "&Discard", kDiscard, 112, 32, 48, 8, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", "&Play", kPlay, 164, 32, 48, 8, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", "&Close", IDCANCEL, 164, 48, 48, 8, BS_PUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                     24,
                                     24,
                                     224,
                                     64,
                                     "Morix - Macro control",
                                     kItems};

}  // namespace

bool ControlBox::open() {
  return make(kTemplate, owner_window_);
}

void ControlBox::refresh() {
  // The desk's adopt() lists a box before opening it, so a refresh can come while there is no
  // window.
  if (!window()) return;
  LiveSession &s = desk_.session();
  set_text(kState, state_line(s, desk_.recording_name()));
  set_text(kRecord, s.recording() ? "&Stop" : "&Record");
  set_text(kSuspend, s.suspended() ? "Res&ume" : "&Suspend");
  enable(kRecord, !s.playing() && !s.definition_pending());
  enable(kSuspend, s.recording());
  enable(kDiscard, s.recording());
  enable(kPlay, !s.recording() && !s.playing() && !s.definition_pending());
}

bool ControlBox::command(int16_t id, uint16_t) {
  LiveSession &s = desk_.session();
  switch (id) {
    // After close() the desk may sweep this object away while record() or open_macro_list() runs,
    // so no member may be used once they return.
    case kRecord:
      // The box goes first, so that what follows reaches the window the person works in.
      close();
      // Ended as the hotkey ends it: the session decides how the recording is defined.
      if (s.recording())
        CN_REQ_ACTION(ACT_OPEN, OPEN_DEFINE_RECORDING);
      else
        desk_.record();
      return true;
    case kSuspend:
      if (s.suspended()) {
        close();
        s.resume_recording();
      } else {
        s.suspend_recording();
      }
      return true;
    case kDiscard:
      close();
      s.discard_recording();
      return true;
    case kPlay:
      close();
      desk_.open_macro_list();
      return true;
    default:
      return false;
  }
}

}  // namespace morix::controller
