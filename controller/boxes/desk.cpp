#include "controller/boxes/desk.h"

#include <morix/morixdb.h>
#include <morix/morixwh.h>
#include <unistd.h>

#include <algorithm>

#include "controller/boxes/box.h"
#include "controller/boxes/control_box.h"
#include "controller/boxes/controls.h"
#include "controller/boxes/end_of_recording_box.h"
#include "controller/boxes/macro_list_box.h"
#include "controller/boxes/macro_naming.h"
#include "controller/boxes/message_loop.h"
#include "controller/boxes/morix_window.h"
#include "controller/boxes/notice_box.h"
#include "controller/boxes/playback_options_box.h"
#include "controller/boxes/question_box.h"
#include "controller/boxes/recording_options_box.h"
#include "controller/boxes/status_letters.h"
#include "controller/messages.h"
#include "platform/keystate.h"
#include "platform/vk.h"

namespace morix::controller {

bool watches_terminal() {
  return has_terminal() && (isatty(0) || isatty(2));
}

Desk::Desk(LiveSession &session, const DeskSetup &setup) : session_(session) {
  instance_ = static_cast<HINSTANCE>(GetWindowWord(session.window(), GWW_HINSTANCE));
  shows_ = plat::ui_shows_windows();
  // Without a terminal to watch, or with the Morix window asked for, every question is a box.
  asks_ = shows_ && (setup.morix_window || !setup.terminal);
  register_box_controls(instance_);
  status_ = std::make_unique<StatusLetters>(session, instance_);
  add_message_filter(this, [this](MSG &m) { return take_message(m); });
  session.use_boxes(this);
  if (shows_ && !setup.terminal) status_->set_on(true);
  if (setup.morix_window) {
    if (shows_)
      show_morix_window();
    else
      say("this desktop does not show Morix's windows yet: --window opens nothing; the hotkeys "
          "work as in a terminal\n");
  }
}

void Desk::abandon_boxes() {
  // What waited for the keys to be let go comes now.
  std::vector<std::function<void()>> waiting = std::move(after_keys_up_);
  after_keys_up_.clear();
  for (auto &then : waiting) then();
  // A box's answer may open another: each is abandoned once.
  std::vector<Box *> open;
  for (auto &b : boxes_)
    if (!b->closed()) open.push_back(b.get());
  for (Box *b : open) {
    b->abandon();
    b->close();
  }
}

Desk::~Desk() {
  abandon_boxes();
  remove_message_filter(this);
  session_.use_boxes(nullptr);
  boxes_.clear();
  morix_window_.reset();
  status_.reset();
  if (marker_) SET_POPUP(0);
}

void Desk::when_keys_are_up(std::function<void()> then) {
  after_keys_up_.push_back(std::move(then));
  run_when_keys_are_up();
}

void Desk::run_when_keys_are_up() {
  // The key state as of the message being handled, not as the device is now.
  for (uint16_t vk : {VK_SHIFT, VK_CONTROL, VK_MENU})
    if (GetKeyState(vk) & 0x8000) return;
  while (!after_keys_up_.empty()) {
    std::function<void()> then = std::move(after_keys_up_.front());
    after_keys_up_.erase(after_keys_up_.begin());
    then();
  }
}

bool Desk::take_message(MSG &m) {
  sweep();
  if (!after_keys_up_.empty()) run_when_keys_are_up();
  for (auto &b : boxes_)
    if (!b->closed() && b->window() && IsDialogMessage(b->window(), &m)) return true;
  return false;
}

void Desk::sweep() {
  std::erase_if(boxes_, [](const std::unique_ptr<Box> &b) { return b->closed(); });
}

int Desk::open_boxes() const {
  return static_cast<int>(
      std::count_if(boxes_.begin(), boxes_.end(), [](const auto &b) { return !b->closed(); }));
}

void Desk::update_marker() {
  const bool want = open_boxes() > 0 || morix_active_;
  if (want == marker_) return;
  marker_ = want;
  // While it is set the keyboard hook looks no key up: the keys are the box's.
  SET_POPUP(want ? 1 : 0);
}

void Desk::box_made(Box *) {
  update_marker();
}

void Desk::box_closed(Box *box) {
  // The person goes back to where they were: the window that owns the box takes the activation
  // back itself; a box the hotkeys opened hands it to the window the person worked in.
  if (open_boxes() == 0 && !box->owner()) REACT_PREV_WIN();
  update_marker();
}

void Desk::morix_window_active(bool active) {
  morix_active_ = active;
  update_marker();
}

Box *Desk::adopt(Box *box) {
  sweep();
  boxes_.emplace_back(box);
  if (!box->open()) {
    box->abandon();  // a question that cannot be asked gets no answer
    box->close();
    return nullptr;
  }
  return box;
}

void Desk::note_person_window() {
  // Another program's window: the desk's own are where the person goes from, not back to.
  const HWND w = GetFocus();
  if (w && GetWindowWord(w, GWW_HINSTANCE) != instance_) person_window_ = w;
}

bool Desk::open(int16_t function) {
  if (!shows_) return false;
  // The hotkeys are pressed where the person works; the end of a recording may also be asked for
  // by the control box, as the focus goes back.
  if (function != OPEN_DEFINE_RECORDING) note_person_window();
  switch (function) {
    case OPEN_DEFINE_RECORDING: {
      if (!asks_ || !session_.recording()) return false;
      open_box<EndOfRecordingBox>();
      return true;
    }
    case OPEN_MACRO_LIST:
      // Said on the report too, as in a terminal.
      open_macro_list();
      return false;
    case OPEN_CONTROL_BOX:
      open_box<ControlBox>();
      return true;
    case OPEN_PLAYBACK_OPTIONS:
      open_playback_options();
      return true;
    case OPEN_RECORD_OPTIONS:
      open_recording_options();
      return true;
    case OPEN_DISABLED_NOTICE: {
      // The report is taken once, for standard error and for the box.
      char report[2048] = "";
      const bool reported = MERR_TEXT(report, sizeof report) > 0;
      say("hotkeys are disabled%s%s\n%s", reported ? ": " : "",
          reported ? report_cause(report).c_str() : "", report);
      notice("Morix - Hotkeys off",
             "Morix has turned its hotkeys and macro keys off: it could not search its key "
             "table.\n" +
                 std::string(report) +
                 "They stay off until Morix starts again: end morix run (Ctrl+C) and start it "
                 "again.");
      return true;
    }
    default:
      return false;
  }
}

void Desk::open_macro_list() {
  if (busy(0)) return;
  open_box<MacroListBox>();
}

void Desk::open_playback_options(HWND owner) {
  open_box<PlaybackOptionsBox>(owner);
}

void Desk::open_recording_options(HWND owner) {
  open_box<RecordingOptionsBox>(owner);
}

void Desk::notice(const std::string &caption, const std::string &text, HWND owner) {
  adopt(new NoticeBox(*this, caption, text, owner));
}

bool Desk::show_morix_window() {
  if (!shows_) return false;
  note_person_window();
  if (!morix_window_) morix_window_ = std::make_unique<MorixWindow>(*this);
  morix_window_->show();
  return true;
}

bool Desk::toggle_status_letters() {
  if (!shows_) return false;
  status_->set_on(!status_->on());
  std::fprintf(progress(), "status letters %s\n", status_->on() ? "on" : "off");
  std::fflush(progress());
  if (morix_window_) morix_window_->refresh();
  return true;
}

bool Desk::status_letters_on() const {
  return status_ && status_->on();
}

void Desk::ask(const std::string &question, std::function<void(std::optional<bool>)> answer) {
  adopt(new QuestionBox(*this, question, std::move(answer)));
}

void Desk::state_changed() {
  sweep();
  const bool recording = session_.recording();
  if (recording && !was_recording_) recording_name_ = free_macro_name();
  was_recording_ = recording;
  status_->update();
  if (morix_window_) morix_window_->refresh();
  for (auto &b : boxes_)
    if (!b->closed()) b->refresh();
  // A recording's count and a playback's progress move by themselves, where windows show them.
  const bool want_ticks = shows_ && (session_.playing() || session_.recording());
  if (want_ticks != ticking_ && ticker_) ticker_(want_ticks);
  ticking_ = want_ticks;
}

void Desk::tick() {
  if (!after_keys_up_.empty()) run_when_keys_are_up();
  if (morix_window_) morix_window_->refresh_state();
  for (auto &b : boxes_)
    if (!b->closed()) b->refresh();
}

void Desk::set_ticker(std::function<void(bool on)> ticker) {
  ticker_ = std::move(ticker);
  if (ticking_ && ticker_) ticker_(true);
}

bool Desk::busy(HWND owner) {
  const char *what = session_.definition_pending() ? "the recording waits for its name and key"
                     : session_.recording()        ? "a recording goes on"
                     : session_.playing()          ? "a macro plays"
                                                   : nullptr;
  if (!what) return false;
  notice("Morix", std::string("Not now: ") + what + ".", owner);
  return true;
}

void Desk::record() {
  if (busy(0)) return;
  // The recording is of the window the person worked in, not of Morix's own.
  REACT_PREV_WIN();
  session_.start_recording();
}

void Desk::play(int16_t mdex) {
  if (busy(0)) return;
  REACT_PREV_WIN();
  // A window manager hands the focus over in its own time, and a macro of an application plays
  // only in it: the playback waits until the person's window has the focus again.
  if (session_.give_focus_back && person_window_ && IsWindow(person_window_))
    session_.give_focus_back(person_window_);
  session_.play(mdex);
}

}  // namespace morix::controller
