// The controller program's live session, on whichever desktop runs it: it begins the macro file and
// the hooks engine, carries out the engine's action requests (record, define, play, interrupt,
// launch) and says what happens.
#pragma once

#include <morix/mxtypes.h>
#include <morix/records.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/session.h"
#include "platform/types.h"

namespace morix::controller {

class Boxes;  // controller/boxes/boxes.h

enum class Interrupt { Ask, Resume, Finish };
// What a launch event of a playing macro does: the macro file may come from anyone, and a launch
// starts a program.
enum class Launch { Ask, Yes, No };

// What the command line asked for; the same on both desktops.
struct LiveOptions {
  std::string file;
  // Recording: the key, application and coordinates of the macro it defines.
  KEY key{};         // vk 0: F9
  std::string appl;  // empty: the application of the first recorded event
  bool universal = false;
  bool client_coords = false;  // mouse positions relative to the active window's client area
  bool record_moves = false;
  // Playback.
  int16_t speed = 50;          // 50 keeps the recorded pace; 100 and above play without waiting
  std::optional<double> pace;  // instead of speed: a factor of the recorded pace (2: twice as fast)
  int16_t repeat = 1;
  bool play_moves = false;
  Interrupt interrupt = Interrupt::Ask;
  // Answers to the questions; a question without one is asked on the terminal, and without a
  // terminal the answer is no.
  std::optional<bool> replace;
  // Ask: on the terminal the person decides each launch; without one it is refused and the
  // playback ends there, since what follows it was recorded for the program it would start.
  Launch launch = Launch::Ask;
  // How long a launch waits for the launched program's window before the playback goes on.
  double launch_wait_seconds = 10;
};

class LiveSession {
 public:
  // Says what happens on report (the commands give it standard error).
  LiveSession(const LiveOptions &options, std::FILE *report);
  ~LiveSession();
  LiveSession(const LiveSession &) = delete;
  LiveSession &operator=(const LiveSession &) = delete;

  // Begins the file and the engine, with the hotkeys live. The desktop must have been started.
  bool begin(Open how);

  bool start_recording();
  // Closes the recording and defines it as the named macro; MDEX_NONE when nothing was defined
  // (kept() tells whether the user kept an existing macro instead).
  int16_t finish_recording(const std::string &name);
  void discard_recording();
  bool play(int16_t mdex);
  // Ends the playback where it is, as failed, saying why: the player lets go of all it holds.
  void end_playback(const std::string &why);

  // The name a recording ended by the hotkey gets; without one, "Macro N".
  void set_recording_name(const std::string &name) { recording_name_ = name; }
  int16_t last_defined() const { return last_defined_; }
  bool recording() const { return recording_; }
  bool playing() const { return playing_; }
  bool failed() const { return failed_; }
  bool kept() const { return kept_; }
  HWND window() const { return window_; }
  // Why the last playback did not play to its end, "" when it did.
  const std::string &playback_trouble() const { return trouble_; }

  // The boxes and windows the session shows on its desktop (see controller/boxes/boxes.h); without
  // them it says everything on the report and asks its questions on the terminal. Not owned.
  void use_boxes(Boxes *boxes) { boxes_ = boxes; }
  // What the windows show of the session.
  bool suspended() const { return suspended_; }
  bool interrupted() const { return interrupted_; }
  // A closed recording waits for its definition: nothing else may use the event stream meanwhile.
  bool definition_pending() const { return definition_pending_; }
  const std::string &playing_name() const { return playing_name_; }
  uint32_t playing_since() const { return playing_since_; }
  int16_t playing_macro() const { return playing_macro_; }
  const std::string &recorded_appl() const { return recorded_appl_; }
  int recorded_events() const { return recorded_events_; }
  // What the next recording and playback do: the options boxes change them, and a playback
  // another program asked for changes them for its time.
  LiveOptions &options() { return options_; }
  const std::string &file() const { return options_.file; }

  // The end of a recording in steps, for a box that asks for its name and key in between
  // (live_definition.cpp): close_recording stops it, and it then waits; define_recording makes it
  // the macro rec describes (MDEX_NONE, with *why, when the data base refuses: the recording still
  // waits and can be defined again); drop_recording throws it away.
  bool close_recording();
  int16_t define_recording(const MACRO_REC &rec, std::string *why);
  void drop_recording();
  // Suspends a running recording, and takes it up again (the control box).
  void suspend_recording();
  void resume_recording();
  // Ends this macro file and begins another in its place; false, said on the report, when it
  // cannot (the old one is begun again).
  bool switch_file(const std::string &path, Open how);

  // Called before a question is asked on the terminal and after it was answered (the X11 desktop
  // lets go of the devices and passes grabbed keys on meanwhile).
  std::function<void()> before_question, after_question;
  // Called after a macro was defined or deleted: the keys to grab may have changed.
  std::function<void()> on_bindings_changed;
  // Called when a recording has been closed (defined, kept or thrown away).
  std::function<void()> after_recording;
  // Called when a playback has ended (normally, by an error or by the user).
  std::function<void()> after_playback;
  // Called once a launched program runs, before the playback goes on: what the macro plays next was
  // recorded for that program's window (the X11 desktop waits for it and gives it the focus).
  std::function<void(pid_t pid, const std::string &shown, double seconds)> wait_for_launched;
  // Called before an interrupted playback resumes, with the window it was playing into: the
  // question may have moved the focus elsewhere.
  std::function<void(HWND target)> give_focus_back;

 private:
  static LRESULT proc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam);
  static LRESULT first_event_hook(int16_t code, WPARAM wParam, LPARAM lParam);
  void carry_out();
  void act(int16_t action, int16_t value);
  // ACT_OPEN: what a controller with a screen would open (OPEN_*), said or done here.
  void open_box(int16_t function);
  void playback_ended();
  bool make_room(uint16_t flags, const MACRO_REC &rec, uint16_t question);
  void list_macros();
  void launch();
  // Collects the launched programs that have ended, leaving the others running.
  void reap_launched();
  void stop_at_launch();  // the playback ends at the launch it is paused at, as failed
  bool ask(const std::string &question);
  // Asks on the terminal, if the program has one in its foreground: the answer, or nothing.
  std::optional<bool> ask_if_terminal(const std::string &question);
  std::string macro_name(int16_t mdex);
  // The engine's state, and the windows that show it.
  void set_state(int16_t state);
  // What Escape's interruption comes to: goes on (into the window it played in) or finishes.
  void after_interruption(bool resume);
  // The launch the playback is paused at, once it is decided; then the playback goes on, if its
  // request for that came meanwhile.
  void carry_out_launch(bool start, const std::string &command, const std::string &shown);
  void resume_after_launch();
  // Counts an event as the recorder keeps it: a release only of what was pressed while recording.
  void count_recorded(const EVENTMSG &event);

  LiveOptions options_;
  std::FILE *report_;
  bool begun_ = false, recording_ = false, playing_ = false, failed_ = false, kept_ = false;
  bool debug_ = false, status_ = false;
  int defined_ = 0;
  int16_t last_defined_ = MDEX_NONE;
  std::string recording_name_;
  std::string playing_name_;
  std::string trouble_;
  HWND play_target_ = 0;  // the window that had the focus when the playback started
  HINSTANCE self_ = 0;
  HWND window_ = 0;
  HHOOK first_hook_ = 0;
  std::string recorded_appl_;  // the application of the first recorded event
  std::vector<pid_t> launched_;
  int16_t after_launch_ = 1;  // what WPL_RESUME is given once the launch has been dealt with
  bool stopped_at_launch_ = false;
  Boxes *boxes_ = nullptr;
  bool suspended_ = false, interrupted_ = false, definition_pending_ = false;
  bool launch_asked_ = false;    // a box asks whether to launch: the playback waits for it
  bool resume_waiting_ = false;  // the engine asked to go on after the launch meanwhile
  int recorded_events_ = 0;
  std::vector<uint16_t> recorded_held_;  // keys and buttons pressed in the recording, not released
  uint32_t playing_since_ = 0;
  int16_t playing_macro_ = MDEX_NONE;
};

// Asks on the terminal (/dev/tty); without one, the answer is otherwise.
bool ask_terminal(const std::string &question, bool otherwise);
// Whether the program can ask on a terminal: it has one, and is in its foreground (a program in
// the background would be stopped for reading it).
bool has_terminal();
// The text of one of the data base's numbered messages.
std::string message_text(uint16_t number);

}  // namespace morix::controller
