// The key state on the display: what the server's devices hold now (GetKeyState, so that the
// engine's state corrections work against the real Shift, Ctrl and Alt) and what the person's own
// devices did (GetAsyncKeyState: only the person's Escape interrupts a playback, not one it plays).
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>

#include "platform/keystate.h"
#include "platform/x11/keymap.h"

namespace plat::x11 {

class KeyState : public plat::keystate::Source {
 public:
  KeyState(Display *display, const Keymap &keymap) : display_(display), keymap_(keymap) {}

  int16_t key_state(uint16_t vk) override;
  int16_t async_key_state(uint16_t vk) override;

  // The server's state may have changed (an event arrived): ask it again when needed.
  void invalidate() { pointer_known_ = keys_known_ = false; }
  // While on, nothing but what is played changes the server's keys (the person's devices are
  // grabbed apart from the master), so a played key updates what is known instead of making it
  // unknown: a playback asks the server once.
  void track(bool on) {
    tracking_ = on;
    invalidate();
  }
  // A key or button was played. Like the master device, the last press or release of a key wins.
  void played_key(unsigned keycode, bool down);
  void played_button() { pointer_known_ = false; }
  // Called before each query, so that it answers after what was played.
  void before_query(std::function<void()> settle) { settle_ = std::move(settle); }
  // The modifier and button mask is known without asking (the state a frozen keyboard's event
  // carries).
  void use_mask(unsigned mask) {
    mask_ = mask;
    pointer_known_ = true;
  }
  // A key or button of the person's devices went down or up.
  void person_key(unsigned keycode, bool down);
  void person_button(unsigned button, bool down);
  bool person_holds_key(uint16_t vk) const { return person_[vk & 0xFF].down; }
  // The modifier and button mask the server reports now.
  unsigned mask();
  // Whether the server has the key down now.
  bool key_down(unsigned keycode);
  std::bitset<256> keys_down();

 private:
  struct Person {
    bool down = false;
    bool pressed_since = false;
  };
  void person_vk(uint16_t vk, bool down);

  Display *display_;
  const Keymap &keymap_;
  bool pointer_known_ = false, keys_known_ = false, tracking_ = false;
  std::function<void()> settle_;
  unsigned mask_ = 0;
  char keys_[32] = {};
  std::array<Person, 256> person_{};
};

}  // namespace plat::x11
