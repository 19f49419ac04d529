// KEY and KEYSTATE: converters, comparison, the zap key, the live key state; key and function
// names.
#include <gtest/gtest.h>
#include <morix/morixdb.h>

#include <cstring>
#include <string>

#include "db/keynames.h"
#include "db_fixture.h"
#include "platform/fault.h"
#include "platform/keystate.h"
#include "platform/messages.h"
#include "platform/vk.h"
#include "tests/support/fault_loop.h"

namespace {

KEY key(uint16_t vk, uint16_t flags) {
  return KEY{vk, flags};
}

class KeysTest : public dbtest::DbFixture {
 protected:
  void TearDown() override {
    plat::keystate::release_all();
    DbFixture::TearDown();
  }
};

TEST_F(KeysTest, NulAndIsKey) {
  KEY k = key(0x41, 0xFFFF);
  KEY_NUL(&k);
  EXPECT_EQ(k.vk, 0);
  EXPECT_EQ(k.flags, 0);
  EXPECT_EQ(IS_KEY(k), 0);
  VK_TO_KEY(0x41, &k);
  EXPECT_EQ(k.vk, 0x41);
  EXPECT_EQ(k.flags, 0x0040);
  EXPECT_EQ(IS_KEY(k), 1);
}

TEST_F(KeysTest, VkToKeyMarksStateKeys) {
  struct Case {
    uint16_t vk;
    uint16_t flags;
  } cases[] = {{0x01, 0xC0}, {0x02, 0xC0}, {0x03, 0x40}, {0x04, 0xC0}, {0x10, 0xC0},
               {0x11, 0xC0}, {0x12, 0xC0}, {0x13, 0x40}, {0x41, 0x40}, {0x00, 0x40}};
  for (const Case &c : cases) {
    KEY k = key(0xFFFF, 0xFFFF);
    VK_TO_KEY(c.vk, &k);
    EXPECT_EQ(k.vk, c.vk);
    EXPECT_EQ(k.flags, c.flags) << std::hex << c.vk;
  }
}

TEST_F(KeysTest, HookMessageDownFollowsTransitionBit) {
  KEY k;
  HKMSG_TO_KEY(0x41, 0x801E0001u, KEY_CTRL | KEY_LBUTTON, &k);
  EXPECT_EQ(k.vk, 0x41);
  EXPECT_EQ(k.flags, KEY_CTRL | KEY_LBUTTON);
  HKMSG_TO_KEY(0x41, 0x7FFFFFFFu, KEY_CTRL | KEY_LBUTTON, &k);
  EXPECT_EQ(k.flags, KEY_CTRL | KEY_LBUTTON | KEY_DOWN);
  // Bits 6-15 of the snapshot never reach the key.
  HKMSG_TO_KEY(0x10, 0, 0xFFFF, &k);
  EXPECT_EQ(k.flags, 0x003F | KEY_DOWN | KEY_STATE_KEY);
}

TEST_F(KeysTest, MessageConversions) {
  struct Case {
    uint16_t message;
    uint16_t vk;
    uint16_t want_vk;
    uint16_t want_flags;  // beyond the copied state bits
  } cases[] = {
      {WM_KEYDOWN, 0x41, 0x41, KEY_DOWN},
      {WM_KEYUP, 0x41, 0x41, 0},
      {WM_SYSKEYDOWN, 0x12, 0x12, KEY_DOWN | KEY_STATE_KEY},
      {WM_SYSKEYUP, 0x70, 0x70, 0},
      {WM_LBUTTONDOWN, 0x55, 1, KEY_DOWN | KEY_STATE_KEY},
      {WM_LBUTTONUP, 0x55, 1, KEY_STATE_KEY},
      {WM_RBUTTONDOWN, 0x55, 2, KEY_DOWN | KEY_STATE_KEY},
      {WM_RBUTTONUP, 0x55, 2, KEY_STATE_KEY},
      {WM_MBUTTONDOWN, 0x55, 4, KEY_DOWN | KEY_STATE_KEY},
      {WM_MBUTTONUP, 0x55, 4, KEY_STATE_KEY},
      {WM_MOUSEMOVE, 0x55, 0, 0},
      {WM_LBUTTONDBLCLK, 0x55, 0, 0},
      {WM_CHAR, 0x41, 0, 0},
  };
  const KEYSTATE state = KEY_SHIFT | KEY_RBUTTON;
  for (const Case &c : cases) {
    KEY k = key(0xFFFF, 0xFFFF);
    VKMSG_TO_KEY(c.message, c.vk, 0xFFFFFFFFu, state, &k);
    EXPECT_EQ(k.vk, c.want_vk) << std::hex << c.message;
    EXPECT_EQ(k.flags, state | c.want_flags) << std::hex << c.message;
    // The journal form takes the low byte of paramL as the virtual key.
    KEY j = key(0xFFFF, 0xFFFF);
    JRNL_TO_KEY(EVENTMSG{c.message, uint16_t(0x1E00 | c.vk), 0x1234, 99}, state, &j);
    EXPECT_EQ(j.vk, k.vk) << std::hex << c.message;
    EXPECT_EQ(j.flags, k.flags) << std::hex << c.message;
  }
}

TEST_F(KeysTest, CompareOrder) {
  struct Case {
    KEY a, b;
    int sign;
  } cases[] = {
      {key(0x41, 0), key(0x42, 0), -1},          {key(0x42, 0x40), key(0x41, 0x7F), +1},
      {key(0x41, 0x40), key(0x41, 0xC0), 0},      // state_key is not looked at
      {key(0x41, 0x0040), key(0x41, 0xFF40), 0},  // nor the reserved bits
      {key(0x41, 0x00), key(0x41, 0x40), -1},     // released before pressed
      {key(0x41, 0x50), key(0x41, 0x48), -1},     // no Shift before Shift, whatever Ctrl says
      {key(0x41, 0x10), key(0x41, 0x20), +1},     // Ctrl before Alt in the order
      {key(0x41, 0x20), key(0x41, 0x01), +1},     // Alt before the buttons
      {key(0x41, 0x01), key(0x41, 0x02), +1},     // left before middle
      {key(0x41, 0x02), key(0x41, 0x04), +1},     // middle before right
      {key(0x41, 0x3F), key(0x41, 0x3F), 0},
  };
  for (const Case &c : cases) {
    const int r = KEY_CMP(c.a, c.b);
    const int sign = r < 0 ? -1 : r > 0 ? 1 : 0;
    EXPECT_EQ(sign, c.sign) << std::hex << c.a.vk << "/" << c.a.flags << " vs " << c.b.vk << "/"
                            << c.b.flags;
    if (c.a.vk == c.b.vk && r != 0) {
      EXPECT_EQ(r, c.sign);  // single bits give +1 or -1
      EXPECT_EQ(KEY_CMP(c.b, c.a), -c.sign);
    }
  }
  EXPECT_EQ(KEY_CMP(key(0x45, 0), key(0x41, 0)), 4);
}

TEST_F(KeysTest, ZapKeyAndVkToCh) {
  EXPECT_EQ(IS_ZAP_KEY(key(VK_BACK, KEY_CTRL)), 1);
  EXPECT_EQ(IS_ZAP_KEY(key(VK_BACK, KEY_CTRL | KEY_LBUTTON | KEY_DOWN | KEY_STATE_KEY)), 1);
  EXPECT_EQ(IS_ZAP_KEY(key(VK_BACK, KEY_CTRL | KEY_SHIFT)), 0);
  EXPECT_EQ(IS_ZAP_KEY(key(VK_BACK, KEY_CTRL | KEY_ALT)), 0);
  EXPECT_EQ(IS_ZAP_KEY(key(VK_BACK, KEY_DOWN)), 0);
  EXPECT_EQ(IS_ZAP_KEY(key(VK_DELETE, KEY_CTRL)), 0);

  struct Case {
    uint16_t vk, ch;
  } cases[] = {{0x30, 0x30}, {0x39, 0x39}, {0x3A, 0x3A}, {0x41, 0x41}, {0x5A, 0x5A},
               {0x2F, 0},    {0x5B, 0},    {0x60, 0},    {0x00, 0},    {0xFF30, 0}};
  for (const Case &c : cases) EXPECT_EQ(VK_TO_CH(c.vk), c.ch) << std::hex << c.vk;
}

TEST_F(KeysTest, LiveKeyState) {
  KEYSTATE s = 0xFFFF;
  KEYSTATE_NUL(&s);
  EXPECT_EQ(s, 0);
  plat::keystate::set_toggled(VK_CAPITAL, true);
  plat::keystate::set_toggled(VK_NUMLOCK, true);
  KEYSTATE_SYNC(&s);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(KEYSTATE_QUIET(), 1);

  struct Case {
    uint16_t vk;
    KEYSTATE bit;
  } cases[] = {{VK_LBUTTON, KEY_LBUTTON}, {VK_MBUTTON, KEY_MBUTTON}, {VK_RBUTTON, KEY_RBUTTON},
               {VK_SHIFT, KEY_SHIFT},     {VK_CONTROL, KEY_CTRL},    {VK_MENU, KEY_ALT}};
  for (const Case &c : cases) {
    plat::keystate::set_down(c.vk, true);
    KEYSTATE_SYNC(&s);
    EXPECT_EQ(s, c.bit) << c.vk;
    EXPECT_EQ(KEYSTATE_QUIET(), 0) << c.vk;
    plat::keystate::set_down(c.vk, false);
  }
  plat::keystate::set_down(VK_SHIFT, true);
  plat::keystate::set_down(VK_RBUTTON, true);
  plat::keystate::set_down(0x41, true);  // other keys are no state keys
  KEYSTATE a, b;
  KEYSTATE_SYNC(&a);
  KEYSTATE_SYNC(&b);
  EXPECT_EQ(a, KEY_SHIFT | KEY_RBUTTON);
  EXPECT_EQ(KEYSTATE_CMP(a, b), 0);
  EXPECT_EQ(KEYSTATE_CMP(KEY_SHIFT, KEY_LBUTTON), int16_t(KEY_SHIFT - KEY_LBUTTON));
  EXPECT_EQ(KEYSTATE_CMP(0, 1), -1);
}

// --- Key names ---

std::string text_of(KEY k, int16_t limit = 64) {
  char buffer[80];
  std::memset(buffer, '#', sizeof buffer);
  const int16_t n = KEY_TO_TEXT(k, buffer, limit);
  EXPECT_EQ(buffer[n], '\0');
  EXPECT_EQ(n, int16_t(std::strlen(buffer)));
  return buffer;
}

TEST_F(KeysTest, KeyToTextExamples) {
  struct Case {
    uint16_t vk, flags;
    int16_t limit;
    const char *text;
  } cases[] = {
      {0x41, 0, 64, "A"},
      {0x41, KEY_CTRL, 64, "{Ctrl-A}"},
      {0x41, KEY_CTRL | KEY_SHIFT, 64, "{CtrlShift-A}"},
      {0x41, KEY_ALT | KEY_CTRL | KEY_SHIFT, 64, "{AltCtrlShift-A}"},
      {0x70, 0, 64, "{F1}"},
      {0x70, KEY_ALT | KEY_SHIFT, 64, "{AltShift-F1}"},
      {0xBA, 0, 64, ";"},
      {0xBA, KEY_SHIFT, 64, "{Shift-;}"},
      {0x6B, 0, 64, "{#+}"},
      {0x65, 0, 64, "{#5}"},
      {0x07, 0, 64, "7"},
      {0x37, 0, 64, "7"},
      {0x91, 0, 64, "{91}"},
      {0xE5, 0, 64, "{e5}"},
      {0x00, KEY_CTRL, 64, "{Ctrl-}"},
      {0x00, 0, 64, ""},
      {0x10, 0x00C0, 64, "{Shift}"},
      {0x79, 0, 3, "{F1"},
      {0x79, 0, 0, ""},
      {0x7B, 0, 64, "{F12}"},
      {0x0A, 0, 64, "a"},  // hexadecimal digit, a single character: no braces
      {0x100, 0, 64, "{100}"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(text_of(key(c.vk, c.flags), c.limit), c.text) << std::hex << c.vk << "/" << c.flags;
}

TEST_F(KeysTest, KeyToTextEveryTableRow) {
  struct Row {
    uint16_t vk;
    const char *name;
  } rows[] = {
      {0x01, "LftBtn"}, {0x02, "RgntBtn"}, {0x03, "Cancel"}, {0x04, "MidBtn"}, {0x08, "BkSp"},
      {0x09, "Tab"},    {0x0C, "Clear"},   {0x0D, "Enter"},  {0x10, "Shift"},  {0x11, "Ctrl"},
      {0x12, "Alt"},    {0x13, "Pause"},   {0x14, "CapLck"}, {0x1B, "Esc"},    {0x20, "Sp"},
      {0x21, "PgUp"},   {0x22, "PgDn"},    {0x23, "End"},    {0x24, "Home"},   {0x25, "Lft"},
      {0x26, "Up"},     {0x27, "Rght"},    {0x28, "Dn"},     {0x29, "Select"}, {0x2A, "Print"},
      {0x2B, "Exec"},   {0x2C, "Copy"},    {0x2D, "Ins"},    {0x2E, "Del"},    {0x2F, "Help"},
      {0x6A, "#*"},     {0x6B, "#+"},      {0x6C, "Sep"},    {0x6D, "#-"},     {0x6E, "#."},
      {0x6F, "#/"},     {0x90, "NumLock"}, {0xBA, ";"},      {0xBB, "="},      {0xBC, ","},
      {0xBD, "_"},      {0xBE, "."},       {0xBF, "/"},      {0xC0, "~"},      {0xDB, "["},
      {0xDC, "\\"},     {0xDD, "]"},       {0xDE, "'"},
  };
  int named = 0;
  for (const Row &r : rows) {
    const std::string name = r.name;
    const std::string want = name.size() > 1 ? "{" + name + "}" : name;
    EXPECT_EQ(text_of(key(r.vk, 0)), want) << std::hex << r.vk;
    // Buttons, down and state_key never show.
    EXPECT_EQ(
        text_of(key(r.vk, KEY_LBUTTON | KEY_MBUTTON | KEY_RBUTTON | KEY_DOWN | KEY_STATE_KEY)),
        want);
    EXPECT_EQ(text_of(key(r.vk, KEY_ALT)), "{Alt-" + name + "}") << std::hex << r.vk;
    ++named;
  }
  for (int d = 0; d <= 9; ++d) {
    EXPECT_EQ(text_of(key(uint16_t(0x60 + d), 0)), "{#" + std::to_string(d) + "}");
    ++named;
  }
  for (int n = 1; n <= 16; ++n) {
    EXPECT_EQ(text_of(key(uint16_t(0x6F + n), KEY_SHIFT)), "{Shift-F" + std::to_string(n) + "}");
    ++named;
  }
  EXPECT_EQ(named, 74);
}

TEST_F(KeysTest, KeyToTextWithoutWorkingTexts) {
  // Either of the two working texts missing: no text at all.
  const unsigned texts =
      testsupport::fault_loop({plat::fault::Op::Alloc}, [](const testsupport::FaultRound &round) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        const int16_t length = KEY_TO_TEXT(key(0x70, KEY_CTRL), buffer, 15);
        if (round.fired()) {
          EXPECT_EQ(length, 0);
          EXPECT_STREQ(buffer, "");
        } else {
          EXPECT_STREQ(buffer, "{Ctrl-F1}");
        }
      });
  EXPECT_EQ(texts, 2u);
  plat::fault::arm(plat::fault::Op::Lock, 1);
  char buffer[16];
  EXPECT_EQ(KEY_TO_TEXT(key(0x70, 0), buffer, 15), 0);
  EXPECT_STREQ(buffer, "");
  plat::fault::reset();
  // Nothing stays allocated between calls, and the next call works.
  EXPECT_EQ(text_of(key(0x70, 0)), "{F1}");
  db::Access a;
  EXPECT_FALSE(a->key_text_work[0].exists());
  EXPECT_FALSE(a->key_text_work[1].exists());
}

TEST_F(KeysTest, FunctionNames) {
  struct Case {
    int16_t code;
    int16_t size;
    const char *text;
  } cases[] = {
      {-10, 96, "Popup macro control box"},
      {-2, 96, "Universal"},
      {-14, 96, "Turn status letter display on/off"},
      {-10, 6, "Popup"},
      {-10, 1, ""},
      {-1, 96, ""},
      {-15, 96, ""},
      {0, 96, ""},
      {5, 96, ""},
  };
  for (const Case &c : cases) {
    char buffer[100];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(HK_TO_TEXT(c.code, buffer, c.size), int16_t(std::strlen(c.text))) << c.code;
    EXPECT_STREQ(buffer, c.text) << c.code;
    EXPECT_EQ(buffer[c.size], '#') << c.code;
  }
  char buffer[8];
  EXPECT_EQ(db::function_name(-1, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(db::function_name(-15, buffer, sizeof buffer), 0);
  EXPECT_EQ(db::function_name(-3, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "Popup M");
}

}  // namespace
