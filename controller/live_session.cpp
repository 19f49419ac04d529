/*
 * Runs a live session: it starts the hooks engine on a macro file and carries out what the engine
 * asks for. The engine's requests reach the session's window as WM_ACTION_PENDING; proc passes
 * them to carry_out, which takes them one by one into act, and act starts, suspends or ends
 * recordings, playbacks and launches. Questions go to a box when the boxes take them and otherwise
 * to the terminal, so an answer may arrive long after the request. begin must succeed before
 * anything else is used, and the destructor undoes it. The window procedure and the recording hook
 * are static and find the session through g_session.
 */
#include "controller/live_session.h"

#include <morix/events.h>
#include <morix/morixdb.h>
#include <morix/morixwh.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "controller/boxes/boxes.h"
#include "controller/key_names.h"
#include "controller/keyboard_layout.h"
#include "controller/launch.h"
#include "controller/messages.h"
#include "controller/printable.h"
#include "platform/clock.h"
#include "platform/input/system_hooks.h"
#include "platform/instance.h"
#include "platform/messages.h"
#include "platform/resources.h"
#include "platform/vk.h"
#include "platform/window/window.h"

namespace morix::controller {

namespace {

// Set by begin and cleared by the destructor; proc and first_event_hook have no object of their
// own and test it for null.
LiveSession *g_session = nullptr;  // the one whose window and hook are live

// A macro other than the new one that has this key or this name, or MDEX_NONE.
int16_t macro_with(uint16_t flags, const MACRO_REC &rec) {
  // rec supplies the key or name to look for, as flags says. The null pointer below means that
  // only the macro's number is wanted, not its record.
  if (DB_GET_MACRO_START(flags, 0, &rec) <= 0) return MDEX_NONE;
  return DB_GET_MACRO_NEXT(nullptr);
}

// Whether the recorder takes the event as the start of something recorded (a stray release, such as
// that of the Enter key that started the command, is not).
bool starts_something(const EVENTMSG &m, bool moves) {
  // Presses count and releases fall to the default. A mouse move counts only when moves are
  // recorded, or the application under a passing pointer could be taken for the one meant.
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      return true;
    case WM_MOUSEMOVE:
      return moves;
    default:
      return false;
  }
}

// One live controller per instance: a second one would begin its file over the first one's and take
// its recordings. Names the one that has it.
bool claim_instance() {
  DB_HELD_FILE(nullptr, 0, nullptr, nullptr);  // attaches the instance
  int32_t holder = 0;
  if (plat::instance::claim_controller(&holder)) return true;
  char file[4096] = "";
  // No file is known when the other controller has claimed the instance but not yet begun a file,
  // hence the stand-by text.
  if (!DB_HELD_FILE(file, sizeof file, nullptr, nullptr))
    std::snprintf(file, sizeof file, "(none yet)");
  say("another live controller uses the instance %s: pid %d, file %s\n"
      "wait for it to end, or choose another instance with MORIX_INSTANCE\n",
      plat::instance::segment_name(), holder, file);
  return false;
}

// What a request of the hooks engine asks for, for -v.
const char *request_name(int16_t action) {
  switch (action) {
    case ACT_DISABLED:
      return "nothing more: its key table failed";
    case ACT_PLAY_ENDED:
      return "the end of the playback";
    case ACT_PLAY_MACRO:
      return "a playback";
    case ACT_LAUNCH:
      return "a launch";
    case ACT_PLAY_INTERRUPTED:
      return "a decision on the interrupted playback";
    case ACT_DISCARD_RECORDING:
      return "the recording to be thrown away";
    case ACT_RECORD:
      return "a recording";
    case ACT_REC_SUSPENDED:
      return "the recording to be suspended";
    case ACT_AFTER_LAUNCH:
      return "the playback to go on after the launch";
    case ACT_OPEN:
      return "a box to open";
    case ACT_SHOW_WINDOW:
      return "the Morix window";
    case ACT_TOGGLE_DEBUG:
      return "debug output on or off";
    case ACT_BEFORE_PLAY:
      return "a playback to come";
    case ACT_TOGGLE_STATUS:
      return "status letters on or off";
    default:
      return "something of its own";
  }
}

}  // namespace

std::string message_text(uint16_t number) {
  // The catalogue is the data base's: a report of the message alone gives its text. The error
  // stack is the instance's, so no other program may report or take a report in between.
  char text[256] = "";
  {
    plat::instance::Guard held;
    MERROR(static_cast<int16_t>(number));
    MERR_TEXT(text, sizeof text);
  }
  // Drops everything up to the first blank, then newlines and blanks at the end: "X two words\n"
  // becomes "two words". A text without a blank is kept whole.
  std::string t = text;
  size_t blank = t.find(' ');
  if (blank != std::string::npos) t = t.substr(blank + 1);
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  return t;
}

bool has_terminal() {
  // /dev/tty is the controlling terminal even when standard input and output are redirected, and
  // opening it fails when there is none.
  std::FILE *tty = std::fopen("/dev/tty", "r+");
  if (tty == nullptr) return false;
  const bool foreground = tcgetpgrp(fileno(tty)) == getpgrp();
  std::fclose(tty);
  return foreground;
}

bool ask_terminal(const std::string &question, bool otherwise) {
  std::FILE *tty = std::fopen("/dev/tty", "r+");
  if (tty == nullptr) return otherwise;
  // A program in the terminal's background would be stopped for reading it: it takes the default.
  if (tcgetpgrp(fileno(tty)) != getpgrp()) {
    std::fclose(tty);
    return otherwise;
  }
  std::fprintf(tty, "%s [%s] ", question.c_str(), otherwise ? "Y/n" : "y/N");
  std::fflush(tty);
  char answer[16] = "";
  // Starts as the default, so end of input, a bare Enter or any other first letter leaves it
  // unchanged. Only the first character counts: "yes" and "Y" both mean yes.
  bool yes = otherwise;
  if (std::fgets(answer, sizeof answer, tty) != nullptr) {
    if (answer[0] == 'y' || answer[0] == 'Y')
      yes = true;
    else if (answer[0] == 'n' || answer[0] == 'N')
      yes = false;
  }
  std::fclose(tty);
  return yes;
}

LiveSession::LiveSession(const LiveOptions &options, std::FILE *report)
    : options_(options), report_(report) {
  // A vk of 0 means that no key was chosen; recorded macros then go under F9 without modifiers.
  if (options_.key.vk == 0) options_.key = key_of(VK_F9, 0);
}

LiveSession::~LiveSession() {
  // Comes first, while the hook, the window and the file are all still there. It also runs
  // after_recording, so what that callback uses must outlive the session.
  if (recording_) discard_recording();
  UNHOOK_KEYS();
  WPL_END();
  // A launched program that still runs goes on without the controller (its parent becomes init).
  reap_launched();
  if (window_) DestroyWindow(window_);
  // begun_ is set only after the file was opened, so a session whose begin failed ends no file.
  // For the same reason g_session is cleared only when it points here.
  if (begun_) end_file();
  if (g_session == this) g_session = nullptr;
}

bool LiveSession::begin(Open how) {
  // The instance is claimed before the file is touched, so a second controller is turned away
  // without disturbing the first one's file.
  if (!claim_instance() || !begin_file(options_.file, how)) return false;
  begun_ = true;
  // Set before the window exists, so that a request arriving there already finds its session.
  g_session = this;
  self_ = plat::RegisterModule("MORIX");
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = self_;
  wc.lpszClassName = "MorixLive";
  RegisterClass(&wc);
  window_ = CreateWindow("MorixLive", "Morix", WS_POPUP, 0, 0, 10, 1, 0, 0, self_, nullptr);
  // Only reported: the session begins all the same.
  if (!CN_BEGIN()) say("the hooks engine's names are missing\n");
  // The engine needs the window before the keys are hooked, as that is where WM_ACTION_PENDING is
  // received.
  SET_WINDOW(window_);
  SET_INSTANCE(self_);
  WRC_BEGIN();
  WPL_BEGIN();
  HOOK_KEYS();
  set_state(STATE_IDLE);
  return true;
}

LRESULT LiveSession::first_event_hook(int16_t code, WPARAM wParam, LPARAM lParam) {
  LiveSession *s = g_session;
  // recorded_appl_ is empty until the first event that starts something, so the application is
  // looked up at that moment and then kept, even if the focus moves later in the recording.
  if (s && code == HC_ACTION && s->recorded_appl_.empty() && lParam) {
    const auto *m = reinterpret_cast<const EVENTMSG *>(lParam);
    if (starts_something(*m, s->options_.record_moves)) {
      char appl[18] = "";
      AP_GET_CURRENT(appl);
      s->recorded_appl_ = appl;
    }
  }
  // What the windows show of the recording as it goes.
  if (s && code == HC_ACTION && lParam && !s->suspended_)
    s->count_recorded(*reinterpret_cast<const EVENTMSG *>(lParam));
  return DefHookProc(code, wParam, lParam, s ? &s->first_hook_ : nullptr);
}

// Starts the recorder and then adds the session's own hook, which learns the application and
// counts events. On failure nothing has changed and the state stays as it was.
bool LiveSession::start_recording() {
  if (!WRC_START(options_.client_coords ? 1 : 0, options_.record_moves ? 1 : 0)) {
    report_errors("cannot record into " + printable(options_.file),
                  file_reason(options_.file, Use::Write));
    return false;
  }
  note_recording_layout();  // the first event after the mouse mode names the keyboard layout
  recording_ = true;
  // Cleared before the hook goes in; otherwise the name and the counts of the previous recording
  // would carry over into this one.
  recorded_appl_.clear();
  recorded_events_ = 0;
  recorded_held_.clear();
  // Installed after the recorder's hook, so it sees each event first and then hands it on.
  first_hook_ = SetWindowsHook(WH_JOURNALRECORD, first_event_hook);
  set_state(STATE_REC_ACTIVE);
  std::fprintf(report_, "recording started\n");
  std::fflush(report_);
  return true;
}

// Ends the recording like finish_recording but defines no macro and does not look at the result of
// WRC_STOP.
void LiveSession::discard_recording() {
  if (!recording_) return;
  WRC_STOP();
  UnhookWindowsHook(WH_JOURNALRECORD, first_event_hook);
  recording_ = false;
  set_state(STATE_IDLE);
  std::fprintf(report_, "recording discarded\n");
  // Called last, when recording_ is already false and the state idle, so the callback sees a
  // session that has finished recording.
  if (after_recording) after_recording();
}

// Stops the recorder, builds the macro's record, clears away macros with the same key or name,
// then defines it. MDEX_NONE can mean no recording, a failed stop, a refused replacement or a
// failed definition; kept_ marks the refused replacement.
int16_t LiveSession::finish_recording(const std::string &name) {
  if (!recording_) return MDEX_NONE;
  // When the stop fails, recording_ stays true and the hook stays in place, so the session still
  // counts as recording.
  if (!WRC_STOP()) {
    report_errors("cannot finish the recording");
    return MDEX_NONE;
  }
  UnhookWindowsHook(WH_JOURNALRECORD, first_event_hook);
  recording_ = false;
  set_state(STATE_IDLE);
  if (after_recording) after_recording();
  MACRO_REC rec{};
  rec.key = options_.key;
  // A universal macro belongs to no application.
  const std::string appl = options_.universal       ? ""
                           : !options_.appl.empty() ? options_.appl
                           : recorded_appl_.empty() ? "None"
                                                    : recorded_appl_;
  // The application was chosen in this order: --universal, --appl, the one seen by the hook,
  // "None". Begun in NOTEPAD without options, the macro gets NOTEPAD; if no press was seen,
  // "None". snprintf cuts a longer name to the field and ends it with a zero.
  std::snprintf(rec.appl, sizeof rec.appl, "%s", appl.c_str());
  std::snprintf(rec.name, sizeof rec.name, "%s", name.c_str());
  if (options_.universal) rec.flags |= MACRO_UNIVERSAL;
  // The library keeps two macros of one key or name; replacing one is the user's decision.
  if (!make_room(MATCH_KEY | MATCH_APPL | MATCH_ALL_TESTS, rec, MSG_7850) ||
      !make_room(MATCH_NAME | MATCH_APPL | MATCH_ALL_TESTS, rec, MSG_7855)) {
    say("kept the existing macro; the recording is discarded\n");
    kept_ = true;
    REACT_PREV_WIN();
    return MDEX_NONE;
  }
  int16_t m = DB_DEFINE_MACRO(&rec);
  if (m == MDEX_NONE)
    report_errors("cannot define \"" + printable(name) + "\" in " + printable(options_.file),
                  file_reason(options_.file, Use::Write));
  else if (on_bindings_changed)
    on_bindings_changed();
  // Set on failure too, so it then holds MDEX_NONE and not the number of an earlier macro.
  last_defined_ = m;
  REACT_PREV_WIN();
  return m;
}

// The two callbacks and the popup marker come in pairs around the question, so an early return
// must not be added between them. Without a usable terminal the answer is no.
bool LiveSession::ask(const std::string &question) {
  // While the question waits the program decides no key: the popup marker lets every key pass.
  SET_POPUP(1);
  if (before_question) before_question();
  const bool yes = ask_terminal(question, false);
  if (after_question) after_question();
  SET_POPUP(0);
  return yes;
}

// An empty result means that nobody could be asked, which ask alone would report as a plain no.
// launch needs the difference.
std::optional<bool> LiveSession::ask_if_terminal(const std::string &question) {
  if (!has_terminal()) return std::nullopt;
  return ask(question);
}

// Returns true when the way is free: nothing matched, or the match was deleted. flags choose
// whether the key or the name is compared, and question is the number of the message to ask with.
bool LiveSession::make_room(uint16_t flags, const MACRO_REC &rec, uint16_t question) {
  int16_t old = macro_with(flags, rec);
  if (old == MDEX_NONE) return true;
  // A given --replace settles it without a question: yes goes on to delete, no returns false at
  // once. Only an unset option leads to ask, which says no when there is no terminal.
  if (!(options_.replace ? *options_.replace : ask(message_text(question)))) return false;
  if (!DB_DEL_MACRO(old, 0)) {
    report_errors("cannot delete the macro being replaced in " + printable(options_.file),
                  file_reason(options_.file, Use::Write));
    return false;
  }
  if (on_bindings_changed) on_bindings_changed();
  return true;
}

void LiveSession::list_macros() {
  std::fprintf(report_, "Macros:\n");
  MACRO_REC rec{};
  // The heading is already printed, so an empty file gives "Macros:" and nothing below it.
  if (DB_GET_MACRO_START(MATCH_MACROS, SORT_APPL | SORT_NAME, nullptr) <= 0) return;
  for (int16_t m = DB_GET_MACRO_NEXT(&rec); m != MDEX_NONE; m = DB_GET_MACRO_NEXT(&rec))
    std::fprintf(report_, "  %-16s %-17s %s\n",
                 (rec.flags & MACRO_UNIVERSAL) ? "Universal" : rec.appl, key_text(rec.key).c_str(),
                 rec.name);
}

std::string LiveSession::macro_name(int16_t mdex) {
  MACRO_REC rec{};
  return DB_GET_MACRO(mdex, &rec) ? rec.name : "?";
}

// Returns true once the playback is under way, not when it is over; the end arrives later as
// ACT_PLAY_ENDED and goes to playback_ended.
bool LiveSession::play(int16_t mdex) {
  playing_ = true;
  set_state(STATE_HOTKEYS_OFF);  // played keys are not hotkeys
  playing_name_ = macro_name(mdex);
  trouble_.clear();
  playing_macro_ = mdex;
  playing_since_ = GetCurrentTime();
  // Remembers the window the macro plays into, so that after_interruption can give the focus back
  // to it.
  play_target_ = GetFocus();
  std::fprintf(report_, "playing \"%s\"\n", printable(playing_name_).c_str());
  std::fflush(report_);
  use_recorded_layout(mdex);  // keys recorded on another keyboard layout type the same characters
  const int16_t moves = options_.play_moves ? 1 : 0;
  // A pace factor is turned into 1000000 divided by it, rounded: 2 gives 500000, 0.5 gives 2000000
  // and 1.5 gives 666667. Without a factor the plain speed number is passed on.
  const bool started =
      options_.pace
          ? WPL_START_SCALED(mdex, static_cast<int32_t>(std::lround(1e6 / *options_.pace)),
                             options_.repeat, moves)
          : WPL_START(mdex, options_.speed, options_.repeat, moves);
  if (!started) {
    const std::string why = report_errors("cannot play the macro");
    trouble_ = why.empty() ? "it cannot be played" : why;
    // The session is idle again, and the end of play that the engine may still post is no
    // playback's: nothing was played.
    failed_ = true;
    playing_ = false;
    set_state(STATE_IDLE);
    if (after_playback) after_playback();
    return false;
  }
  return true;
}

// Decides on the launch the playback has reached. The question is answered at once on the terminal
// or later by a box; either way after_launch_ ends up telling resume_after_launch whether to play
// on.
void LiveSession::launch() {
  uint8_t event[WH_CUR_EVENT_SIZE] = {};
  WPL_CUR_EVENT(event);
  // Makes sure the command read from the event below ends within the buffer, even when the event
  // fills it.
  event[sizeof event - 1] = 0;
  const std::string command =
      reinterpret_cast<const char *>(event + offsetof(LAUNCH_EVENT, command));
  const std::string shown = "\"" + printable(command) + "\"";
  // Shown before anything happens: the macro file may be someone else's.
  say("\"%s\" launches %s\n", printable(playing_name_).c_str(), shown.c_str());
  // Play on is the default, and so it stays when a launch is skipped. stop_at_launch changes it to
  // 0.
  after_launch_ = 1;
  bool start = options_.launch == Launch::Yes;
  if (options_.launch == Launch::Ask && boxes_ && boxes_->asks()) {
    // The box answers from the message loop; the playback waits at the launch until then.
    launch_asked_ = true;
    // command and shown are captured by value because the answer comes from the message loop,
    // after this function has returned and its locals are gone.
    boxes_->ask("Launch " + shown + "?", [this, command, shown](std::optional<bool> yes) {
      launch_asked_ = false;
      if (yes) {
        carry_out_launch(*yes, command, shown);
      } else {
        say("refused to launch %s: the session ended before an answer; the playback ends here\n",
            shown.c_str());
        stop_at_launch();
      }
      // Works in either order: if ACT_AFTER_LAUNCH arrived while the box was open, the playback
      // resumes here; if not, this does nothing and that request resumes it.
      resume_after_launch();
    });
    return;
  }
  if (options_.launch == Launch::Ask) {
    const std::optional<bool> answer = ask_if_terminal("Launch " + shown + "?");
    if (!answer) {
      // Nobody to ask: what the macro types next was meant for that program, and would go to
      // whatever has the focus instead.
      say("refused to launch %s: no terminal to ask (--launch yes starts it, --launch no skips "
          "it); "
          "the playback ends here\n",
          shown.c_str());
      stop_at_launch();
      return;
    }
    start = *answer;
  }
  carry_out_launch(start, command, shown);
}

void LiveSession::carry_out_launch(bool start, const std::string &command,
                                   const std::string &shown) {
  if (!start) {
    say("skipped the launch of %s\n", shown.c_str());
    return;
  }
  pid_t pid;
  int error = 0;
  // Collects launched programs that have ended since, so they do not pile up as zombies during a
  // long session.
  reap_launched();
  if (launch_command(command, &pid, &error)) {
    launched_.push_back(pid);
    std::fprintf(report_, "launched %s\n", shown.c_str());
    std::fflush(report_);
    if (wait_for_launched) wait_for_launched(pid, shown, options_.launch_wait_seconds);
    // Read again because the launched program's window may have taken the focus, and the rest of
    // the macro is then played into that window.
    play_target_ = GetFocus();
  } else {
    // An error of 0 means there was no system error to name: the command held no program.
    say("cannot start %s: %s; the playback ends here\n", shown.c_str(),
        error ? std::strerror(error) : "the command names no program");
    stop_at_launch();
  }
}

void LiveSession::reap_launched() {
  // With WNOHANG waitpid returns 0 only for a child that is still running. An ended child gives
  // its pid and a failure gives -1, and both are dropped from the list.
  std::erase_if(launched_, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
}

void LiveSession::stop_at_launch() {
  // Three marks for three readers: failed_ for the session's outcome, stopped_at_launch_ for the
  // wording in playback_ended, and 0 in after_launch_ for WPL_RESUME.
  failed_ = true;
  stopped_at_launch_ = true;
  after_launch_ = 0;
}

LRESULT LiveSession::proc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTION_PENDING && g_session) {
    g_session->carry_out();
    return 0;
  }
  if (message == WM_CLOSE) {
    // Closing only ends the message loop; the window itself is destroyed by the destructor.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Takes requests until none is left, so one message is enough for several that came together.
void LiveSession::carry_out() {
  int16_t action, value;
  while (CN_GET_ACTION(&action, &value)) act(action, value);
}

// Stands in for the boxes: act comes here when there are none or when they did not open this one,
// and most functions then print a line.
void LiveSession::open_box(int16_t function) {
  if (function == OPEN_DEFINE_RECORDING) {
    std::string name = recording_name_;
    // The counter rises before the recording is finished, so a number is used up even when the
    // macro is not defined. A session with a given name never touches it.
    if (name.empty()) name = "Macro " + std::to_string(++defined_);
    int16_t m = finish_recording(name);
    if (m != MDEX_NONE)
      std::fprintf(report_, "defined \"%s\" (entry %d) under %s\n", printable(name).c_str(), m,
                   key_text(options_.key).c_str());
  } else if (function == OPEN_DISABLED_NOTICE) {
    report_errors("hotkeys are disabled");
  } else if (function == OPEN_MACRO_LIST) {
    list_macros();
  } else if (function == OPEN_PLAYBACK_OPTIONS) {
    std::fprintf(report_, "(the playback options box would open: speed %d)\n", options_.speed);
  } else if (function == OPEN_RECORD_OPTIONS) {
    std::fprintf(report_, "(the recording options box would open)\n");
  } else if (function == OPEN_CONTROL_BOX) {
    std::fprintf(report_, "(the macro control box would open%s)\n",
                 recording_ ? "; the recording is suspended" : "");
  }
}

// Ends a playback from the session's side. As playing_ is false afterwards, an ACT_PLAY_ENDED that
// still arrives is ignored by playback_ended and nothing is reported twice.
void LiveSession::end_playback(const std::string &why) {
  if (!playing_) return;
  WPL_STOP();
  std::fprintf(report_, "ended \"%s\": %s\n", printable(playing_name_).c_str(), why.c_str());
  trouble_ = why;
  failed_ = true;
  stopped_at_launch_ = false;
  playing_ = false;
  set_state(STATE_IDLE);
  if (after_playback) after_playback();
}

void LiveSession::playback_ended() {
  if (!playing_) return;   // ended already, or never started
  if (report_untyped()) {  // keys that no key of this keyboard could type
    failed_ = true;
    trouble_ = "keys that no key of this keyboard types were left out";
  }
  if (!WPL_STOP()) {
    const std::string why = report_errors("the playback failed");
    // Keeps an earlier cause, such as the keys left out, and fills in this one only when there was
    // none.
    if (trouble_.empty()) trouble_ = why.empty() ? "the playback failed" : why;
    failed_ = true;
  } else if (stopped_at_launch_) {
    trouble_ = "it stopped at its launch";
    std::fprintf(report_, "stopped \"%s\" at its launch\n", printable(playing_name_).c_str());
  } else {
    std::fprintf(report_, "played \"%s\"\n", printable(playing_name_).c_str());
  }
  stopped_at_launch_ = false;
  playing_ = false;
  set_state(STATE_IDLE);
  if (after_playback) after_playback();
}

// The one place where suspended_ is set among these methods, so it cannot drift from the state
// given to the engine. Changing the state with SET_STATE directly would leave suspended_ and the
// boxes behind.
void LiveSession::set_state(int16_t state) {
  SET_STATE(state);
  suspended_ = state == STATE_REC_SUSPENDED;
  if (boxes_) boxes_->state_changed();
}

void LiveSession::after_interruption(bool resume) {
  interrupted_ = false;
  // The focus goes back before the playback resumes, or the next keys would go to the window where
  // the question was answered.
  if (resume && give_focus_back && play_target_) give_focus_back(play_target_);
  WPL_RESUME(resume ? 1 : 0);
  if (boxes_) boxes_->state_changed();
}

void LiveSession::resume_after_launch() {
  // Does nothing unless ACT_AFTER_LAUNCH has come, and clears the mark first, so each such request
  // resumes the playback once. after_launch_ then returns to 1 for the next launch.
  if (!resume_waiting_) return;
  resume_waiting_ = false;
  WPL_RESUME(after_launch_);
  after_launch_ = 1;
}

void LiveSession::act(int16_t action, int16_t value) {
  detail("the hooks engine asks for %s (request %d, value %d)\n", request_name(action), action,
         value);
  switch (action) {
    case ACT_RECORD:
      // The same request starts a recording and continues one: during a recording it means resume,
      // since a second start would make no sense.
      if (recording_) {
        WRC_RESUME();
        set_state(STATE_REC_ACTIVE);
        std::fprintf(report_, "recording resumed\n");
      } else {
        start_recording();
      }
      break;
    case ACT_REC_SUSPENDED:
      set_state(STATE_REC_SUSPENDED);
      break;
    case ACT_OPEN:
      // open_box is the fallback, used without boxes or when open returns false.
      if (!boxes_ || !boxes_->open(value)) open_box(value);
      break;
    case ACT_SHOW_WINDOW:
      if (!boxes_ || !boxes_->show_morix_window())
        std::fprintf(report_, "(the Morix window would open)\n");
      break;
    case ACT_TOGGLE_DEBUG:
      debug_ = !debug_;
      std::fprintf(report_, "debug output %s\n", debug_ ? "on" : "off");
      break;
    case ACT_TOGGLE_STATUS:
      if (boxes_ && boxes_->toggle_status_letters()) break;
      status_ = !status_;
      std::fprintf(report_, "status letters %s\n", status_ ? "on" : "off");
      break;
    case ACT_DISCARD_RECORDING:
      discard_recording();
      break;
    case ACT_PLAY_MACRO:
      play(value);
      break;
    case ACT_LAUNCH:
      launch();
      break;
    case ACT_AFTER_LAUNCH:
      resume_waiting_ = true;
      // While a launch question is open in a box the playback stays where it is; the box's answer
      // calls resume_after_launch instead.
      if (!launch_asked_) resume_after_launch();
      break;
    case ACT_PLAY_INTERRUPTED: {
      std::fprintf(report_, "interrupted\n");
      std::fflush(report_);
      interrupted_ = true;
      if (boxes_) boxes_->state_changed();
      bool resume = options_.interrupt == Interrupt::Resume;
      if (options_.interrupt == Interrupt::Ask && boxes_ && boxes_->asks()) {
        // The answer comes later, so this case ends here with interrupted_ still true. A box
        // closed without an answer counts as no, and the playback is not resumed.
        boxes_->ask("Playback interrupted. Resume it?",
                    [this](std::optional<bool> yes) { after_interruption(yes.value_or(false)); });
        break;
      }
      if (options_.interrupt == Interrupt::Ask) resume = ask("Playback interrupted. Resume it?");
      after_interruption(resume);
      break;
    }
    case ACT_PLAY_ENDED:
      playback_ended();
      break;
    case ACT_DISABLED:
      failed_ = true;
      break;
    default:
      break;  // the popups and options of a controller with a screen
  }
  // Cases leave by break and not by return, so what they printed is flushed here.
  std::fflush(report_);
}

}  // namespace morix::controller
