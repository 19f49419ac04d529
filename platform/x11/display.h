// Connections to the X server: opening them with a clear error, the extensions the backend needs,
// and trapping the errors of requests that may fail (a window that has gone, a key another client
// holds).
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace plat::x11 {

struct Extensions {
  int xi_opcode = 0;  // XInputExtension (2.2 or later): raw events, device grabs
  int xi_event = 0;   // first XI1 event type, as RECORD reports device events
  int xkb_event = 0;  // XKEYBOARD's event type: changes of the keyboard's mapping
  bool xres = false;  // X-Resource: the program of a window that does not say its pid
};

// Makes Xlib safe for a second thread with a connection of its own, and replaces its error
// handlers (whose default ends the process) by ones that count errors and note a lost display.
// Call once before the first connection is opened.
void init_xlib();

// Opens a connection to the display (empty: $DISPLAY). Null with *error naming the display. When
// the connection breaks, Xlib does not end the process: the connection goes dead (every later call
// on it does nothing), display_lost() becomes true and lost_fd() readable, in whichever thread
// noticed; the program's own thread then ends what it does.
Display *open_display(const std::string &name, std::string *error);

// Whether a connection of the program to the X server broke, and the name of its display.
bool display_lost();
std::string lost_display_name();
// An eventfd that becomes readable when a connection breaks; -1 before init_xlib().
int lost_fd();
// Checks XTEST, RECORD, XInputExtension 2.2, XKEYBOARD (and whether X-Resource is there). False
// with *error naming the missing extension.
bool check_extensions(Display *display, Extensions *found, std::string *error);

// Catches the errors of the requests made on one connection from the trap's construction on.
// check() tells the first error code (0: none) of requests whose replies have arrived, which is
// every request that returns something; finish() first syncs, for requests that return nothing.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display *display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap &) = delete;
  ErrorTrap &operator=(const ErrorTrap &) = delete;
  int check() const { return error_; }
  int finish();
  // The sequence numbers of the requests that failed, in order; complete after finish().
  const std::vector<unsigned long> &failed_requests() const { return failed_; }

 private:
  Display *display_;
  unsigned long first_serial_;
  ErrorTrap *outer_;
  int error_ = 0;
  std::vector<unsigned long> failed_;
  bool finished_ = false;
  friend int on_x_error(Display *, XErrorEvent *);
};

}  // namespace plat::x11
