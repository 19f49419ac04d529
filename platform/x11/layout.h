// A keyboard layout as the server describes it: the symbols of every key's first group by level,
// which modifiers select each level, and the modifier map. The server's own layout is read from
// it; a layout a macro was recorded on is compiled by the server without being installed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Xlib's own declaration; repeating it keeps Xlib's macros (None, Bool, ...) out of our users.
typedef struct _XDisplay Display;

namespace plat::x11 {

struct LayoutKey {
  std::vector<unsigned long> syms;  // by level, the first group's; empty for a key without any
  // The key's type: the modifiers it looks at and the level each combination of them selects;
  // a combination it does not list selects the first level.
  unsigned type_mask = 0;
  std::vector<std::pair<unsigned, unsigned>> levels;  // (modifiers, level)
  unsigned modifiers = 0;                             // the modifier map's bits for the key
  std::array<char, 4> name{};  // the key's XKB name ("AE01", "FK13"), not terminated when 4 long

  unsigned level(unsigned state) const;
  unsigned long sym(unsigned level) const { return level < syms.size() ? syms[level] : 0; }
  unsigned long sym_in(unsigned state) const { return sym(level(state)); }
  bool empty() const;
  bool operator==(const LayoutKey &) const = default;
};

struct Layout {
  // The XKB component names ("evdev+aliases(qwerty)", "pc+us+inet(evdev)"); empty when the server
  // did not say.
  std::string keycodes, symbols;
  unsigned min_keycode = 8, max_keycode = 255;
  std::array<LayoutKey, 256> keys{};

  // The modifier bits of the keys whose first symbol is keysym; 0 when there is none.
  unsigned modifier_of(unsigned long keysym) const;
  bool operator==(const Layout &) const = default;
};

// The symbols a recording made without a layout of its own is read with (the headless desktop's,
// an imported text's): a US keyboard's.
inline constexpr const char kUsSymbols[] = "pc+us+inet(evdev)";

// The first group's layout in an XKB symbols name: "de" for "pc+de(nodeadkeys)+inet(evdev)",
// "us" for "pc+us+de:2+inet(evdev)"; empty when there is none.
std::string layout_in_symbols(const std::string &symbols);

// Whether the text can be an XKB component name as this program writes and reads them: letters,
// digits and _ + - ( ) : . , only, at most 120 of them. A macro file may come from anyone: nothing
// else is handed to the server's keymap compiler.
bool plausible_symbols(const std::string &symbols);

// Reads the server's layout through XKB, or from the core mapping when the connection has no XKB.
void read_layout(Display *display, Layout *layout);
// Has the server compile the layout of these symbols with the keycodes, without installing it.
// False when it cannot.
bool compile_layout(Display *display, const std::string &keycodes, const std::string &symbols,
                    Layout *layout);

}  // namespace plat::x11
