/*
 * Turns recorded key events into strokes that make the same characters on another layout, without
 * sending anything itself. key() works out the symbol a recorded key made, find() picks the
 * cheapest key and level modifiers that make it here, press_with() wraps the press in the modifier
 * changes, and spare_for() binds a keycode when no key fits; keys without a character go through
 * plain_key(). Two simulated keyboards run side by side, the recording's and this one's, each with
 * its held levels and Caps Lock. Events must therefore come in recorded order, and the strokes
 * must be carried out in the order appended.
 */
#include "platform/x11/typist.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bit>

#include "platform/vk.h"
#include "platform/x11/keysym_text.h"

namespace plat::x11 {

namespace {

bool is_shift(unsigned long keysym) {
  return keysym == XK_Shift_L || keysym == XK_Shift_R;
}
bool is_level_shift(unsigned long keysym) {
  return keysym == XK_ISO_Level3_Shift || keysym == XK_ISO_Level5_Shift;
}
bool is_alt(unsigned long keysym) {
  return keysym == XK_Alt_L || keysym == XK_Alt_R || keysym == XK_Meta_L || keysym == XK_Meta_R;
}

// The level modifiers a key with this first symbol holds on the layout: Shift for the Shift keys,
// for AltGr (and level 5) the modifier the layout's modifier map gives the keys of that symbol.
unsigned level_mods_of(const Layout &layout, unsigned long keysym) {
  if (is_shift(keysym)) return ShiftMask;
  if (is_level_shift(keysym)) return layout.modifier_of(keysym) & ~static_cast<unsigned>(ShiftMask);
  return 0;
}

unsigned level_mods(const Layout &layout) {
  return ShiftMask | level_mods_of(layout, XK_ISO_Level3_Shift) |
         level_mods_of(layout, XK_ISO_Level5_Shift);
}

// Returns the lowest keycode whose first symbol is keysym; 0 can stand for none because X keycodes
// start at 8.
unsigned key_with(const Layout &layout, unsigned long keysym) {
  for (unsigned kc = layout.min_keycode; kc <= layout.max_keycode && kc < layout.keys.size(); ++kc)
    if (layout.keys[kc].sym(0) == keysym) return kc;
  return 0;
}

}  // namespace

// Sameness goes by address: equal keymaps in two objects still take the character path.
Typist::Typist(const Keymap &recorded, const Keymap &current, unsigned locked)
    : recorded_(recorded), current_(current), same_(&recorded == &current) {
  recorded_level_mods_ = level_mods(recorded.layout());
  current_level_mods_ = level_mods(current.layout());
  recorded_lock_ = current_lock_ = locked & LockMask;
  const Layout &layout = current.layout();
  // The highest keycodes are taken first: they are furthest from any key a keyboard has.
  for (unsigned kc = layout.min_keycode; kc <= layout.max_keycode && kc < layout.keys.size(); ++kc)
    if (kc >= 8 && layout.keys[kc].empty()) spares_.push_back(kc);
}

unsigned Typist::recorded_key(uint16_t vk, ScanCode scan) const {
  return recorded_.keycode_for(vk, scan);
}

// Derived from down_, so it counts only keys the typist itself pressed, not a modifier held by
// anyone else.
unsigned Typist::held_level_mods() const {
  unsigned mods = 0;
  for (unsigned kc = 0; kc < down_.size(); ++kc)
    if (down_[kc]) mods |= level_mods_of(current_.layout(), current_.layout().keys[kc].sym(0));
  return mods & current_level_mods_;
}

unsigned Typist::key_of_modifier(unsigned bit) const {
  const Layout &layout = current_.layout();
  if (bit == ShiftMask) {
    const unsigned kc = key_with(layout, XK_Shift_L);
    return kc ? kc : key_with(layout, XK_Shift_R);
  }
  for (unsigned long keysym : {XK_ISO_Level3_Shift, XK_ISO_Level5_Shift}) {
    if (!(level_mods_of(layout, keysym) & bit)) continue;
    if (const unsigned kc = key_with(layout, keysym)) return kc;
  }
  return 0;
}

// Tries each key with every subset of the level modifiers. With Shift held, an unshifted key away
// from the recorded place costs 4*1 + 2*0 + 1 = 5, while one that makes the symbol with Shift
// costs 0 + 2 + 1 = 3 and wins. On equal cost the earlier, lower keycode stays.
bool Typist::find(unsigned long keysym, unsigned near, Way *way) const {
  const Layout &layout = current_.layout();
  const unsigned have = held_level_mods();
  // Fewest modifiers to change first, then fewest held, then the key in the recorded key's place.
  unsigned best = ~0u;
  for (unsigned kc = layout.min_keycode; kc <= layout.max_keycode && kc < layout.keys.size();
       ++kc) {
    const LayoutKey &key = layout.keys[kc];
    if (key.syms.empty()) continue;
    // Steps down through the submasks: 0x81 gives 0x81, 0x80, 0x01, 0. Without the break at 0, the
    // subtraction would wrap round to the full mask and the loop would never end.
    for (unsigned mods = current_level_mods_;; mods = (mods - 1) & current_level_mods_) {
      if (key.sym_in(mods | current_lock_) == keysym) {
        const unsigned cost = 4 * static_cast<unsigned>(std::popcount(mods ^ have)) +
                              2 * static_cast<unsigned>(std::popcount(mods)) + (kc == near ? 0 : 1);
        if (cost < best) {
          best = cost;
          *way = Way{kc, mods};
        }
      }
      if (mods == 0) break;
    }
  }
  return best != ~0u;
}

// A keysym already bound is reused without a second Bind, so each distinct one takes one spare for
// the typist's lifetime. Bind is appended before the caller's Press, and 0 means the spares have
// run out.
unsigned Typist::spare_for(unsigned long keysym, std::vector<Stroke> *out) {
  for (const auto &[sym, kc] : bound_)
    if (sym == keysym) return kc;
  if (spares_.empty()) return 0;
  const unsigned kc = spares_.back();
  spares_.pop_back();
  bound_.emplace_back(keysym, kc);
  out->push_back(Stroke{Stroke::Bind, kc, keysym});
  return kc;
}

void Typist::press(unsigned keycode, std::vector<Stroke> *out) {
  out->push_back(Stroke{Stroke::Press, keycode, 0});
  down_.set(keycode);
  // Caps Lock toggles on the press alone, so release() leaves the lock state as it is.
  if (current_.layout().keys[keycode].sym(0) == XK_Caps_Lock) current_lock_ ^= LockMask;
}

void Typist::release(unsigned keycode, std::vector<Stroke> *out) {
  out->push_back(Stroke{Stroke::Release, keycode, 0});
  down_.reset(keycode);
}

// With Shift held and way.mods 0, the strokes are Release Shift, Press key, Press Shift. The key
// itself stays down until its recorded release arrives.
void Typist::press_with(const Way &way, std::vector<Stroke> *out) {
  const Layout &layout = current_.layout();
  const unsigned have = held_level_mods();
  std::vector<unsigned> added, lifted;
  for (unsigned bit = 1; bit != 0 && bit <= current_level_mods_; bit <<= 1) {
    if (!(current_level_mods_ & bit)) continue;
    if ((way.mods & bit) && !(have & bit)) {
      if (const unsigned kc = key_of_modifier(bit)) {
        press(kc, out);
        added.push_back(kc);
      }
    } else if (!(way.mods & bit) && (have & bit)) {
      // Both Shift keys may be down, and one left down would keep the level, so every key holding
      // the bit is lifted.
      for (unsigned kc = 0; kc < down_.size(); ++kc)
        if (down_[kc] && (level_mods_of(layout, layout.keys[kc].sym(0)) & bit))
          lifted.push_back(kc);
      for (unsigned kc : lifted)
        if (down_[kc]) release(kc, out);
    }
  }
  press(way.keycode, out);
  for (auto kc = added.rbegin(); kc != added.rend(); ++kc) release(*kc, out);
  for (auto kc = lifted.rbegin(); kc != lifted.rend(); ++kc)
    if (!down_[*kc]) press(*kc, out);
}

// recorded is also used as a keycode of this layout, since it stands for the same place on the
// keyboard. A modifier stays in that place if it has the same role here, and is otherwise looked
// up by symbol.
unsigned Typist::plain_key(uint16_t vk, ScanCode scan, unsigned recorded,
                           unsigned long role) const {
  const Layout &layout = current_.layout();
  const unsigned long here = recorded ? layout.keys[recorded].sym(0) : 0;
  if (is_shift(role)) {
    if (is_shift(here)) return recorded;
    return key_of_modifier(ShiftMask);
  }
  if (is_level_shift(role)) return here == role ? recorded : key_with(layout, role);
  // Alt stays Alt where this layout has AltGr in the recorded key's place.
  if (is_alt(role)) {
    if (is_alt(here)) return recorded;
    const unsigned kc = key_with(layout, XK_Alt_L);
    return kc ? kc : current_.keycode_of_vk(VK_MENU);
  }
  return current_.keycode_for(vk, scan);
}

bool Typist::key(uint16_t vk, ScanCode scan, bool down, std::vector<Stroke> *out,
                 Untypable *missing) {
  const unsigned recorded = same_ ? 0 : recorded_key(vk, scan);
  // Remembers the keycode that was played, so the release lifts what the press put down even if
  // Shift or Caps Lock changed in between. Zero means none, and 8 bits suffice because X keycodes
  // end at 255.
  uint8_t &played = recorded ? played_for_key_[recorded] : played_for_vk_[vk & 0xFF];
  if (!down) {
    if (recorded) recorded_held_[recorded] = 0;
    if (played) release(played, out);
    played = 0;
    return true;
  }
  const LayoutKey *key = recorded ? &recorded_.layout().keys[recorded] : nullptr;
  const unsigned long role = key ? key->sym(0) : NoSymbol;
  if (key) {
    // Kept per key, so that with both Shift keys down, releasing one leaves the other's Shift in
    // force.
    recorded_held_[recorded] = level_mods_of(recorded_.layout(), role);
    if (role == XK_Caps_Lock) recorded_lock_ ^= LockMask;
  }
  auto play = [&](unsigned kc) {
    // A repeated press can make a different character on another keycode; the earlier one must go
    // up before played forgets it.
    if (played && played != kc && down_[played]) release(played, out);
    played = static_cast<uint8_t>(kc);
  };

  if (key) {
    unsigned state = recorded_lock_;
    for (unsigned mods : recorded_held_) state |= mods;
    const unsigned long made = key->sym_in(state & (recorded_level_mods_ | LockMask));
    if (keysym_is_character(made)) {
      Way way;
      if (find(made, recorded, &way)) {
        play(way.keycode);
        press_with(way, out);
        return true;
      }
      const unsigned kc = spare_for(made, out);
      if (kc == 0) {
        *missing = Untypable{vk, made};
        return false;
      }
      play(kc);
      press(kc, out);
      return true;
    }
  }

  unsigned kc = same_ ? current_.keycode_for(vk, scan) : plain_key(vk, scan, recorded, role);
  // A level key this layout lacks has nothing to do: the characters it made are typed anyway.
  if (kc == 0 && is_level_shift(role)) return true;
  if (kc == 0) {
    // The virtual key's own symbol is preferred for the spare; the recorded symbol serves only
    // when there is none.
    unsigned long keysym = keysym_of_vk(vk);
    if (keysym == NoSymbol) keysym = role;
    if (keysym != NoSymbol) kc = spare_for(keysym, out);
  }
  if (kc == 0) {
    *missing = Untypable{vk, role};
    return false;
  }
  play(kc);
  press(kc, out);
  return true;
}

}  // namespace plat::x11
