// The live session's boxes and windows on a desktop that shows them: it opens the box each request
// of the engine asks for, asks the session's questions in boxes, keeps the Morix window and the
// status letters up to date, sets the popup marker while a box is open (the keyboard hook then
// passes every key on, to the box) and gives the focus back to where the person was when the last
// one closes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/boxes/boxes.h"
#include "controller/live_session.h"
#include "platform/types.h"
#include "platform/window/window.h"

namespace morix::controller {

class Box;
class MorixWindow;
class StatusLetters;

struct DeskSetup {
  bool morix_window = false;  // --window: the Morix window at the start, and every box
  bool terminal = false;      // the person watches a terminal (watches_terminal())
};

// Whether the person can be asked on a terminal: the program has one in its foreground, and reads
// from it or writes to it (a program whose input and messages go elsewhere is not watched there).
bool watches_terminal();

class Desk : public Boxes {
 public:
  Desk(LiveSession &session, const DeskSetup &setup);
  ~Desk() override;
  Desk(const Desk &) = delete;
  Desk &operator=(const Desk &) = delete;

  // Boxes.
  bool open(int16_t function) override;
  bool show_morix_window() override;
  bool toggle_status_letters() override;
  bool asks() const override { return asks_; }
  void ask(const std::string &question, std::function<void(std::optional<bool>)> answer) override;
  void state_changed() override;

  // The session ends: what the open boxes hold is kept (a recording) or answered as "no answer"
  // (a question), and they close.
  void abandon_boxes();
  // Something that moves by itself (a playback's progress) is shown anew; the desktop calls it
  // while ticks are wanted.
  void tick();
  // Called with true when ticks are wanted, false when no more are.
  void set_ticker(std::function<void(bool on)> ticker);

  // For the boxes.
  LiveSession &session() { return session_; }
  HINSTANCE instance() const { return instance_; }
  bool shows() const { return shows_; }
  void box_made(Box *box);
  void box_closed(Box *box);
  // The Morix window became the active window, or stopped being it.
  void morix_window_active(bool active);
  bool status_letters_on() const;
  // Opens a box (brought to the front when one of its kind is open); the desk owns it.
  template <typename B, typename... A>
  B *open_box(A &&...args);
  // Takes a box made elsewhere (one of many of its kind, such as a question) and opens it.
  Box *adopt(Box *box);
  // The name the recording that goes on is to get.
  const std::string &recording_name() const { return recording_name_; }
  void open_macro_list();
  void open_playback_options(HWND owner = 0);
  void open_recording_options(HWND owner = 0);
  // A box with a text and OK, for what the person should know.
  void notice(const std::string &caption, const std::string &text, HWND owner = 0);
  // Starts a recording from a box or the Morix window, into the application the person was in.
  void record();
  // Plays a macro into the window that had the focus before the boxes.
  void play(int16_t mdex);
  // Runs what follows an answer once Shift, Ctrl and Alt are up: a playback that goes on while
  // the person still holds the Alt of Alt+Y would play its keys with Alt.
  void when_keys_are_up(std::function<void()> then);
  // Whether something goes on that a command must wait for (said in a notice when it does).
  bool busy(HWND owner);

 private:
  bool take_message(MSG &message);
  // Notes the window the person works in as a hotkey calls on the desk, for a playback the desk
  // starts to wait for.
  void note_person_window();
  void run_when_keys_are_up();
  void sweep();
  void update_marker();
  int open_boxes() const;

  LiveSession &session_;
  HINSTANCE instance_ = 0;
  bool shows_ = false, asks_ = false;
  bool marker_ = false, morix_active_ = false;
  bool ticking_ = false;
  std::function<void(bool)> ticker_;
  std::vector<std::unique_ptr<Box>> boxes_;
  std::unique_ptr<MorixWindow> morix_window_;
  std::unique_ptr<StatusLetters> status_;
  std::string recording_name_;
  std::vector<std::function<void()>> after_keys_up_;
  bool was_recording_ = false;
  HWND person_window_ = 0;  // another program's window, where the person was last
};

template <typename B, typename... A>
B *Desk::open_box(A &&...args) {
  sweep();
  for (auto &b : boxes_)
    if (auto *same = dynamic_cast<B *>(b.get()); same && !same->closed()) {
      SetActiveWindow(same->window());
      return same;
    }
  auto box = std::make_unique<B>(*this, std::forward<A>(args)...);
  B *made = box.get();
  boxes_.push_back(std::move(box));
  if (!made->open()) {
    made->close();
    return nullptr;
  }
  return made;
}

}  // namespace morix::controller
