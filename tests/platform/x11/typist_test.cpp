// The typist on layout tables written here (parts of us and de, as the server's "complete" types
// and evdev keycodes have them), without a server: recorded keys in, strokes out.
#include "platform/x11/typist.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/vk.h"

// Xlib after gtest: its None and Bool macros break gtest's declarations.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using plat::x11::Keymap;
using plat::x11::Layout;
using plat::x11::LayoutKey;
using plat::x11::Stroke;
using plat::x11::Typist;
using plat::x11::Untypable;

constexpr unsigned kAltGr = Mod5Mask;
constexpr uint16_t kVkF13 = 0x7C, kVkOem3 = 0xC0, kVkOem8 = 0xDF;

enum class Type { One, Two, Alphabetic, Four, FourSemi };

LayoutKey key(Type type, std::initializer_list<unsigned long> syms, unsigned modmap = 0) {
  LayoutKey k;
  k.syms = syms;
  k.modifiers = modmap;
  switch (type) {
    case Type::One:
      break;
    case Type::Two:
      k.type_mask = ShiftMask;
      k.levels = {{ShiftMask, 1}};
      break;
    case Type::Alphabetic:
      k.type_mask = ShiftMask | LockMask;
      k.levels = {{ShiftMask, 1}, {LockMask, 1}};
      break;
    case Type::Four:
      k.type_mask = ShiftMask | kAltGr;
      k.levels = {{ShiftMask, 1}, {kAltGr, 2}, {ShiftMask | kAltGr, 3}};
      break;
    case Type::FourSemi:
      k.type_mask = ShiftMask | LockMask | kAltGr;
      k.levels = {
          {ShiftMask, 1},          {LockMask, 1},          {kAltGr, 2},
          {ShiftMask | kAltGr, 3}, {LockMask | kAltGr, 2}, {ShiftMask | LockMask | kAltGr, 3}};
      break;
  }
  return k;
}

struct KeyDef {
  unsigned keycode;
  LayoutKey key;
};

// The keys shared by both layouts: modifiers, Escape, F1 and F13.
std::vector<KeyDef> common() {
  LayoutKey fk13 = key(Type::One, {0x1008FF81 /* XF86Tools */});
  fk13.name = {'F', 'K', '1', '3'};
  return {{9, key(Type::One, {XK_Escape})},
          {50, key(Type::One, {XK_Shift_L}, ShiftMask)},
          {37, key(Type::One, {XK_Control_L}, ControlMask)},
          {64, key(Type::One, {XK_Alt_L}, Mod1Mask)},
          {66, key(Type::One, {XK_Caps_Lock}, LockMask)},
          {67, key(Type::One, {XK_F1})},
          {92, key(Type::One, {XK_ISO_Level3_Shift}, kAltGr)},
          {191, fk13}};
}

Keymap us() {
  Layout layout;
  layout.symbols = "pc+us+inet(evdev)";
  for (const KeyDef &d : common()) layout.keys[d.keycode] = d.key;
  const KeyDef own[] = {
      {10, key(Type::Two, {XK_1, XK_exclam})},     {11, key(Type::Two, {XK_2, XK_at})},
      {16, key(Type::Two, {XK_7, XK_ampersand})},  {20, key(Type::Two, {XK_minus, XK_underscore})},
      {24, key(Type::Alphabetic, {XK_q, XK_Q})},   {29, key(Type::Alphabetic, {XK_y, XK_Y})},
      {38, key(Type::Alphabetic, {XK_a, XK_A})},   {47, key(Type::Two, {XK_semicolon, XK_colon})},
      {52, key(Type::Alphabetic, {XK_z, XK_Z})},   {61, key(Type::Two, {XK_slash, XK_question})},
      {108, key(Type::One, {XK_Alt_R}, Mod1Mask)},
  };
  for (const KeyDef &d : own) layout.keys[d.keycode] = d.key;
  Keymap k;
  k.build(layout);
  return k;
}

Keymap de() {
  Layout layout;
  layout.symbols = "pc+de+inet(evdev)";
  for (const KeyDef &d : common()) layout.keys[d.keycode] = d.key;
  const KeyDef own[] = {
      {10, key(Type::Four, {XK_1, XK_exclam, XK_onesuperior, XK_exclamdown})},
      {11, key(Type::Four, {XK_2, XK_quotedbl, XK_twosuperior})},
      {16, key(Type::Four, {XK_7, XK_slash, XK_braceleft})},
      {20, key(Type::Four, {XK_ssharp, XK_question, XK_backslash, XK_questiondown})},
      {21, key(Type::Four, {XK_dead_acute, XK_dead_grave, XK_dead_cedilla, XK_dead_ogonek})},
      {24, key(Type::FourSemi, {XK_q, XK_Q, XK_at})},
      {29, key(Type::FourSemi, {XK_z, XK_Z})},
      {38, key(Type::FourSemi, {XK_a, XK_A, XK_ae, XK_AE})},
      {47, key(Type::FourSemi, {XK_odiaeresis, XK_Odiaeresis})},
      {52, key(Type::FourSemi, {XK_y, XK_Y, XK_guillemotright})},
      {59, key(Type::Four, {XK_comma, XK_semicolon})},
      {61, key(Type::Four, {XK_minus, XK_underscore})},
      {108, key(Type::One, {XK_ISO_Level3_Shift})},
  };
  for (const KeyDef &d : own) layout.keys[d.keycode] = d.key;
  Keymap k;
  k.build(layout);
  return k;
}

// "+50" a press, "-50" a release, "255=odiaeresis" a binding.
std::string shown(const std::vector<Stroke> &strokes) {
  std::string out;
  for (const Stroke &s : strokes) {
    if (!out.empty()) out += ' ';
    if (s.kind == Stroke::Bind) {
      const char *name = XKeysymToString(s.keysym);
      out += std::to_string(s.keycode) + "=" + (name ? name : "?");
    } else {
      out += (s.kind == Stroke::Press ? "+" : "-") + std::to_string(s.keycode);
    }
  }
  return out;
}

// Plays recorded key events, given as "+47 -47" by keycode on the recording's layout, and gives
// the strokes; *failed collects the events that could not be typed.
std::string play(Typist &typist, const Keymap &recorded, const std::string &events,
                 std::vector<Untypable> *failed = nullptr) {
  std::vector<Stroke> strokes;
  size_t at = 0;
  while (at < events.size()) {
    const size_t end = std::min(events.find(' ', at), events.size());
    const std::string e = events.substr(at, end - at);
    at = end + 1;
    const unsigned kc = static_cast<unsigned>(std::stoul(e.substr(1)));
    const uint16_t vk = recorded.vk(kc, 0);
    Untypable missing;
    if (!typist.key(vk, plat::x11::scan_of_keycode(kc), e[0] == '+', &strokes, &missing) && failed)
      failed->push_back(missing);
  }
  return shown(strokes);
}

TEST(Typist, KeysRecordedOnOneLayoutTypeTheirCharactersOnAnother) {
  const Keymap on_us = us(), on_de = de();
  struct Case {
    const char *what;
    bool from_us;  // else recorded on de and played on us
    const char *events;
    const char *strokes;
  };
  const Case cases[] = {
      {"y is where de has it", true, "+29 -29", "+52 -52"},
      {"; is Shift+comma on de", true, "+47 -47", "+50 +59 -50 -59"},
      {"Shift+7 on de is / without Shift on us", false, "+50 +16 -16 -50",
       "+50 -50 +61 +50 -61 -50"},
      {"Shift let go before the 7: its release still goes to /", false, "+50 +16 -50 -16",
       "+50 -50 +61 +50 -50 -61"},
      {"AltGr+q (@) on de is Shift+2 on us", false, "+108 +24 -24 -108", "+92 +50 +11 -50 -11 -92"},
      {"a letter with Shift", true, "+50 +38 -38 -50", "+50 +38 -38 -50"},
      {"Caps Lock of the recording makes a capital", true, "+66 -66 +38 -38", "+66 -66 +38 -38"},
      {"ö takes a spare keycode on us", false, "+47 -47", "255=odiaeresis +255 -255"},
      {"a dead key takes one spare keycode for the playback", false, "+21 -21 +21 -21",
       "255=dead_acute +255 -255 +255 -255"},
      {"two characters take two spare keycodes", false, "+47 -47 +20 -20",
       "255=odiaeresis +255 -255 254=ssharp +254 -254"},
      {"right Alt stays Alt where de has AltGr", true, "+108 -108", "+64 -64"},
      {"F1, Escape and Ctrl play as keys", true, "+67 -67 +9 -9 +37 -37", "+67 -67 +9 -9 +37 -37"},
      {"F13 plays by its key's name", true, "+191 -191", "+191 -191"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Keymap &from = c.from_us ? on_us : on_de;
    const Keymap &to = c.from_us ? on_de : on_us;
    Typist typist(from, to, 0);
    std::vector<Untypable> failed;
    EXPECT_EQ(play(typist, from, c.events, &failed), c.strokes);
    EXPECT_TRUE(failed.empty());
  }
}

// Caps Lock on as the playback starts is taken to have been on at the recording too, as when the
// keys play by keycode: a key of a letter gives the capital, Shift with it the small letter.
TEST(Typist, CapsLockOnAtTheStartCountsForTheRecordingToo) {
  const Keymap on_us = us(), on_de = de();
  Typist locked(on_us, on_de, LockMask);
  EXPECT_EQ(play(locked, on_us, "+29 -29 +50 +29 -29 -50"), "+52 -52 +50 +52 -52 -50");
  // The recording's ; is Shift+comma on de whatever Caps Lock says.
  EXPECT_EQ(play(locked, on_us, "+47 -47"), "+50 +59 -50 -59");
  // Caps Lock let go during the playback: the letters are small again.
  EXPECT_EQ(play(locked, on_us, "+66 -66 +29 -29"), "+66 -66 +52 -52");
}

TEST(Typist, TheSameLayoutPlaysByKeycodeAndMissingKeysTakeSpareKeycodes) {
  const Keymap on_us = us();
  Typist typist(on_us, on_us, 0);
  std::vector<Stroke> strokes;
  Untypable missing;
  ASSERT_TRUE(typist.key('A', {0x1E, false}, true, &strokes, &missing));
  ASSERT_TRUE(typist.key(VK_SELECT, {}, true, &strokes, &missing));
  ASSERT_TRUE(typist.key(VK_SELECT, {}, false, &strokes, &missing));
  ASSERT_TRUE(typist.key(kVkF13, {0x64, false}, true, &strokes, &missing));
  EXPECT_EQ(shown(strokes), "+38 255=Select +255 -255 +191");
  // A virtual key with neither a key nor a keysym cannot be typed.
  strokes.clear();
  EXPECT_FALSE(typist.key(kVkOem8, {}, true, &strokes, &missing));
  EXPECT_TRUE(strokes.empty());
  EXPECT_EQ(missing.vk, kVkOem8);
  EXPECT_EQ(missing.keysym, static_cast<unsigned long>(NoSymbol));
  // Its release sends nothing either.
  EXPECT_TRUE(typist.key(kVkOem8, {}, false, &strokes, &missing));
  EXPECT_TRUE(strokes.empty());
}

TEST(Typist, WithoutSpareKeycodesACharacterNoKeyMakesIsUntypable) {
  const Keymap on_de = de();
  Layout full = us().layout();
  for (unsigned kc = full.min_keycode; kc <= full.max_keycode; ++kc)
    if (full.keys[kc].empty()) full.keys[kc] = key(Type::One, {XK_VoidSymbol});
  Keymap on_full;
  on_full.build(full);
  Typist typist(on_de, on_full, 0);
  std::vector<Untypable> failed;
  EXPECT_EQ(play(typist, on_de, "+47 -47 +38 -38", &failed), "+38 -38");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].vk, kVkOem3);
  EXPECT_EQ(failed[0].keysym, static_cast<unsigned long>(XK_odiaeresis));
}

}  // namespace
