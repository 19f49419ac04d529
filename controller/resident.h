// What morix run adds to its live session as the resident controller of the instance: it takes
// the playbacks that other programs hand it (morix play, controller/handed_play.h) and plays each
// through its engine's request queue, as a macro key would; and a default macro file it has just
// made is kept the person's own.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "controller/live_desktops.h"
#include "controller/live_session.h"

namespace morix::controller {

class Resident {
 public:
  // After live.begin(): opens the instance's door (a shared instance only).
  Resident(LiveSession &live, const RunCommand &command);
  ~Resident();
  Resident(const Resident &) = delete;
  Resident &operator=(const Resident &) = delete;

  // Readable when a request has come; -1 without a door.
  int fd() const { return knock_fd_; }
  // Takes the request that came, and carries it out or refuses it.
  void answer();
  // On X11: answers from the message loop.
  void answer_on_x11();

  // The headless desktop's next line of standard input, without its end; meanwhile requests are
  // answered, and pump carries each out (it dispatches the session's messages). False at the end of
  // the input.
  bool next_line(std::string *line, const std::function<void()> &pump);

 private:
  void carry_out(uint32_t ticket, int32_t asker, const std::string &bytes);
  void playback_ended();

  LiveSession &live_;
  int knock_fd_ = -1;
  bool on_x11_ = false;
  std::atomic<bool> stopping_{false};
  std::thread waiter_;
  uint32_t playing_for_ = 0;      // the ticket of the playback being played for another program
  LiveOptions saved_;             // the session's options, given back when it has ended
  std::function<void()> before_;  // what the session did after a playback before
  std::string input_;             // what standard input gave beyond the last line
  bool input_ended_ = false;
};

}  // namespace morix::controller
