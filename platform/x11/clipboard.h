// The CLIPBOARD selection of the display as the clipboard's text: asked for as UTF8_STRING (else
// STRING), large texts taken in pieces (INCR). No owner, or no answer within a second, is no text.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "platform/input/clipboard.h"

namespace plat::x11 {

class Clipboard : public plat::input::ClipboardSource {
 public:
  static constexpr int kTimeoutMs = 1000;
  static constexpr size_t kMaxText = 65535;  // more than the engine ever compares

  explicit Clipboard(Display *display);
  ~Clipboard() override;

  bool has_text() override;
  std::string text() override;

 private:
  bool convert(Atom target, std::string *bytes, Atom *type);
  bool wait_for(int type, XEvent *event, int64_t deadline_ns);
  bool read_property(std::string *bytes, Atom *type);

  Display *display_;
  Window window_;  // receives the conversions; never mapped
  Atom clipboard_, utf8_, incr_, property_;
};

// UTF-8 as the system's single-byte character set (Latin-1); characters beyond it become '?'.
std::string latin1_of_utf8(const std::string &utf8);

}  // namespace plat::x11
