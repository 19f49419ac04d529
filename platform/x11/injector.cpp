#include "platform/x11/injector.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

#include "platform/messages.h"
#include "platform/x11/display.h"
#include "platform/x11/layout_player.h"

namespace plat::x11 {

void Injector::key(unsigned keycode, bool down) {
  XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
  held_keys_[keycode] = down;
  guardian_.key(keycode, down);
}

void Injector::move(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  pointer_known_ = true;
  pointer_x_ = x;
  pointer_y_ = y;
}

void Injector::button(unsigned b, bool down, int x, int y) {
  // A click lands where it was recorded, wherever the pointer was left.
  if (!pointer_known_ || x != pointer_x_ || y != pointer_y_) move(x, y);
  XTestFakeButtonEvent(display_, b, down ? True : False, CurrentTime);
  held_buttons_[b] = down;
  guardian_.button(b, down);
}

void Injector::play(const input::EventRecord &e) {
  const int x = e.paramL, y = e.paramH;
  switch (e.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const auto vk = static_cast<uint16_t>(e.paramL & 0xFF);
      const ScanCode scan{static_cast<uint8_t>(e.paramL >> 8),
                          (e.paramH & input::kExtendedKey) != 0};
      // Keys recorded on another keyboard layout, and keys that no key of this keyboard makes.
      const bool down = e.message == WM_KEYDOWN || e.message == WM_SYSKEYDOWN;
      if (layout_player().key(vk, scan, down, [this](unsigned kc, bool d) { key(kc, d); })) break;
      const unsigned kc = keymap_.keycode_for(vk, scan);
      if (kc == 0) {
        ++missing_;
        return;
      }
      key(kc, e.message == WM_KEYDOWN || e.message == WM_SYSKEYDOWN);
      break;
    }
    case WM_MOUSEMOVE:
      move(x, y);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      button(1, true, x, y);
      break;
    case WM_LBUTTONUP:
      button(1, false, x, y);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      button(2, true, x, y);
      break;
    case WM_MBUTTONUP:
      button(2, false, x, y);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      button(3, true, x, y);
      break;
    case WM_RBUTTONUP:
      button(3, false, x, y);
      break;
    default:
      return;
  }
  XFlush(display_);
  keys_.invalidate();
}

bool Injector::repeat_enabled(unsigned device) {
  XkbDescPtr desc = XkbAllocKeyboard();
  if (!desc) return false;
  desc->device_spec = device;
  bool on = false;
  if (XkbGetControls(display_, XkbAllControlsMask, desc) == Success && desc->ctrls)
    on = (desc->ctrls->enabled_ctrls & XkbRepeatKeysMask) != 0;
  XkbFreeKeyboard(desc, 0, True);
  return on;
}

void Injector::set_repeat(unsigned device, bool on) {
  XkbChangeEnabledControls(display_, device, XkbRepeatKeysMask, on ? XkbRepeatKeysMask : 0);
}

void Injector::grab(int deviceid) {
  if (std::find(grabbed_.begin(), grabbed_.end(), deviceid) != grabbed_.end()) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  for (int type : {XI_KeyPress, XI_KeyRelease, XI_ButtonPress, XI_ButtonRelease, XI_Motion})
    XISetMask(bits, type);
  XIEventMask mask{deviceid, static_cast<int>(sizeof bits), bits};
  ErrorTrap trap(display_);
  const Status s = XIGrabDevice(display_, deviceid, DefaultRootWindow(display_), CurrentTime, None,
                                XIGrabModeAsync, XIGrabModeAsync, False, &mask);
  if (trap.check() == 0 && s == Success) grabbed_.push_back(deviceid);
}

void Injector::grab_new_devices() {
  for (int id : devices_.person()) grab(id);
}

void Injector::begin() {
  layout_player().begin();
  grab_new_devices();
  // Autorepeat is a control of each keyboard: the XTEST one repeats a key it holds, and the master
  // takes over the controls of whichever slave it follows.
  repeat_restore_.clear();
  // The device whose autorepeat this turned off, 0 when it was off already (or there is none).
  auto turn_off = [this](unsigned device) {
    if (device == 0 || !repeat_enabled(device)) return 0;
    set_repeat(device, false);
    repeat_restore_.push_back(device);
    return static_cast<int>(device);
  };
  const int xtest = turn_off(static_cast<unsigned>(devices_.xtest_keyboard()));
  const int master = turn_off(XkbUseCoreKbd);
  guardian_.repeat_off(xtest, master);
  XFlush(display_);
}

void Injector::end() {
  for (unsigned kc = 0; kc < held_keys_.size(); ++kc)
    if (held_keys_[kc]) key(kc, false);
  for (unsigned b = 0; b < held_buttons_.size(); ++b)
    if (held_buttons_[b]) button(b, false, pointer_x_, pointer_y_);
  layout_player().end();  // once the keys are up: the spare keycodes they used lose their symbols
  for (unsigned device : repeat_restore_) set_repeat(device, true);
  repeat_restore_.clear();
  guardian_.repeat_on();
  pointer_known_ = false;
  XFlush(display_);
  keys_.invalidate();
}

void Injector::release_devices() {
  if (grabbed_.empty()) return;
  for (int id : grabbed_) XIUngrabDevice(display_, id, CurrentTime);
  grabbed_.clear();
  // A key the person released while the devices were grabbed can stay down in the master; what no
  // keyboard of the person holds any more is let go.
  XSync(display_, False);
  keys_.invalidate();
  char person[32] = {};
  for (int id : devices_.person()) {
    XDevice *dev = XOpenDevice(display_, static_cast<XID>(id));
    if (!dev) continue;
    if (XDeviceState *state = XQueryDeviceState(display_, dev)) {
      XInputClass *c = state->data;
      for (int i = 0; i < state->num_classes; ++i) {
        if (c->c_class == KeyClass) {
          auto *k = reinterpret_cast<XKeyState *>(c);
          for (int b = 0; b < 32; ++b) person[b] = static_cast<char>(person[b] | k->keys[b]);
        }
        c = reinterpret_cast<XInputClass *>(reinterpret_cast<char *>(c) + c->length);
      }
      XFreeDeviceState(state);
    }
    XCloseDevice(display_, dev);
  }
  for (unsigned kc = 8; kc < 256; ++kc)
    if (keys_.key_down(kc) && !(person[kc / 8] & (1 << (kc % 8))) && !held_keys_[kc])
      XTestFakeKeyEvent(display_, kc, False, CurrentTime);
  XFlush(display_);
  keys_.invalidate();
}

}  // namespace plat::x11
