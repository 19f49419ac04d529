#include "platform/x11/keymap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/vk.h"
#include "tests/support/xvfb.h"

// Xlib after gtest: its None and Bool macros break gtest's declarations.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using plat::x11::Keymap;
using plat::x11::ScanCode;

// Virtual keys beyond platform/vk.h, with Windows' values.
constexpr uint16_t kLWin = 0x5B, kRWin = 0x5C, kApps = 0x5D, kF13 = 0x7C, kF24 = 0x87;
constexpr uint16_t kOem1 = 0xBA, kOemPlus = 0xBB, kOemComma = 0xBC, kOemMinus = 0xBD,
                   kOemPeriod = 0xBE, kOem2 = 0xBF, kOem3 = 0xC0, kOem4 = 0xDB, kOem5 = 0xDC,
                   kOem6 = 0xDD, kOem7 = 0xDE, kOem8 = 0xDF, kOem102 = 0xE2;
constexpr uint16_t kNumpad(int n) {
  return static_cast<uint16_t>(VK_NUMPAD0 + n);
}

std::string show(ScanCode s) {
  char buf[16];
  snprintf(buf, sizeof buf, "%s%02X", s.extended ? "E0 " : "", s.code);
  return buf;
}

// ---- Scan codes: pure tables ----

TEST(KeymapScan, EveryMappedKeycodeAndScanCodeRoundTrips) {
  int mapped = 0;
  for (unsigned kc = 0; kc < 512; ++kc) {
    const ScanCode s = plat::x11::scan_of_keycode(kc);
    if (s.code == 0) {
      EXPECT_FALSE(s.extended) << "keycode " << kc;
      continue;
    }
    ++mapped;
    EXPECT_EQ(plat::x11::keycode_of_scan(s), kc) << "keycode " << kc << " scan " << show(s);
  }
  for (int extended = 0; extended < 2; ++extended)
    for (unsigned code = 0; code < 256; ++code) {
      const ScanCode s{static_cast<uint8_t>(code), extended != 0};
      const unsigned kc = plat::x11::keycode_of_scan(s);
      if (kc == 0) continue;
      EXPECT_EQ(plat::x11::scan_of_keycode(kc), s) << show(s) << " keycode " << kc;
    }
  // Evdev 1..88, the E0 keys with Pause, and F13..F24.
  EXPECT_EQ(mapped, 88 + 19 + 12);
}

TEST(KeymapScan, KnownKeys) {
  struct Row {
    const char *key;
    unsigned keycode;
    ScanCode scan;
  };
  const Row rows[] = {
      {"Escape", 9, {0x01, false}},
      {"A", 38, {0x1E, false}},
      {"left Ctrl", 37, {0x1D, false}},
      {"left Alt", 64, {0x38, false}},
      {"keypad *", 63, {0x37, false}},
      {"Num Lock", 77, {0x45, false}},
      {"keypad 4", 83, {0x4B, false}},
      {"keypad .", 91, {0x53, false}},
      {"102nd key", 94, {0x56, false}},
      {"F11", 95, {0x57, false}},
      {"F12", 96, {0x58, false}},
      {"keypad Enter", 104, {0x1C, true}},
      {"right Ctrl", 105, {0x1D, true}},
      {"keypad /", 106, {0x35, true}},
      {"Print Screen", 107, {0x37, true}},
      {"right Alt", 108, {0x38, true}},
      {"Home", 110, {0x47, true}},
      {"Up", 111, {0x48, true}},
      {"Page Up", 112, {0x49, true}},
      {"Left", 113, {0x4B, true}},
      {"Right", 114, {0x4D, true}},
      {"End", 115, {0x4F, true}},
      {"Down", 116, {0x50, true}},
      {"Page Down", 117, {0x51, true}},
      {"Insert", 118, {0x52, true}},
      {"Delete", 119, {0x53, true}},
      {"Pause", 127, {0x45, true}},
      {"left Windows", 133, {0x5B, true}},
      {"right Windows", 134, {0x5C, true}},
      {"Menu", 135, {0x5D, true}},
      {"F13", 191, {0x64, false}},
      {"F16", 194, {0x67, false}},
      {"F23", 201, {0x6E, false}},
      {"F24", 202, {0x76, false}},
      // Keys without a set-1 code of their own.
      {"below the first keycode", 7, {}},
      {"evdev 0", 8, {}},
      {"evdev 89 (Ro)", 97, {}},
      {"Linefeed", 109, {}},
      {"keypad =", 125, {}},
      {"evdev 128", 136, {}},
      {"XF86Tools", 179, {}},
      {"after F24", 203, {}},
      {"beyond keycodes", 256, {}},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(plat::x11::scan_of_keycode(r.keycode), r.scan)
        << r.key << ": got " << show(plat::x11::scan_of_keycode(r.keycode));
    if (r.scan.code == 0) continue;
    EXPECT_EQ(plat::x11::keycode_of_scan(r.scan), r.keycode) << r.key;
  }
}

TEST(KeymapScan, ScanCodesOfNoKey) {
  const ScanCode scans[] = {
      {0x00, false}, {0x00, true},  {0x59, false}, {0x63, false}, {0x6F, false},
      {0x77, false}, {0xFF, false}, {0x01, true},  {0x1E, true},  {0x2A, true},
      {0x46, true},  {0x58, true},  {0x64, true},  {0x76, true},
  };
  for (const ScanCode &s : scans) EXPECT_EQ(plat::x11::keycode_of_scan(s), 0u) << show(s);
}

// ---- Keysyms: pure table ----

TEST(KeymapKeysym, VirtualKeys) {
  struct Row {
    unsigned long keysym;
    uint16_t vk;
  };
  const Row rows[] = {
      {XK_a, 'A'},
      {XK_z, 'Z'},
      {XK_A, 'A'},
      {XK_Z, 'Z'},
      {XK_0, '0'},
      {XK_9, '9'},
      {XK_F1, VK_F1},
      {XK_F12, VK_F12},
      {XK_F13, kF13},
      {XK_F16, VK_F16},
      {XK_F24, kF24},
      {XK_F25, 0},
      {XK_KP_0, kNumpad(0)},
      {XK_KP_5, kNumpad(5)},
      {XK_KP_9, kNumpad(9)},
      {XK_KP_Multiply, VK_MULTIPLY},
      {XK_KP_Add, VK_ADD},
      {XK_KP_Separator, VK_SEPARATOR},
      {XK_KP_Subtract, VK_SUBTRACT},
      {XK_KP_Decimal, VK_DECIMAL},
      {XK_KP_Divide, VK_DIVIDE},
      {XK_KP_Enter, VK_RETURN},
      {XK_KP_Home, VK_HOME},
      {XK_KP_Up, VK_UP},
      {XK_KP_Prior, VK_PRIOR},
      {XK_KP_Left, VK_LEFT},
      {XK_KP_Begin, VK_CLEAR},
      {XK_KP_Right, VK_RIGHT},
      {XK_KP_End, VK_END},
      {XK_KP_Down, VK_DOWN},
      {XK_KP_Next, VK_NEXT},
      {XK_KP_Insert, VK_INSERT},
      {XK_KP_Delete, VK_DELETE},
      {XK_Home, VK_HOME},
      {XK_End, VK_END},
      {XK_Prior, VK_PRIOR},
      {XK_Next, VK_NEXT},
      {XK_Left, VK_LEFT},
      {XK_Up, VK_UP},
      {XK_Right, VK_RIGHT},
      {XK_Down, VK_DOWN},
      {XK_Insert, VK_INSERT},
      {XK_Delete, VK_DELETE},
      {XK_Shift_L, VK_SHIFT},
      {XK_Shift_R, VK_SHIFT},
      {XK_Control_L, VK_CONTROL},
      {XK_Control_R, VK_CONTROL},
      {XK_Alt_L, VK_MENU},
      {XK_Alt_R, VK_MENU},
      {XK_Meta_L, VK_MENU},
      {XK_Meta_R, VK_MENU},
      {XK_ISO_Level3_Shift, VK_MENU},
      {XK_Super_L, kLWin},
      {XK_Super_R, kRWin},
      {XK_Menu, kApps},
      {XK_BackSpace, VK_BACK},
      {XK_Tab, VK_TAB},
      {XK_Return, VK_RETURN},
      {XK_Escape, VK_ESCAPE},
      {XK_space, VK_SPACE},
      {XK_Pause, VK_PAUSE},
      {XK_Caps_Lock, VK_CAPITAL},
      {XK_Num_Lock, VK_NUMLOCK},
      {XK_Scroll_Lock, VK_SCROLL},
      {XK_Print, VK_SNAPSHOT},
      {XK_Help, VK_HELP},
      {XK_Select, VK_SELECT},
      {XK_Execute, VK_EXECUTE},
      {XK_Clear, VK_CLEAR},
      {XK_Cancel, VK_CANCEL},
      {XK_semicolon, kOem1},
      {XK_equal, kOemPlus},
      {XK_comma, kOemComma},
      {XK_minus, kOemMinus},
      {XK_period, kOemPeriod},
      {XK_slash, kOem2},
      {XK_grave, kOem3},
      {XK_bracketleft, kOem4},
      {XK_backslash, kOem5},
      {XK_bracketright, kOem6},
      {XK_apostrophe, kOem7},
      {XK_less, kOem102},
      // Shifted symbols and keys without a virtual key.
      {XK_colon, 0},
      {XK_exclam, 0},
      {XK_plus, 0},
      {XK_greater, 0},
      {XK_ISO_Left_Tab, 0},
      {XK_KP_Equal, 0},
      {XK_KP_Space, 0},
      {XK_Linefeed, 0},
      {XK_Mode_switch, 0},
      {0x1008FF81 /* XF86Tools */, 0},
      {NoSymbol, 0},
  };
  for (const Row &r : rows)
    EXPECT_EQ(plat::x11::vk_of_keysym(r.keysym), r.vk)
        << XKeysymToString(r.keysym) << " (0x" << std::hex << r.keysym << ")";
}

// ---- Keymap: against a private X server (evdev keycodes, us layout) ----

class KeymapServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (testsupport::xvfb_path().empty()) return;
    server_ = std::make_unique<testsupport::Xvfb>();
    if (server_->start()) display_ = XOpenDisplay(server_->display().c_str());
  }
  static void TearDownTestSuite() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    server_.reset();
  }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_NE(display_, nullptr) << "could not start or reach Xvfb";
    keymap_.load(display_);
  }

  static inline std::unique_ptr<testsupport::Xvfb> server_;
  static inline Display *display_ = nullptr;
  Keymap keymap_;
};

TEST_F(KeymapServer, LettersDigitsAndFunctionKeys) {
  // Found through Xlib's own lookup, so these do not depend on the layout's keycodes.
  for (unsigned i = 0; i < 26; ++i) {
    const unsigned kc = XKeysymToKeycode(display_, XK_a + i);
    EXPECT_EQ(keymap_.vk(kc, 0), 'A' + i) << static_cast<char>('a' + i);
  }
  for (unsigned i = 0; i < 10; ++i) {
    const unsigned kc = XKeysymToKeycode(display_, XK_0 + i);
    EXPECT_EQ(keymap_.vk(kc, 0), '0' + i) << i;
  }
  for (unsigned i = 0; i < 12; ++i) {
    const unsigned kc = XKeysymToKeycode(display_, XK_F1 + i);
    EXPECT_EQ(keymap_.vk(kc, 0), VK_F1 + i) << "F" << i + 1;
  }
  // <FK13>..<FK24> carry launcher symbols (or none) on this layout; their names tell.
  for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(keymap_.vk(191 + i, 0), kF13 + i) << "F" << i + 13;
}

TEST_F(KeymapServer, KeysGiveTheirVirtualKeys) {
  struct Row {
    const char *key;
    unsigned keycode;
    uint16_t vk;
  };
  const Row rows[] = {
      {"Escape", 9, VK_ESCAPE},
      {"BackSpace", 22, VK_BACK},
      {"Tab", 23, VK_TAB},
      {"Return", 36, VK_RETURN},
      {"space", 65, VK_SPACE},
      {"Shift_L", 50, VK_SHIFT},
      {"Shift_R", 62, VK_SHIFT},
      {"Control_L", 37, VK_CONTROL},
      {"Control_R", 105, VK_CONTROL},
      {"Alt_L", 64, VK_MENU},
      {"Alt_R", 108, VK_MENU},
      {"ISO_Level3_Shift", 92, VK_MENU},
      {"Super_L", 133, kLWin},
      {"Super_R", 134, kRWin},
      {"Menu", 135, kApps},
      {"Caps_Lock", 66, VK_CAPITAL},
      {"Num_Lock", 77, VK_NUMLOCK},
      {"Scroll_Lock", 78, VK_SCROLL},
      {"Print", 107, VK_SNAPSHOT},
      {"Pause", 127, VK_PAUSE},
      {"Home", 110, VK_HOME},
      {"Up", 111, VK_UP},
      {"Prior", 112, VK_PRIOR},
      {"Left", 113, VK_LEFT},
      {"Right", 114, VK_RIGHT},
      {"End", 115, VK_END},
      {"Down", 116, VK_DOWN},
      {"Next", 117, VK_NEXT},
      {"Insert", 118, VK_INSERT},
      {"Delete", 119, VK_DELETE},
      {"Cancel", 136, VK_CANCEL},
      {"Help", 146, VK_HELP},
      {"semicolon", 47, kOem1},
      {"equal", 21, kOemPlus},
      {"comma", 59, kOemComma},
      {"minus", 20, kOemMinus},
      {"period", 60, kOemPeriod},
      {"slash", 61, kOem2},
      {"grave", 49, kOem3},
      {"bracketleft", 34, kOem4},
      {"backslash", 51, kOem5},
      {"bracketright", 35, kOem6},
      {"apostrophe", 48, kOem7},
      {"less (102nd key)", 94, kOem102},
      // No virtual key: unbound, launcher symbols, and the modifier-only keys with nothing on their
      // first level.
      {"keycode 8", 8, 0},
      {"unbound 97", 97, 0},
      {"XF86Tools", 179, 0},
      {"KP_Equal", 125, 0},
      {"Alt_L on level 2 only", 204, 0},
      {"beyond keycodes", 300, 0},
  };
  for (const Row &r : rows) EXPECT_EQ(keymap_.vk(r.keycode, 0), r.vk) << r.key;
}

TEST_F(KeymapServer, KeypadFollowsNumLockUnlessShifted) {
  struct Row {
    const char *key;
    unsigned keycode;
    uint16_t plain;
    uint16_t numlock;
  };
  const Row rows[] = {
      {"KP_7", 79, VK_HOME, kNumpad(7)},
      {"KP_8", 80, VK_UP, kNumpad(8)},
      {"KP_9", 81, VK_PRIOR, kNumpad(9)},
      {"KP_4", 83, VK_LEFT, kNumpad(4)},
      {"KP_5", 84, VK_CLEAR, kNumpad(5)},
      {"KP_6", 85, VK_RIGHT, kNumpad(6)},
      {"KP_1", 87, VK_END, kNumpad(1)},
      {"KP_2", 88, VK_DOWN, kNumpad(2)},
      {"KP_3", 89, VK_NEXT, kNumpad(3)},
      {"KP_0", 90, VK_INSERT, kNumpad(0)},
      {"KP_Decimal", 91, VK_DELETE, VK_DECIMAL},
      // Keys Num Lock leaves alone.
      {"KP_Multiply", 63, VK_MULTIPLY, VK_MULTIPLY},
      {"KP_Subtract", 82, VK_SUBTRACT, VK_SUBTRACT},
      {"KP_Add", 86, VK_ADD, VK_ADD},
      {"KP_Enter", 104, VK_RETURN, VK_RETURN},
      {"KP_Divide", 106, VK_DIVIDE, VK_DIVIDE},
      {"Left", 113, VK_LEFT, VK_LEFT},
      {"a", 38, 'A', 'A'},
      {"1", 10, '1', '1'},
      {"comma (less on its second level)", 59, kOemComma, kOemComma},
  };
  const unsigned numlock = keymap_.numlock_mask();
  ASSERT_NE(numlock, 0u);
  for (const Row &r : rows) {
    EXPECT_EQ(keymap_.vk(r.keycode, 0), r.plain) << r.key;
    EXPECT_EQ(keymap_.vk(r.keycode, ShiftMask), r.plain) << r.key << " with Shift";
    EXPECT_EQ(keymap_.vk(r.keycode, LockMask), r.plain) << r.key << " with Caps Lock";
    EXPECT_EQ(keymap_.vk(r.keycode, numlock), r.numlock) << r.key << " with Num Lock";
    EXPECT_EQ(keymap_.vk(r.keycode, numlock | LockMask | ControlMask), r.numlock)
        << r.key << " with Num Lock, Caps Lock and Ctrl";
    EXPECT_EQ(keymap_.vk(r.keycode, numlock | ShiftMask), r.plain)
        << r.key << " with Num Lock and Shift";
  }
}

TEST_F(KeymapServer, KeycodeOfVkPrefersTheKeyMadeForIt) {
  struct Row {
    const char *vk_name;
    uint16_t vk;
    unsigned keycode;
  };
  const Row rows[] = {
      {"VK_LEFT", VK_LEFT, 113},
      {"VK_UP", VK_UP, 111},
      {"VK_HOME", VK_HOME, 110},
      {"VK_INSERT", VK_INSERT, 118},
      {"VK_DELETE", VK_DELETE, 119},
      {"VK_RETURN", VK_RETURN, 36},
      {"VK_SHIFT", VK_SHIFT, 50},
      {"VK_CONTROL", VK_CONTROL, 37},
      {"VK_MENU", VK_MENU, 64},
      {"VK_LWIN", kLWin, 133},
      {"VK_APPS", kApps, 135},
      {"VK_SNAPSHOT (Print is on 107 and 218)", VK_SNAPSHOT, 107},
      {"VK_CANCEL (Cancel is on 136 and 231)", VK_CANCEL, 136},
      {"VK_PAUSE", VK_PAUSE, 127},
      {"VK_NUMLOCK", VK_NUMLOCK, 77},
      {"VK_CLEAR (only the keypad's 5)", VK_CLEAR, 84},
      {"VK_NUMPAD0", kNumpad(0), 90},
      {"VK_NUMPAD4", kNumpad(4), 83},
      {"VK_NUMPAD9", kNumpad(9), 81},
      // KP_Decimal on the first level of <KPPT> beats the keypad's period, which needs Num Lock.
      {"VK_DECIMAL", VK_DECIMAL, 129},
      {"VK_MULTIPLY", VK_MULTIPLY, 63},
      {"VK_DIVIDE", VK_DIVIDE, 106},
      {"A", 'A', 38},
      {"0", '0', 19},
      {"VK_F1", VK_F1, 67},
      {"VK_F12", VK_F12, 96},
      {"VK_F13", kF13, 191},
      {"VK_F16", VK_F16, 194},
      {"VK_F24", kF24, 202},
      {"VK_OEM_102", kOem102, 94},
      {"VK_OEM_5", kOem5, 51},
      // Nothing on this layout makes these.
      {"VK_SELECT", VK_SELECT, 0},
      {"VK_SEPARATOR", VK_SEPARATOR, 0},
      {"VK_LBUTTON", VK_LBUTTON, 0},
      {"none", 0, 0},
      {"beyond 255", 0x141, 0},
  };
  for (const Row &r : rows) EXPECT_EQ(keymap_.keycode_of_vk(r.vk), r.keycode) << r.vk_name;
}

TEST_F(KeymapServer, EveryPlayedKeyGivesBackItsVirtualKey) {
  for (unsigned vk = 1; vk < 256; ++vk) {
    const unsigned kc = keymap_.keycode_of_vk(static_cast<uint16_t>(vk));
    if (kc == 0) continue;
    const bool numpad = vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9;
    const unsigned state = numpad ? keymap_.numlock_mask() : 0;
    EXPECT_EQ(keymap_.vk(kc, state), vk)
        << "vk 0x" << std::hex << vk << " keycode " << std::dec << kc;
  }
}

TEST_F(KeymapServer, KeycodeForKeepsTheRecordedKey) {
  struct Row {
    const char *event;
    uint16_t vk;
    ScanCode scan;
    unsigned keycode;
  };
  const Row rows[] = {
      {"right Ctrl", VK_CONTROL, {0x1D, true}, 105},
      {"Ctrl without a scan code", VK_CONTROL, {}, 37},
      {"left Ctrl", VK_CONTROL, {0x1D, false}, 37},
      {"right Shift", VK_SHIFT, {0x36, false}, 62},
      {"right Alt", VK_MENU, {0x38, true}, 108},
      {"right Windows", kRWin, {0x5C, true}, 134},
      {"keypad Enter", VK_RETURN, {0x1C, true}, 104},
      {"main Enter", VK_RETURN, {0x1C, false}, 36},
      {"keypad 4 as an arrow", VK_LEFT, {0x4B, false}, 83},
      {"keypad 4 as a digit", kNumpad(4), {0x4B, false}, 83},
      {"keypad . as a decimal point", VK_DECIMAL, {0x53, false}, 91},
      {"keypad . as Delete", VK_DELETE, {0x53, false}, 91},
      {"arrow Left", VK_LEFT, {0x4B, true}, 113},
      {"Left without a scan code", VK_LEFT, {}, 113},
      {"Pause", VK_PAUSE, {0x45, true}, 127},
      {"Num Lock", VK_NUMLOCK, {0x45, false}, 77},
      {"F13", kF13, {0x64, false}, 191},
      // The scan code's key makes something else: play the virtual key's own key.
      {"Ctrl recorded on the A key", VK_CONTROL, {0x1E, false}, 37},
      {"Left recorded on the keypad's 5", VK_LEFT, {0x4C, false}, 113},
      {"Shift with a scan code of no key", VK_SHIFT, {0x59, false}, 50},
      {"virtual key no key makes", VK_SELECT, {0x1E, false}, 0},
  };
  for (const Row &r : rows) EXPECT_EQ(keymap_.keycode_for(r.vk, r.scan), r.keycode) << r.event;
}

TEST_F(KeymapServer, ModifierBitsComeFromTheServersModifierMap) {
  EXPECT_EQ(keymap_.numlock_mask(), static_cast<unsigned>(Mod2Mask));
  EXPECT_EQ(keymap_.alt_mask(), static_cast<unsigned>(Mod1Mask));

  // Move Num Lock to Mod3 and back.
  XModifierKeymap *original = XGetModifierMapping(display_);
  ASSERT_NE(original, nullptr);
  XModifierKeymap *moved = XGetModifierMapping(display_);
  const KeyCode numlock_key = 77;
  moved = XDeleteModifiermapEntry(moved, numlock_key, Mod2MapIndex);
  moved = XInsertModifiermapEntry(moved, numlock_key, Mod3MapIndex);
  ASSERT_EQ(XSetModifierMapping(display_, moved), MappingSuccess);
  XFreeModifiermap(moved);

  keymap_.load(display_);
  EXPECT_EQ(keymap_.numlock_mask(), static_cast<unsigned>(Mod3Mask));
  EXPECT_EQ(keymap_.alt_mask(), static_cast<unsigned>(Mod1Mask));
  EXPECT_EQ(keymap_.vk(83, Mod3Mask), kNumpad(4));
  EXPECT_EQ(keymap_.vk(83, Mod2Mask), VK_LEFT);

  EXPECT_EQ(XSetModifierMapping(display_, original), MappingSuccess);
  XFreeModifiermap(original);
  keymap_.load(display_);
  EXPECT_EQ(keymap_.numlock_mask(), static_cast<unsigned>(Mod2Mask));
}

TEST_F(KeymapServer, ReloadPicksUpAChangedMapping) {
  const KeyCode spare = 248;  // unbound on this layout
  ASSERT_EQ(keymap_.vk(spare, 0), 0);
  ASSERT_EQ(keymap_.keycode_of_vk(VK_SELECT), 0u);

  KeySym select = XK_Select;
  XChangeKeyboardMapping(display_, spare, 1, &select, 1);
  XSync(display_, False);
  keymap_.load(display_);
  EXPECT_EQ(keymap_.vk(spare, 0), VK_SELECT);
  EXPECT_EQ(keymap_.keycode_of_vk(VK_SELECT), spare);

  KeySym nothing = NoSymbol;
  XChangeKeyboardMapping(display_, spare, 1, &nothing, 1);
  XSync(display_, False);
  keymap_.load(display_);
  EXPECT_EQ(keymap_.vk(spare, 0), 0);
  EXPECT_EQ(keymap_.keycode_of_vk(VK_SELECT), 0u);
}

TEST_F(KeymapServer, WithoutXkbTheCoreMappingGivesTheSameKeys) {
  // Xlib leaves XKB alone for a connection opened with XKB_DISABLE set.
  setenv("XKB_DISABLE", "1", 1);
  Display *core = XOpenDisplay(server_->display().c_str());
  unsetenv("XKB_DISABLE");
  ASSERT_NE(core, nullptr);
  ASSERT_EQ(XkbGetMap(core, XkbKeySymsMask, XkbUseCoreKbd), nullptr);
  Keymap from_core;
  from_core.load(core);
  XCloseDisplay(core);

  EXPECT_EQ(from_core.numlock_mask(), keymap_.numlock_mask());
  EXPECT_EQ(from_core.alt_mask(), keymap_.alt_mask());
  // The core protocol has no key names, so F13 and up keep their launcher symbols.
  auto named = [](unsigned kc) { return kc >= 191 && kc <= 202; };
  for (unsigned kc = 8; kc < 256; ++kc) {
    if (named(kc)) {
      EXPECT_EQ(from_core.vk(kc, 0), 0) << "keycode " << kc;
      continue;
    }
    for (unsigned state : {0u, keymap_.numlock_mask()})
      EXPECT_EQ(from_core.vk(kc, state), keymap_.vk(kc, state))
          << "keycode " << kc << " state " << state;
  }
  for (unsigned vk = 1; vk < 256; ++vk) {
    if (vk >= kF13 && vk <= kF24) continue;
    EXPECT_EQ(from_core.keycode_of_vk(static_cast<uint16_t>(vk)),
              keymap_.keycode_of_vk(static_cast<uint16_t>(vk)))
        << "vk 0x" << std::hex << vk;
  }
}

// ---- Other layouts, compiled by the server without being installed ----

// The main block's set-1 scan codes, row by row.
constexpr uint8_t kMainBlock[] = {
    0x29, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,  // ` 1 .. =
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,        // q .. ]
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2B,        // a .. backslash
    0x56, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,              // < z .. /
};

class KeymapLayouts : public KeymapServer {
 protected:
  // The keymap of a layout as the server compiles it with its own keycodes.
  Keymap compiled(const std::string &symbols) {
    plat::x11::Layout layout;
    EXPECT_TRUE(plat::x11::compile_layout(display_, keymap_.layout().keycodes, symbols, &layout))
        << symbols;
    Keymap k;
    k.build(layout);
    return k;
  }
  static uint16_t vk_at(const Keymap &k, uint8_t scan) {
    return k.vk(plat::x11::keycode_of_scan({scan, false}), 0);
  }
};

TEST_F(KeymapLayouts, TheServerNamesItsLayout) {
  EXPECT_EQ(keymap_.layout().symbols, "pc+us+inet(evdev)");
  EXPECT_EQ(keymap_.layout().keycodes.rfind("evdev", 0), 0u) << keymap_.layout().keycodes;
}

// The punctuation keys of German and French get the virtual keys Windows gives them there.
TEST_F(KeymapLayouts, GermanAndFrenchKeysHaveWindowsVirtualKeys) {
  struct Row {
    const char *key;
    uint8_t scan;
    uint16_t vk;
  };
  const Row german[] = {
      {"^", 0x29, kOem5}, {"1", 0x02, '1'},       {"0", 0x0B, '0'},        {"ß", 0x0C, kOem4},
      {"´", 0x0D, kOem6}, {"z", 0x15, 'Z'},       {"ü", 0x1A, kOem1},      {"+", 0x1B, kOemPlus},
      {"ö", 0x27, kOem3}, {"ä", 0x28, kOem7},     {"#", 0x2B, kOem2},      {"<", 0x56, kOem102},
      {"y", 0x2C, 'Y'},   {",", 0x33, kOemComma}, {".", 0x34, kOemPeriod}, {"-", 0x35, kOemMinus},
  };
  const Row french[] = {
      {"²", 0x29, kOem7},   {"& (1)", 0x02, '1'},   {"é (2)", 0x03, '2'},    {"- (6)", 0x07, '6'},
      {"à (0)", 0x0B, '0'}, {")", 0x0C, kOem4},     {"=", 0x0D, kOemPlus},   {"a", 0x10, 'A'},
      {"z", 0x11, 'Z'},     {"^", 0x1A, kOem6},     {"$", 0x1B, kOem1},      {"q", 0x1E, 'Q'},
      {"m", 0x27, 'M'},     {"ù", 0x28, kOem3},     {"*", 0x2B, kOem5},      {"<", 0x56, kOem102},
      {"w", 0x2C, 'W'},     {",", 0x32, kOemComma}, {";", 0x33, kOemPeriod}, {":", 0x34, kOem2},
      {"!", 0x35, kOem8},
  };
  for (const char *variant : {"pc+de+inet(evdev)", "pc+de(nodeadkeys)+inet(evdev)"}) {
    const Keymap de = compiled(variant);
    for (const Row &r : german) EXPECT_EQ(vk_at(de, r.scan), r.vk) << variant << " " << r.key;
  }
  const Keymap fr = compiled("pc+fr+inet(evdev)");
  for (const Row &r : french) EXPECT_EQ(vk_at(fr, r.scan), r.vk) << "fr " << r.key;
}

// Whatever the layout, every key of the main block has a virtual key, and no two the same, so that
// every key a person types is recorded and plays back as itself.
TEST_F(KeymapLayouts, EveryMainBlockKeyHasAVirtualKeyOfItsOwnOnAnyLayout) {
  for (const char *symbols :
       {"pc+us+inet(evdev)", "pc+de+inet(evdev)", "pc+fr+inet(evdev)", "pc+gb+inet(evdev)",
        "pc+ch+inet(evdev)", "pc+es+inet(evdev)", "pc+us(dvorak)+inet(evdev)", "pc+ru+inet(evdev)",
        "pc+gr+inet(evdev)", "pc+be+inet(evdev)", "pc+de(neo)+inet(evdev)"}) {
    const Keymap k = compiled(symbols);
    std::vector<uint16_t> seen;
    for (uint8_t scan : kMainBlock) {
      const uint16_t vk = vk_at(k, scan);
      EXPECT_NE(vk, 0) << symbols << " scan 0x" << std::hex << int{scan};
      EXPECT_EQ(std::count(seen.begin(), seen.end(), vk), 0)
          << symbols << " scan 0x" << std::hex << int{scan} << " vk 0x" << vk;
      seen.push_back(vk);
      // And the key plays back as itself.
      EXPECT_EQ(k.keycode_for(vk, {scan, false}), plat::x11::keycode_of_scan({scan, false}))
          << symbols << " scan 0x" << std::hex << int{scan};
    }
  }
}

TEST_F(KeymapLayouts, NamesThatAreNoLayoutAreNotCompiled) {
  plat::x11::Layout layout;
  for (const char *symbols : {"pc+nosuchlayout+inet(evdev)", "", "pc+us\"; rm -rf /",
                              "pc+us+inet(evdev)\n", "pc+us inet"})
    EXPECT_FALSE(plat::x11::compile_layout(display_, keymap_.layout().keycodes, symbols, &layout))
        << symbols;
}

TEST(KeymapLayoutNames, TheFirstGroupsLayout) {
  struct Row {
    const char *symbols, *layout;
  };
  const Row rows[] = {
      {"pc+us+inet(evdev)", "us"},
      {"pc+de(nodeadkeys)+inet(evdev)", "de"},
      {"pc+fr+de:2+inet(evdev)+group(alt_shift_toggle)", "fr"},
      {"pc105+gb", "gb"},
      {"us", "us"},
      {"pc", ""},
      {"", ""},
  };
  for (const Row &r : rows)
    EXPECT_EQ(plat::x11::layout_in_symbols(r.symbols), r.layout) << r.symbols;
}

}  // namespace
