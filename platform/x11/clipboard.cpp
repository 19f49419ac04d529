#include "platform/x11/clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <time.h>

#include <climits>

#include "platform/clock.h"
#include "platform/x11/display.h"

namespace plat::x11 {

std::string latin1_of_utf8(const std::string &utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    unsigned cp = '?';
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
    }
    out.push_back(static_cast<char>(cp <= 0xFF ? cp : '?'));
    i += len;
  }
  return out;
}

Clipboard::Clipboard(Display *display)
    : display_(display),
      clipboard_(XInternAtom(display, "CLIPBOARD", False)),
      utf8_(XInternAtom(display, "UTF8_STRING", False)),
      incr_(XInternAtom(display, "INCR", False)),
      property_(XInternAtom(display, "MORIX_CLIPBOARD", False)) {
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window_, PropertyChangeMask);
}

Clipboard::~Clipboard() {
  if (!display_lost()) XDestroyWindow(display_, window_);
}

bool Clipboard::has_text() {
  return !display_lost() && XGetSelectionOwner(display_, clipboard_) != None;
}

bool Clipboard::wait_for(int type, XEvent *event, int64_t deadline_ns) {
  // Other events stay queued for the backend's loop; only this window's answer is taken.
  for (;;) {
    if (XCheckTypedWindowEvent(display_, window_, type, event)) {
      if (type != PropertyNotify ||
          (event->xproperty.atom == property_ && event->xproperty.state == PropertyNewValue))
        return true;
      continue;
    }
    const int64_t left = deadline_ns - plat::clock::monotonic_ns();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left / 1000000 + 1));
    XEventsQueued(display_, QueuedAfterReading);
  }
}

bool Clipboard::read_property(std::string *bytes, Atom *type) {
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, type,
                         &format, &count, &after, &data) != Success)
    return false;
  if (data) {
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    bytes->append(reinterpret_cast<const char *>(data), count * unit);
    XFree(data);
  }
  return true;
}

bool Clipboard::convert(Atom target, std::string *bytes, Atom *type) {
  bytes->clear();
  XDeleteProperty(display_, window_, property_);
  XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
  XFlush(display_);
  int64_t deadline = plat::clock::monotonic_ns() + int64_t{kTimeoutMs} * 1000000;
  XEvent ev;
  if (!wait_for(SelectionNotify, &ev, deadline) || ev.xselection.property == None) return false;
  // The owner's writing of the answer came before its notice: those property events are old news,
  // and must not be taken for the pieces of a large text.
  XEvent old;
  while (XCheckTypedWindowEvent(display_, window_, PropertyNotify, &old)) {
  }
  if (!read_property(bytes, type)) return false;
  if (*type != incr_) return true;
  // A large text comes in pieces, each announced by a new value of the property; an empty piece
  // ends it.
  bytes->clear();
  for (;;) {
    deadline = plat::clock::monotonic_ns() + int64_t{kTimeoutMs} * 1000000;
    if (!wait_for(PropertyNotify, &ev, deadline)) return false;
    std::string piece;
    Atom piece_type;
    if (!read_property(&piece, &piece_type)) return false;
    if (piece.empty()) break;
    if (bytes->size() < kMaxText * 4) bytes->append(piece);
    *type = piece_type;
  }
  return true;
}

std::string Clipboard::text() {
  if (display_lost()) return "";
  if (!has_text()) return "";
  std::string bytes;
  Atom type = None;
  std::string out;
  if (convert(utf8_, &bytes, &type) && type == utf8_)
    out = latin1_of_utf8(bytes);
  else if (convert(XA_STRING, &bytes, &type))
    out = bytes;
  if (out.size() > kMaxText) out.resize(kMaxText);
  return out;
}

}  // namespace plat::x11
