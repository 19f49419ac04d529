// Plays a macro recorded on one keyboard layout on another so that it types the same characters.
// Each recorded key that made a character (or a dead key) on the recording's layout, at the level
// its Shift, AltGr and Caps Lock gave, is typed as that character on this layout: by the key and
// level that make it here, with Shift and AltGr pressed or released around it as needed, or by a
// spare keycode bound to it for the rest of the playback. Keys that make no character (F-keys,
// arrows, Enter, modifiers on their own) play as keys by their virtual key. It works on the two
// layouts' tables alone; what it decides comes out as strokes for the server.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/x11/keymap.h"

namespace plat::x11 {

struct Stroke {
  enum Kind : uint8_t { Press, Release, Bind };
  Kind kind = Press;
  unsigned keycode = 0;
  unsigned long keysym = 0;  // Bind: what the keycode makes from now on, on either level
  friend bool operator==(const Stroke &, const Stroke &) = default;
};

// A recorded key that this keyboard cannot type: its virtual key, and the symbol it made on the
// recording's layout (NoSymbol when not known).
struct Untypable {
  uint16_t vk = 0;
  unsigned long keysym = 0;
};

class Typist {
 public:
  // The keymaps must outlive the typist. locked: the modifiers locked on the server as the
  // playback starts (Caps Lock), taken to have been so when the macro was recorded too. With the
  // same keymap for both, keys play by keycode, and only those that no key makes take a spare
  // keycode.
  Typist(const Keymap &recorded, const Keymap &current, unsigned locked);

  // Appends the strokes that play a recorded key event. False when nothing can type it, with
  // *missing saying what it was (a release whose press was not played sends nothing and is no
  // failure).
  bool key(uint16_t vk, ScanCode scan, bool down, std::vector<Stroke> *out, Untypable *missing);

 private:
  // A combination of the level modifiers (Shift, AltGr) and the key that makes a keysym with it.
  struct Way {
    unsigned keycode = 0;
    unsigned mods = 0;
  };
  unsigned recorded_key(uint16_t vk, ScanCode scan) const;
  bool find(unsigned long keysym, unsigned near, Way *way) const;
  unsigned held_level_mods() const;
  unsigned key_of_modifier(unsigned bit) const;
  unsigned spare_for(unsigned long keysym, std::vector<Stroke> *out);
  void press(unsigned keycode, std::vector<Stroke> *out);
  void release(unsigned keycode, std::vector<Stroke> *out);
  // Presses the key with the level modifiers set to mods, and puts them back as they were.
  void press_with(const Way &way, std::vector<Stroke> *out);
  // The key to press for a key that makes no character (a modifier, a function key); 0 for none.
  unsigned plain_key(uint16_t vk, ScanCode scan, unsigned recorded, unsigned long role) const;

  const Keymap &recorded_, &current_;
  const bool same_;
  unsigned recorded_level_mods_ = 0, current_level_mods_ = 0;
  std::array<unsigned, 256> recorded_held_{};  // the level modifiers each recorded key holds
  unsigned recorded_lock_ = 0, current_lock_ = 0;
  std::bitset<256> down_;                      // the keys of this keyboard the typist holds
  std::array<uint8_t, 256> played_for_key_{};  // recorded keycode -> the keycode played for it
  std::array<uint8_t, 256> played_for_vk_{};   // the same for keys known by virtual key alone
  std::vector<unsigned> spares_;               // keycodes without symbols, the next one last
  std::vector<std::pair<unsigned long, unsigned>> bound_;  // keysym -> spare keycode
};

}  // namespace plat::x11
