// The X11 display for one live command: the backend, the signals that end the command, and the
// grabs of the keys bound in the macro file.
#pragma once

#include <morix/records.h>
#include <signal.h>

#include <string>
#include <vector>

#include "controller/file_changes.h"
#include "controller/live_session.h"
#include "platform/types.h"

namespace morix::controller {

class X11Desktop {
 public:
  X11Desktop() = default;
  X11Desktop(const X11Desktop &) = delete;
  X11Desktop &operator=(const X11Desktop &) = delete;
  ~X11Desktop();

  // Starts the backend on the display (empty: $DISPLAY); false, said on standard error, when it
  // cannot.
  bool start(const std::string &display);

  // Grabs the keys of every hotkey and macro of the file, and extra; reports those another program
  // holds.
  void grab(const std::vector<KEY> &extra = {});
  // Grabs again whenever the session or another program of the instance changes the file (after
  // the recording or playback that goes on then), and whenever the keyboard mapping changes.
  void keep_grabs(LiveSession *session, std::vector<KEY> extra = {});

  // What a session on the display does before a question, after a recording, and when the program
  // is stopped during a playback.
  void attach(LiveSession &live);
  // Retrieves and dispatches messages until the loop is told to end.
  static void loop();

  // Whether SIGINT, SIGTERM or SIGHUP ended the message loop.
  bool signalled() const { return signalled_; }

 private:
  // Ctrl+Z: a stopped program must hold no grab, or the next hotkey would freeze the keyboard until
  // it goes on. The grabs are let go, the program stops, and it grabs again once it is continued.
  void stop_for_job_control();
  // The file changed: its keys are grabbed now, or once the recording or playback is over.
  void file_changed();
  void grab_when_idle();
  // Grabs that the hotkey thread did not apply in time are asked for once more a second later.
  void retry_later();
  void watch_file();

  // Wakes the desktop's wait once the display is gone (see start()).
  static LRESULT ending_proc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam);
  HWND ending_window_ = 0;

  int signal_fd_ = -1, retry_fd_ = -1, ending_fd_ = -1;
  sigset_t old_mask_{};
  bool signalled_ = false;
  LiveSession *session_ = nullptr;
  LiveSession *keeping_ = nullptr;  // the session whose keys are kept grabbed
  bool grab_pending_ = false;       // the file changed during a recording or playback
  FileChanges changes_;
  std::vector<KEY> grabbed_, extra_;
};

}  // namespace morix::controller
