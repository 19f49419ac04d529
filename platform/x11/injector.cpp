#include "platform/x11/injector.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

#include "platform/messages.h"
#include "platform/vk.h"
#include "platform/x11/display.h"
#include "platform/x11/layout_player.h"

namespace plat::x11 {

void Injector::key(unsigned keycode, bool down) {
  if (down) guardian_.key(keycode, true);
  XTestFakeKeyEvent(inject_, keycode, down ? True : False, CurrentTime);
  queued_ = true;
  held_keys_[keycode] = down;
  keys_.played_key(keycode, down);
  if (!down) {
    restored_[keycode] = false;
    released_keys_.push_back(keycode);
  }
}

void Injector::send() {
  if (!queued_) return;
  XFlush(inject_);
  if (display_lost()) return;  // nothing was written: the guardian still has to release it
  queued_ = false;
  if (inject_ != display_) gate_.take_in();
  // A release is on its way to the server once it has been written: only then may the guardian
  // forget the key. A kill before leaves it to the guardian.
  for (unsigned kc : released_keys_)
    if (!held_keys_[kc] && !restored_[kc]) guardian_.key(kc, false);
  for (unsigned b : released_buttons_)
    if (!held_buttons_[b]) guardian_.button(b, false);
  released_keys_.clear();
  released_buttons_.clear();
}

void Injector::play_on_gate() {
  send();
  if (gate_.display()) inject_ = gate_.display();
}

void Injector::settle() {
  send();
  if (inject_ == display_) return;
  if (!display_lost()) {
    XSync(inject_, False);
    gate_.take_in();
  }
  inject_ = display_;
}

void Injector::move(int x, int y) {
  XTestFakeMotionEvent(inject_, -1, x, y, CurrentTime);
  queued_ = true;
  pointer_known_ = true;
  pointer_x_ = x;
  pointer_y_ = y;
}

void Injector::button(unsigned b, bool down, int x, int y) {
  // A click lands where it was recorded, wherever the pointer was left.
  if (!pointer_known_ || x != pointer_x_ || y != pointer_y_) move(x, y);
  if (down) guardian_.button(b, true);
  XTestFakeButtonEvent(inject_, b, down ? True : False, CurrentTime);
  queued_ = true;
  held_buttons_[b] = down;
  keys_.played_button();
  if (!down) released_buttons_.push_back(b);
}

void Injector::play(const input::EventRecord &e) {
  if (display_lost()) return;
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
      if (layout_player().key(vk, scan, down, inject_, [this](unsigned kc, bool d) { key(kc, d); }))
        break;
      const unsigned kc = keymap_.keycode_for(vk, scan);
      if (kc == 0) return;  // outside a playback: nothing to say it to
      key(kc, down);
      // Shift, Ctrl or Alt let go (the player's corrections do it) is let go whichever key of it
      // the server holds: the person may hold the right one.
      if (!down && (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU))
        for (unsigned other = 8; other < 256; ++other)
          if (other != kc && !held_keys_[other] && keymap_.vk(other, 0) == vk &&
              keys_.key_down(other))
            key(other, false);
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
  if (trap.check() == 0 && s == Success) {
    grabbed_.push_back(deviceid);
    // The grab holds the person's devices apart from the master: its keys now change only with
    // what is played.
    keys_.track(true);
  }
}

void Injector::grab_new_devices() {
  for (int id : devices_.person()) grab(id);
}

void Injector::load_repeat() {
  master_repeats_ = repeat_enabled(XkbUseCoreKbd);
}

void Injector::begin_input() {
  // Autorepeat is a control of each keyboard: the XTEST one repeats a key it holds, and the master
  // takes over the controls of whichever slave it follows. The XTEST keyboard's goes off on the
  // connection the first keys go over, before them, and comes back as the master has it now (the
  // two agree unless a program set them apart); the master's goes off once the person's devices
  // are grabbed (begin), so that the setting does not reach them and stays theirs.
  repeat_restore_.clear();
  repeat_master_ = master_repeats_;
  const auto xtest = static_cast<unsigned>(devices_.xtest_keyboard());
  if (xtest != 0) {
    XkbChangeEnabledControls(inject_, xtest, XkbRepeatKeysMask, 0);
    queued_ = true;
    if (repeat_master_) repeat_restore_.push_back(xtest);
  }
  guardian_.repeat_off(repeat_master_ ? static_cast<int>(xtest) : 0, 0);
  // The first key already goes through the layout player (asking the server anything only when
  // the macro was recorded on another layout).
  layout_player().begin();
}

void Injector::begin() {
  grab_new_devices();
  if (repeat_master_) {
    set_repeat(XkbUseCoreKbd, false);
    repeat_restore_.push_back(XkbUseCoreKbd);
    const bool xtest = !repeat_restore_.empty() && repeat_restore_.front() != XkbUseCoreKbd;
    guardian_.repeat_off(xtest ? devices_.xtest_keyboard() : 0, XkbUseCoreKbd);
  }
  // Turning autorepeat off does not stop a repeat that has begun: the key that started the
  // playback is let go in the server now, as the person is letting go of it into the grab.
  keys_.invalidate();
  const std::bitset<256> down = keys_.keys_down();
  for (unsigned kc = 8; kc < 256; ++kc)
    if (down[kc] && !held_keys_[kc] && !keymap_.is_modifier(kc)) key(kc, false);
  send();
}

void Injector::person_key(unsigned keycode, bool down) {
  if (down || keycode >= 256) return;
  if (restored_[keycode]) {
    // The server has let go of it with the person's release; the XTEST device still holds it.
    key(keycode, false);
  } else if (!grabbed_.empty() && !held_keys_[keycode] && keys_.key_down(keycode)) {
    // The grab took the release of a key the server still holds (a modifier held across the start).
    key(keycode, false);
  } else {
    return;
  }
  send();
}

void Injector::end() {
  for (unsigned kc = 0; kc < held_keys_.size(); ++kc)
    if (held_keys_[kc]) key(kc, false);
  for (unsigned b = 0; b < held_buttons_.size(); ++b)
    if (held_buttons_[b]) button(b, false, pointer_x_, pointer_y_);
  layout_player().end();  // once the keys are up: the spare keycodes they used lose their symbols
  for (unsigned device : repeat_restore_) set_repeat(device, true);
  if (repeat_master_) master_repeats_ = true;
  repeat_restore_.clear();
  repeat_master_ = false;
  guardian_.repeat_on();
  pointer_known_ = false;
  send();
}

std::bitset<256> Injector::person_keys() {
  std::bitset<256> held;
  for (int id : devices_.person()) {
    XDevice *dev = XOpenDevice(display_, static_cast<XID>(id));
    if (!dev) continue;
    if (XDeviceState *state = XQueryDeviceState(display_, dev)) {
      XInputClass *c = state->data;
      for (int i = 0; i < state->num_classes; ++i) {
        if (c->c_class == KeyClass) {
          const auto *k = reinterpret_cast<const XKeyState *>(c);
          for (unsigned kc = 0; kc < 256; ++kc)
            if (k->keys[kc / 8] & (1 << (kc % 8))) held[kc] = true;
        }
        c = reinterpret_cast<XInputClass *>(reinterpret_cast<char *>(c) + c->length);
      }
      XFreeDeviceState(state);
    }
    XCloseDevice(display_, dev);
  }
  return held;
}

void Injector::release_devices() {
  if (grabbed_.empty()) return;
  for (int id : grabbed_) XIUngrabDevice(display_, id, CurrentTime);
  grabbed_.clear();
  keys_.track(false);
  // The server's keys follow the person's devices again: what the person let go of during the grab
  // is let go, and a modifier the person still holds that the playback let go of is pressed again.
  XSync(display_, False);
  keys_.invalidate();
  const std::bitset<256> server = keys_.keys_down();
  const std::bitset<256> person = person_keys();
  for (unsigned kc = 8; kc < 256; ++kc) {
    if (held_keys_[kc]) continue;
    const bool down = server[kc];
    if (down && !person[kc]) {
      key(kc, false);
    } else if (!down && person[kc] && keymap_.is_held_modifier(kc)) {
      guardian_.key(kc, true);
      XTestFakeKeyEvent(inject_, kc, True, CurrentTime);
      queued_ = true;
      restored_[kc] = true;
    }
  }
  send();
  keys_.invalidate();
}

}  // namespace plat::x11
