// Input for tests and benchmarks on a private X server, injected as if it came from the
// server's own devices: XTest device events on Xvfb's slave devices "Xvfb keyboard" and
// "Xvfb mouse", so that XI2 clients see those devices as the source rather than the XTEST ones.
//
// Xvfb's mouse is a relative device whose axes have no range; an absolute XTest device motion
// on it is taken in screen coordinates, so move() lands exactly where asked.
//
// Each call is flushed at once; sync() also waits until the server has processed it.
//
// In a GoogleTest file, include this after <gtest/gtest.h>: X.h's None macro breaks gtest's
// None type.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testsupport {

class Hardware {
 public:
  Hardware() = default;
  ~Hardware() { close(); }
  Hardware(const Hardware &) = delete;
  Hardware &operator=(const Hardware &) = delete;

  // Connects to display (":N") and opens its Xvfb devices; false when the display, XTEST,
  // XInput 2 or one of the devices is missing.
  bool open(const std::string &display) {
    close();
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) return false;
    int event_base, error_base, major, minor;
    int opcode;
    if (!XTestQueryExtension(dpy_, &event_base, &error_base, &major, &minor) ||
        !XQueryExtension(dpy_, "XInputExtension", &opcode, &event_base, &error_base)) {
      close();
      return false;
    }
    major = 2;
    minor = 0;
    if (XIQueryVersion(dpy_, &major, &minor) != Success) {
      close();
      return false;
    }
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(dpy_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      const std::string name = devices[i].name;
      if (name == "Xvfb keyboard" && devices[i].use == XISlaveKeyboard) {
        keyboard_id_ = devices[i].deviceid;
      } else if (name == "Xvfb mouse" && devices[i].use == XISlavePointer) {
        mouse_id_ = devices[i].deviceid;
        for (int c = 0; c < devices[i].num_classes; ++c)
          if (devices[i].classes[c]->type == XIButtonClass)
            mouse_buttons_ =
                reinterpret_cast<XIButtonClassInfo *>(devices[i].classes[c])->num_buttons;
      }
    }
    XIFreeDeviceInfo(devices);
    if (keyboard_id_ < 0 || mouse_id_ < 0) {
      close();
      return false;
    }
    keyboard_ = XOpenDevice(dpy_, static_cast<XID>(keyboard_id_));
    mouse_ = XOpenDevice(dpy_, static_cast<XID>(mouse_id_));
    if (!keyboard_ || !mouse_) {
      close();
      return false;
    }
    XSync(dpy_, False);
    return true;
  }

  void close() {
    if (dpy_) {
      if (keyboard_) XCloseDevice(dpy_, keyboard_);
      if (mouse_) XCloseDevice(dpy_, mouse_);
      XCloseDisplay(dpy_);
    }
    dpy_ = nullptr;
    keyboard_ = mouse_ = nullptr;
    keyboard_id_ = mouse_id_ = -1;
    mouse_buttons_ = 0;
  }

  Display *display() const { return dpy_; }
  // XI2 device ids, for checking an event's source.
  int keyboard_id() const { return keyboard_id_; }
  int mouse_id() const { return mouse_id_; }
  int mouse_buttons() const { return mouse_buttons_; }

  // Throws std::invalid_argument when no key of the keyboard has sym: a test must not pass by
  // silently leaving keys out.
  void key(KeySym sym, bool down) {
    XTestFakeDeviceKeyEvent(connection(), keyboard_, keycode(sym), down ? True : False, nullptr, 0,
                            CurrentTime);
    XFlush(dpy_);
  }

  void tap(KeySym sym) {
    key(sym, true);
    key(sym, false);
  }

  // Presses mods in order, taps key, releases mods in reverse order.
  void chord(std::initializer_list<KeySym> mods, KeySym k) {
    for (KeySym m : mods) key(m, true);
    tap(k);
    for (auto it = std::rbegin(mods); it != std::rend(mods); ++it) key(*it, false);
  }

  // Types ASCII text with the server's keymap (Xvfb's is the us layout) the way a typist does:
  // on the main block, with Shift around each character on a key's shifted level. '\n' is Return
  // and '\t' Tab. Throws std::invalid_argument for other characters or ones the keymap lacks.
  void type(const std::string &text) {
    for (char c : text) {
      KeySym sym;
      if (c == '\n')
        sym = XK_Return;
      else if (c == '\t')
        sym = XK_Tab;
      else if (c >= 0x20 && c <= 0x7e)
        sym = static_cast<KeySym>(c);  // printable ASCII keysyms are their code points
      else
        throw std::invalid_argument(std::string("Hardware::type: cannot type '") + c + "'");
      KeyCode code;
      bool shift;
      if (!typing_key(sym, code, shift))
        throw std::invalid_argument(std::string("Hardware::type: no key for '") + c + "'");
      if (shift) key(XK_Shift_L, true);
      code_event(code, true);
      code_event(code, false);
      if (shift) key(XK_Shift_L, false);
    }
  }

  // Xvfb's mouse has only three buttons; the wheel (4..7) and further buttons go through the
  // core XTEST pointer instead, so their XI2 source is the XTEST device.
  void button(int b, bool down) {
    Display *d = connection();
    if (b >= 1 && b <= mouse_buttons_)
      XTestFakeDeviceButtonEvent(d, mouse_, static_cast<unsigned>(b), down ? True : False, nullptr,
                                 0, CurrentTime);
    else
      XTestFakeButtonEvent(d, static_cast<unsigned>(b), down ? True : False, CurrentTime);
    XFlush(dpy_);
  }

  void click(int b) {
    button(b, true);
    button(b, false);
  }

  // Absolute root coordinates.
  void move(int x, int y) {
    int axes[2] = {x, y};
    XTestFakeDeviceMotionEvent(connection(), mouse_, False, 0, axes, 2, CurrentTime);
    XFlush(dpy_);
  }

  // Returns once the server has processed every event sent so far.
  void sync() { XSync(connection(), False); }

 private:
  Display *connection() const {
    if (!dpy_) throw std::logic_error("Hardware used before a successful open()");
    return dpy_;
  }

  void code_event(KeyCode code, bool down) {
    XTestFakeDeviceKeyEvent(connection(), keyboard_, code, down ? True : False, nullptr, 0,
                            CurrentTime);
    XFlush(dpy_);
  }

  // The lowest keycode with sym on its first or second level. XKeysymToKeycode would rather
  // find '(' and '<' on keys of their own that Xvfb's keymap also has (a keypad parenthesis,
  // the extra key of 102-key boards); the main block has the lowest keycodes.
  bool typing_key(KeySym sym, KeyCode &code, bool &shift) const {
    int min_code, max_code;
    XDisplayKeycodes(connection(), &min_code, &max_code);
    for (int k = min_code; k <= max_code; ++k) {
      for (unsigned level : {0u, 1u}) {
        if (XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(k), 0, level) == sym) {
          code = static_cast<KeyCode>(k);
          shift = level == 1;
          return true;
        }
      }
    }
    return false;
  }

  KeyCode keycode(KeySym sym) const {
    const KeyCode code = XKeysymToKeycode(connection(), sym);
    if (code == 0) {
      const char *name = XKeysymToString(sym);
      throw std::invalid_argument(std::string("Hardware: no key for keysym ") +
                                  (name ? name : std::to_string(sym)));
    }
    return code;
  }

  Display *dpy_ = nullptr;
  XDevice *keyboard_ = nullptr;
  XDevice *mouse_ = nullptr;
  int keyboard_id_ = -1;
  int mouse_id_ = -1;
  int mouse_buttons_ = 0;
};

}  // namespace testsupport
