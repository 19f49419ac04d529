#include "platform/x11/display.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace plat::x11 {

namespace {
thread_local ErrorTrap *t_trap = nullptr;

std::atomic<bool> g_lost{false};
std::mutex g_lost_mutex;
std::string g_lost_name;  // GUARDED_BY(g_lost_mutex)
int g_lost_fd = -1;

// Xlib calls this first; what to do about it is the exit handler's.
int on_io_error(Display *) {
  return 0;
}

// Returning leaves the connection dead rather than ending the process. Several threads may get here
// at once (each has a connection of its own); the program's thread ends the work, once.
void on_connection_lost(Display *display, void *) {
  {
    std::lock_guard<std::mutex> lock(g_lost_mutex);
    if (g_lost_name.empty()) g_lost_name = DisplayString(display);
  }
  g_lost.store(true);
  if (g_lost_fd >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(g_lost_fd, &one, sizeof one);
  }
}
}  // namespace

// Errors outside a trap come from requests whose failure nothing depends on (a property of a window
// that has just gone); they are ignored rather than ending the process.
int on_x_error(Display *display, XErrorEvent *event) {
  for (ErrorTrap *t = t_trap; t; t = t->outer_)
    if (t->display_ == display && event->serial >= t->first_serial_) {
      if (t->error_ == 0) t->error_ = event->error_code;
      t->failed_.push_back(event->serial);
      break;
    }
  return 0;
}

void init_xlib() {
  static bool done = false;
  if (done) return;
  done = true;
  XInitThreads();
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_io_error);
  g_lost_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

bool display_lost() {
  return g_lost.load();
}

std::string lost_display_name() {
  std::lock_guard<std::mutex> lock(g_lost_mutex);
  return g_lost_name;
}

int lost_fd() {
  return g_lost_fd;
}

Display *open_display(const std::string &name, std::string *error) {
  const char *chosen = name.empty() ? std::getenv("DISPLAY") : name.c_str();
  if (chosen == nullptr || *chosen == 0) {
    *error = "no X display: DISPLAY is not set";
    return nullptr;
  }
  Display *d = XOpenDisplay(chosen);
  if (d == nullptr)
    *error = std::string("cannot open X display \"") + chosen + "\"";
  else
    XSetIOErrorExitHandler(d, on_connection_lost, nullptr);
  return d;
}

bool check_extensions(Display *display, Extensions *found, std::string *error) {
  auto missing = [&](const char *what) {
    *error = std::string("X display \"") + DisplayString(display) + "\" lacks the " + what +
             " extension";
    return false;
  };
  int event, err, major, minor;
  if (!XTestQueryExtension(display, &event, &err, &major, &minor)) return missing("XTEST");
  if (!XRecordQueryVersion(display, &major, &minor)) return missing("RECORD");
  if (!XQueryExtension(display, "XInputExtension", &found->xi_opcode, &found->xi_event, &err))
    return missing("XInputExtension");
  major = 2;
  minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
    return missing("XInputExtension 2.2");
  major = XkbMajorVersion;
  minor = XkbMinorVersion;
  int opcode;
  if (!XkbQueryExtension(display, &opcode, &found->xkb_event, &err, &major, &minor))
    return missing("XKEYBOARD");
  found->xres = XResQueryExtension(display, &event, &err) != 0;
  return true;
}

// Errors of requests made before the trap are told apart by their sequence numbers.
ErrorTrap::ErrorTrap(Display *display)
    : display_(display), first_serial_(NextRequest(display)), outer_(t_trap) {
  t_trap = this;
}

ErrorTrap::~ErrorTrap() {
  if (!finished_) t_trap = outer_;
}

int ErrorTrap::finish() {
  if (!finished_) {
    XSync(display_, False);
    finished_ = true;
    t_trap = outer_;
  }
  return error_;
}

}  // namespace plat::x11
