// What a keysym types: whether it is a character (or a dead key that makes one with the next key),
// and its character in UTF-8. Header-only, with no Xlib, so that the test tools share it.
#pragma once

#include <cstdint>
#include <string>

namespace plat::x11 {

// Keysyms 0x20-0x7E and 0xA0-0xFF are Latin-1 itself; 0x01000100 and up carry a Unicode code point;
// the ranges between 0x100 and 0x20FF are the older national sets (Latin-2 to 9, Cyrillic, Greek,
// ...), and 0xFE50-0xFE93 the dead keys. The rest (0xFF00 and up: editing, function, keypad and
// modifier keys; 0xFE00-0xFE4F: ISO group and level keys; vendor keysyms) make no character.
inline bool keysym_is_dead(unsigned long keysym) {
  return keysym >= 0xFE50 && keysym <= 0xFE93;
}

inline bool keysym_is_character(unsigned long keysym) {
  return (keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0x20FF) ||
         (keysym >= 0x01000100 && keysym <= 0x0110FFFF) || keysym_is_dead(keysym);
}

// The character's code point for Latin-1, Unicode keysyms and the currency signs 0x20A0-0x20AC
// (EuroSign among them); 0 for the rest, which a message then names by keysym.
inline uint32_t keysym_code_point(unsigned long keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
    return static_cast<uint32_t>(keysym);
  if (keysym >= 0x01000100 && keysym <= 0x0110FFFF)
    return static_cast<uint32_t>(keysym - 0x01000000);
  if (keysym >= 0x20A0 && keysym <= 0x20AC) return static_cast<uint32_t>(keysym);
  return 0;
}

inline std::string keysym_utf8(unsigned long keysym) {
  const uint32_t c = keysym_code_point(keysym);
  std::string out;
  if (c == 0) return out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace plat::x11
