/*
 * Turns a finished recording into a macro through a dialog. open() closes the recording and copies
 * its events into memory before the window is made, init() fills the fields with suggestions, and
 * command() sends changes of key, application or scope to say_key() and the Define button to
 * define(). A refused definition leaves the box open for another try. The failure paths and the
 * end of the session meet in keep(), which writes the events held in memory to a recovery file.
 */
#include "controller/boxes/end_of_recording_box.h"

#include <morix/morixdb.h>

#include <algorithm>
#include <cstdio>

#include "controller/boxes/controls.h"
#include "controller/boxes/desk.h"
#include "controller/boxes/macro_naming.h"
#include "controller/boxes/recovery_file.h"
#include "controller/key_names.h"
#include "controller/macro_choice.h"
#include "controller/messages.h"
#include "controller/printable.h"

namespace morix::controller {

namespace {

// The ids by which command() and the field helpers reach the items. Labels that no code addresses
// carry -1 in the table below.
constexpr int16_t kIntro = 100, kName = 101, kKey = 102, kAppl = 103, kUniversal = 104,
                  kStatus = 105, kDiscard = 106;

const plat::DialogItemTemplate kItems[] = {
    {"static", "", kIntro, 8, 8, 288, 8, SS_LEFT | SS_NOPREFIX},
    {"static", "&Name:", -1, 8, 24, 48, 8, SS_LEFT},
    {"edit", "", kName, 64, 24, 232, 8, WS_TABSTOP},
    {"static", "&Key:", -1, 8, 40, 48, 8, SS_LEFT},
    {"morixkey", "", kKey, 64, 40, 232, 8, WS_TABSTOP},
    {"static", "&Application:", -1, 8, 56, 56, 8, SS_LEFT},
    {"edit", "", kAppl, 64, 56, 68, 8, WS_TABSTOP},
    {"button", "&Universal", kUniversal, 144, 56, 100, 8, BS_AUTOCHECKBOX | WS_TABSTOP},
    // Room for what went wrong and where the recording is kept, a path included.
    {"static", "", kStatus, 8, 72, 288, 32, SS_LEFT | SS_NOPREFIX},
    {"button", "&Define", IDOK, 88, 112, 48, 8, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", "D&iscard", kDiscard, 168, 112, 48, 8, BS_PUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                     8,
                                     16,
                                     304,
                                     128,
                                     "Morix - New macro",
                                     kItems};

// Takes spaces off both ends and leaves those inside: "  My macro " becomes "My macro". Text of
// spaces alone becomes empty, which define() then refuses as a missing name or application.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? "" : text.substr(start);
}

}  // namespace

// A false result covers two cases: the recording could not be closed, or no window could be made.
// In the second the recording has already been passed to keep() and dropped from the session, so
// nothing is left pending.
bool EndOfRecordingBox::open() {
  LiveSession &s = desk_.session();
  if (!s.close_recording()) return false;
  // Read now: a definition that fails may move the file's logical end, which tells where it lies.
  if (!read_waiting_recording(&events_, &unread_)) events_.clear();
  if (make(kTemplate)) return true;
  // No box to name it in: it is kept as what it would have been called.
  say("the box of the recording's end cannot be opened\n");
  // There are no fields to read without a window, so the record is built from the same sources
  // init() would use: the key of the options, the next free name and the recorded application.
  MACRO_REC rec{};
  rec.key = s.options().key;
  std::snprintf(rec.name, sizeof rec.name, "%s", free_macro_name().c_str());
  std::snprintf(rec.appl, sizeof rec.appl, "%s",
                s.recorded_appl().empty() ? "None" : s.recorded_appl().c_str());
  keep(rec);
  s.drop_recording();
  return false;
}

void EndOfRecordingBox::init() {
  LiveSession &s = desk_.session();
  const LiveOptions &o = s.options();
  // The application set in the options wins over the one noted while recording; "None" stands in
  // when neither is known, so the field does not start empty.
  const std::string appl = !o.appl.empty()             ? o.appl
                           : s.recorded_appl().empty() ? "None"
                                                       : s.recorded_appl();
  SendDlgItemMessage(window(), kName, EM_LIMITTEXT, MACRO_NAME_MAX, 0);
  SendDlgItemMessage(window(), kAppl, EM_LIMITTEXT, APPL_NAME_MAX, 0);
  set_text(kName, free_macro_name());
  set_text(kAppl, appl);
  check(kUniversal, o.universal);
  // Whether a key is free depends on the scope, so the suggestion is worked out for the
  // application and universal setting just shown. With F9 in the options and F9 already used
  // there, the field starts with F10 if that is free.
  key_field_set(GetDlgItem(window(), kKey), free_key(o.key, MacroScope{appl, o.universal}));
  const size_t count = events_.size();
  set_text(kIntro, unread_.empty()
                       ? "The recording has " + std::to_string(count) +
                             (count == 1 ? " event" : " events") + ". Name it and press its key."
                       : "The recording has ended. Name it and press its key.");
  say_key();
  focus(kKey);
}

// Only informs: it changes the status line and blocks nothing. It runs again when the application
// or the universal box changes too, because the same key can be taken in one scope and free in
// another. define() makes its own check before anything is stored.
void EndOfRecordingBox::say_key() {
  const KEY key = key_field_get(GetDlgItem(window(), kKey));
  const MacroScope scope{stored_appl(text(kAppl)), checked(kUniversal)};
  if (key.vk == 0) {
    set_text(kStatus, "Press the key the macro is to have.");
  } else if (std::optional<std::string> who = key_taken(key, scope)) {
    set_text(kStatus, key_text(key) + " is taken by " + *who + ": press another key.");
  } else {
    set_text(kStatus, key_text(key) +
                          " is free. Define makes the macro; Discard throws the "
                          "recording away.");
  }
}

bool EndOfRecordingBox::command(int16_t id, uint16_t code) {
  switch (id) {
    case kKey:
      if (code == KEYN_CHANGE) say_key();
      return true;
    case kUniversal:
      say_key();
      return true;
    case kAppl:
      if (code == EN_CHANGE) say_key();
      return true;
    case IDOK:
      define();
      return true;
    case kDiscard:
      desk_.session().drop_recording();
      close();
      return true;
    default:
      return false;
  }
}

void EndOfRecordingBox::cancel() {
  // Escape and the close box throw nothing away: only Discard does.
  set_text(kStatus,
           "Define makes the macro; Discard throws the recording away. Nothing is lost "
           "until you choose.");
}

// Checks the fields in turn and stops at the first that fails, with the reason in the status line
// and the focus on the field to correct. The session is not asked to define anything until all the
// checks have passed, so a mistake in a field leaves the recording as it was.
void EndOfRecordingBox::define() {
  const std::string name = trimmed(text(kName));
  const KEY key = key_field_get(GetDlgItem(window(), kKey));
  const bool universal = checked(kUniversal);
  const std::string appl = stored_appl(trimmed(text(kAppl)));
  const MacroScope scope{appl, universal};
  if (name.empty()) {
    set_text(kStatus, "Give the macro a name.");
    focus_text(kName);
    return;
  }
  // An empty application is accepted only for a universal macro, whose application is stored empty
  // anyway.
  if (!universal && appl.empty()) {
    set_text(kStatus, "Name the application it plays in, or make it universal.");
    focus_text(kAppl);
    return;
  }
  if (key.vk == 0) {
    set_text(kStatus, "Press the key the macro is to have.");
    focus(kKey);
    return;
  }
  if (std::optional<std::string> who = key_taken(key, scope)) {
    set_text(kStatus, key_text(key) + " is taken by " + *who + ": press another key.");
    focus(kKey);
    return;
  }
  // Names are compared within the scope, so two applications may each have a macro of the same
  // name.
  if (std::optional<std::string> who = name_taken(name, scope)) {
    set_text(kStatus, "\"" + printable(name) + "\" is taken by " + *who + ": give another name.");
    focus_text(kName);
    return;
  }
  MACRO_REC rec{};
  rec.key = key;
  // A universal macro belongs to no application.
  std::snprintf(rec.appl, sizeof rec.appl, "%s", universal ? "" : appl.c_str());
  std::snprintf(rec.name, sizeof rec.name, "%s", name.c_str());
  if (universal) rec.flags |= MACRO_UNIVERSAL;
  std::string why;
  const int16_t m = desk_.session().define_recording(rec, &why);
  if (m != MDEX_NONE) {
    std::fprintf(progress(), "defined \"%s\" (entry %d) under %s\n", printable(name).c_str(), m,
                 key_text(key).c_str());
    std::fflush(progress());
    close();
    return;
  }
  // The box stays open after a failure. keep() runs on each failed attempt, but writes no second
  // file once one has been written.
  set_text(kStatus, "Cannot define it: " + why + ". " + keep(rec));
}

// Once kept_in_ is set the file is not written again, so it holds the name, key and application of
// the first attempt that could be saved, not of later ones. A write that fails leaves kept_in_
// empty, and the next call tries again. The returned sentence is meant for the status line.
std::string EndOfRecordingBox::keep(const MACRO_REC &rec) {
  if (kept_in_.empty()) {
    // Without readable events there is nothing to put in a file, so the reason noted by open() is
    // given instead.
    if (!unread_.empty()) return "It could not be kept elsewhere: " + unread_ + ".";
    Macro macro;
    macro.name = rec.name;
    macro.appl = rec.appl;
    macro.key = rec.key;
    macro.universal = (rec.flags & MACRO_UNIVERSAL) != 0;
    macro.events = events_;
    std::string error;
    kept_in_ = keep_recording(macro, &error);
    if (kept_in_.empty()) {
      say("the recording could not be kept in a recovery file: %s\n", error.c_str());
      return "It could not be kept elsewhere: " + error + ".";
    }
    say("the recording is kept in %s (morix import %s %s defines it)\n",
        printable(kept_in_).c_str(), printable(desk_.session().file()).c_str(),
        printable(kept_in_).c_str());
  }
  return "The recording is kept in " + printable(kept_in_) + "; Define tries again.";
}

// Does nothing once the recording has been defined or discarded. Otherwise the fields are taken as
// they stand, without the checks of define(): the name may be empty or the key already taken,
// since this only describes the recording in the recovery file.
void EndOfRecordingBox::abandon() {
  if (!desk_.session().definition_pending()) return;
  say("the session ends before the recording was defined\n");
  MACRO_REC rec{};
  rec.key = key_field_get(GetDlgItem(window(), kKey));
  const bool universal = checked(kUniversal);
  std::snprintf(rec.appl, sizeof rec.appl, "%s",
                universal ? "" : stored_appl(trimmed(text(kAppl))).c_str());
  std::snprintf(rec.name, sizeof rec.name, "%s", trimmed(text(kName)).c_str());
  if (universal) rec.flags |= MACRO_UNIVERSAL;
  keep(rec);
}

}  // namespace morix::controller
