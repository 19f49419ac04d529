// The X11 desktop of a program that only shows its windows there (the viewer): one connection, the
// layer's windows on it and their input; no hotkeys, no recording, no playback, no other program's
// windows.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <memory>

#include "platform/clock.h"
#include "platform/window/backend.h"
#include "platform/x11/display.h"
#include "platform/x11/key_event.h"
#include "platform/x11/keymap.h"
#include "platform/x11/windows.h"
#include "platform/x11/x11.h"
#include "platform/x11_drawing/surfaces.h"

namespace plat::x11 {

namespace {

// Owns the connection, which the surfaces and the focus helper both use, so it has to be closed
// after them. Input is taken in only inside wait_input() and poll_input().
class WindowsOnlyDesktop : public win::Backend {
 public:
  // On failure the object may be half built; the destructor copes with that, as each part is still
  // null until made.
  bool open(const std::string &name, std::string *error) {
    init_xlib();
    display_ = open_display(name, error);
    if (!display_) return false;
    keymap_.load(display_);
    XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                    XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
    int xkb_error = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion, opcode = 0;
    // Fills xkb_event_ with the single event code that XKB events share; service() treats 0 as
    // having none to compare with.
    XkbQueryExtension(display_, &opcode, &xkb_event_, &xkb_error, &xkb_major, &xkb_minor);
    // Only to hand the focus to a window the way the window manager wants it asked.
    focus_ = std::make_unique<Windows>(display_, false);
    surfaces_ = std::make_unique<Surfaces>(
        display_, Surfaces::Desk{[this](unsigned keycode, unsigned state, Time time) {
                                   return key_event(keymap_, keycode, state, time);
                                 },
                                 [this](Window w) { focus_->activate(focus_->proxy_of(w)); }});
    return surfaces_->start(error);
  }

  ~WindowsOnlyDesktop() override {
    if (display_lost()) {
      // Nothing may be asked of a broken connection.
      static_cast<void>(surfaces_.release());
      return;
    }
    // The surfaces go first because their callback uses focus_.
    surfaces_.reset();
    focus_.reset();
    if (display_) XCloseDisplay(display_);
  }

  void fit_screen() { surfaces_->fit_screen(); }

  void present() override {
    if (!display_lost()) surfaces_->present();
  }
  bool shows_windows() const override { return true; }

  // True can also mean that the file watch woke the wait, with no window input at all.
  bool wait_input() override {
    service(true);
    return !display_lost();
  }
  void poll_input() override { service(false); }

 private:
  void service(bool block) {
    if (display_lost()) {
      win::device_lost();
      return;
    }
    pollfd fds[3] = {{ConnectionNumber(display_), POLLIN, 0},
                     {win::file_watch_descriptor(), POLLIN, 0},
                     {lost_fd(), POLLIN, 0}};
    // Events Xlib has already read no longer make the socket readable, so polling with them queued
    // could block while there is work to do. When poll is skipped, revents stay 0 and the test
    // below relies on display_lost() alone.
    const bool queued = XEventsQueued(display_, QueuedAlready) > 0;
    if (!queued) poll(fds, 3, block ? -1 : 0);
    if (display_lost() || (fds[2].revents & POLLIN)) {
      win::device_lost();
      return;
    }
    while (XPending(display_) > 0) {
      XEvent ev;
      XNextEvent(display_, &ev);
      if (ev.type == MappingNotify || (xkb_event_ && ev.type == xkb_event_)) {
        // This refreshes Xlib's own tables and accepts only the core event; keymap_ is a separate
        // copy and is reloaded for either kind.
        if (ev.type == MappingNotify) XRefreshKeyboardMapping(&ev.xmapping);
        keymap_.load(display_);
        continue;
      }
      surfaces_->take_event(ev);
    }
    // Runs once the queue is drained, so the focus is settled on the whole batch of events, not on
    // one in the middle.
    surfaces_->settle_focus();
  }

  Display *display_ = nullptr;
  int xkb_event_ = 0;
  Keymap keymap_;
  std::unique_ptr<Windows> focus_;
  std::unique_ptr<Surfaces> surfaces_;
};

}  // namespace

// The old backend is stopped first, so a failed open does not bring it back. The window layer is
// reset before the new backend is installed, and shown is taken before the move because desktop is
// null afterwards.
bool start_windows(const std::string &display, std::string *error) {
  stop();
  auto desktop = std::make_unique<WindowsOnlyDesktop>();
  if (!desktop->open(display, error)) return false;
  plat::ui_start_headless(80, 25);  // a clean window layer
  clock::use_real();
  WindowsOnlyDesktop *shown = desktop.get();
  win::set_backend(std::move(desktop));
  shown->fit_screen();
  return true;
}

}  // namespace plat::x11
