// Key tables of the X11 backend: X keycodes and keysyms to virtual keys and scan codes, and back
// for playing keys through the server.
#pragma once

#include <array>
#include <cstdint>

#include "platform/x11/layout.h"

// Xlib's own declaration; repeating it keeps Xlib's macros (None, Bool, ...) out of our users.
typedef struct _XDisplay Display;

namespace plat::x11 {

// Set-1 scan code of a key: the byte stored in the high half of a key event's paramL, and whether
// it carries the E0 prefix (extended keys).
struct ScanCode {
  uint8_t code = 0;
  bool extended = false;
  friend bool operator==(const ScanCode &, const ScanCode &) = default;
};

// The servers we run on number keys as the Linux input layer does, plus 8. Pause has no scan code
// of its own (it sends E1 1D 45); it is told apart from Num Lock (45) by the extended flag.
ScanCode scan_of_keycode(unsigned keycode);  // {0,false} when the key has no scan code
unsigned keycode_of_scan(ScanCode scan);     // 0 when no key has that scan code

// The virtual key of a keysym found on a key's first level (unshifted); shifted symbols such as
// "colon" have none. Letters give 'A'..'Z' in either case.
uint16_t vk_of_keysym(unsigned long keysym);
// The keysym a key of that virtual key has on its first level on a US keyboard (F13 for VK_F13);
// NoSymbol when none has.
unsigned long keysym_of_vk(uint16_t vk);

// The server's key mapping, read once and consulted per event without a round trip.
class Keymap {
 public:
  // Reads the server's mapping; call again on MappingNotify.
  void load(Display *display);
  // Takes the keys of a layout read or compiled elsewhere.
  void build(Layout layout);
  const Layout &layout() const { return layout_; }
  bool operator==(const Keymap &) const = default;

  // The key's virtual key in the given event state; 0 when it has none. Only the first level of the
  // first group counts, so the layout's shifted symbols and other groups do not change the key. The
  // keypad gives digits when the state has Num Lock and no Shift, and navigation keys otherwise.
  // The keys of the main block (the letters, the digits and the punctuation around them) have the
  // virtual keys that Windows gives them on the layout: its own table for de and fr, else the
  // letter or digit they carry, the punctuation key of their first symbol, or the US key of their
  // place.
  uint16_t vk(unsigned keycode, unsigned state) const;
  // The key to press for vk: the key made for it rather than one that also makes it (Left rather
  // than the keypad's 4). The keypad's digits need Num Lock on, which is up to the caller. 0 when
  // no key makes vk.
  unsigned keycode_of_vk(uint16_t vk) const;
  // The key to play for a recorded event: the key of its scan code when that key makes vk (so the
  // right Ctrl stays the right Ctrl), else keycode_of_vk(vk).
  unsigned keycode_for(uint16_t vk, ScanCode scan) const;

  // Modifier bits of Num Lock and of Alt_L in the server's modifier map; 0 when no modifier has
  // them.
  unsigned numlock_mask() const { return numlock_mask_; }
  unsigned alt_mask() const { return alt_mask_; }
  // Whether the key is in the server's modifier map (Shift, Ctrl, Alt, the locks ...): such a key
  // never repeats.
  bool is_modifier(unsigned keycode) const { return keycode < 256 && modifiers_of_key_[keycode]; }
  // Whether the key is a modifier that acts while it is held (Shift, Ctrl, Alt, AltGr ...), not a
  // lock that a press toggles.
  bool is_held_modifier(unsigned keycode) const {
    return keycode < 256 && (modifiers_of_key_[keycode] & ~(kLockMask | numlock_mask_)) != 0;
  }

 private:
  struct Key {
    uint16_t vk = 0;          // by the key's name for F13 and up, else by its first level
    uint16_t numlock_vk = 0;  // keypad keys: the virtual key with Num Lock on
    bool operator==(const Key &) const = default;
  };
  bool makes(unsigned keycode, uint16_t vk) const;

  Layout layout_;
  std::array<Key, 256> keys_{};
  std::array<uint8_t, 256> keycode_of_vk_{};
  static constexpr unsigned kLockMask = 1u << 1;  // X.h's LockMask
  std::array<uint8_t, 256> modifiers_of_key_{};   // the modifier bits each key sets
  unsigned numlock_mask_ = 0;
  unsigned alt_mask_ = 0;
};

}  // namespace plat::x11
