/*
 * Shows the session's recording options in a dialog and takes them back on OK. init() fills the
 * controls from the live options, command() handles the clicks, and apply() reads the controls
 * into the same options, saves them to the profile, prints a summary and closes the box. Nothing
 * changes in the session before OK is accepted.
 */
#include "controller/boxes/recording_options_box.h"

#include "controller/boxes/controls.h"
#include "controller/boxes/desk.h"
#include "controller/boxes/saved_options.h"
#include "controller/key_names.h"
#include "controller/macro_choice.h"
#include "controller/messages.h"

namespace morix::controller {

namespace {

constexpr int16_t kMoves = 100, kClient = 101, kScreen = 102, kUniversal = 103, kAppl = 104,
                  kKey = 105, kStatus = 106;

// The two click positions are plain BS_CHECKBOX buttons, which do not change by themselves when
// clicked: command() has to set them. The moves and universal boxes are BS_AUTOCHECKBOX and toggle
// on their own.
const plat::DialogItemTemplate kItems[] = {
    {"button", "Record mouse &moves", kMoves, 8, 8, 120, 8, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"static", "Clicks:", -1, 8, 24, 40, 8, SS_LEFT},
    {"button", "relative to the active &window", kClient, 56, 24, 132, 8,
     BS_CHECKBOX | WS_TABSTOP | WS_GROUP},
    {"button", "on the &screen", kScreen, 192, 24, 72, 8, BS_CHECKBOX},
    {"button", "&Universal: plays in every application", kUniversal, 8, 40, 170, 8,
     BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP},
    {"static", "&Application:", -1, 8, 56, 56, 8, SS_LEFT},
    {"edit", "", kAppl, 68, 56, 68, 8, WS_TABSTOP},
    {"static", "(empty: the one the recording starts in)", -1, 140, 56, 128, 8,
     SS_LEFT | SS_NOPREFIX},
    {"static", "Next &key:", -1, 8, 72, 56, 8, SS_LEFT},
    {"morixkey", "", kKey, 68, 72, 160, 8, WS_TABSTOP},
    {"static", "", kStatus, 8, 88, 256, 8, SS_LEFT | SS_NOPREFIX},
    {"button", "OK", IDOK, 80, 104, 40, 8, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", "Cancel", IDCANCEL, 144, 104, 40, 8, BS_PUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                     16,
                                     24,
                                     272,
                                     120,
                                     "Morix - Recording options",
                                     kItems};

}  // namespace

bool RecordingOptionsBox::open() {
  return make(kTemplate, owner_window_);
}

void RecordingOptionsBox::init() {
  const LiveOptions &o = desk_.session().options();
  SendDlgItemMessage(window(), kAppl, EM_LIMITTEXT, APPL_NAME_MAX, 0);
  check(kMoves, o.record_moves);
  check(kClient, o.client_coords);
  // One flag drives both boxes, so exactly one of them is checked from the start.
  check(kScreen, !o.client_coords);
  check(kUniversal, o.universal);
  set_text(kAppl, o.appl);
  key_field_set(GetDlgItem(window(), kKey), o.key);
  focus(kMoves);
}

bool RecordingOptionsBox::command(int16_t id, uint16_t code) {
  switch (id) {
    case kClient:
    case kScreen:
      if (code == BN_CLICKED) {
        // Both boxes are set from the id that was clicked, so they act as a pair: clicking kScreen
        // clears kClient and checks kScreen, and clicking the one already checked leaves it
        // checked.
        check(kClient, id == kClient);
        check(kScreen, id == kScreen);
      }
      return true;
    case IDOK:
      apply();
      return true;
    default:
      return false;
  }
}

void RecordingOptionsBox::apply() {
  LiveOptions &o = desk_.session().options();
  const KEY key = key_field_get(GetDlgItem(window(), kKey));
  // The key is tested before the first option is written, so a refused OK leaves the options as
  // they were and the box open, with the focus on the key field.
  if (key.vk == 0) {
    set_text(kStatus, "Press the key the next recording suggests.");
    focus(kKey);
    return;
  }
  // o refers to the session's own options, so these assignments count at once, even when saving to
  // the profile fails below. Only the client box is read, since the screen box is its opposite.
  o.record_moves = checked(kMoves);
  o.client_coords = checked(kClient);
  o.universal = checked(kUniversal);
  o.appl = stored_appl(text(kAppl));
  o.key = key;
  if (!save_recording_options(o))
    say("the recording options apply, but the profile cannot keep them\n");
  // One line of summary, such as "recording options: no moves, clicks screen, universal, key ...".
  // Universal takes precedence over an application name, which is still stored in o.appl.
  std::fprintf(progress(), "recording options: %s, clicks %s, %s, key %s\n",
               o.record_moves ? "moves" : "no moves", o.client_coords ? "client" : "screen",
               o.universal      ? "universal"
               : o.appl.empty() ? "the application it starts in"
                                : o.appl.c_str(),
               key_text(o.key).c_str());
  std::fflush(progress());
  close();
}

}  // namespace morix::controller
