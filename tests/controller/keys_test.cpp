// Keys are read the way they are written: every text the data base makes of a key (KEY_TO_TEXT,
// as ls and the viewer print it) is read back to that key, and the readable forms people type
// mean the same keys.
#include <gtest/gtest.h>
#include <morix/morixdb.h>

#include <cctype>
#include <string>

#include "controller/key_names.h"
#include "platform/vk.h"
#include "tests/controller/morix_run.h"
#include "tests/support/temp_folder.h"

namespace mc = morix::controller;

namespace {

std::string text_of(KEY k) {
  char text[65] = "";
  KEY_TO_TEXT(k, text, 64);
  return text;
}

bool same(KEY a, KEY b) {
  return a.vk == b.vk && a.flags == b.flags;
}

}  // namespace

TEST(KeyNotation, EveryTextOfTheDataBaseIsReadBackToItsKey) {
  const unsigned combinations[] = {0,
                                   mc::MOD_KEY_SHIFT,
                                   mc::MOD_KEY_CTRL,
                                   mc::MOD_KEY_ALT,
                                   mc::MOD_KEY_CTRL | mc::MOD_KEY_SHIFT,
                                   mc::MOD_KEY_ALT | mc::MOD_KEY_SHIFT,
                                   mc::MOD_KEY_ALT | mc::MOD_KEY_CTRL,
                                   mc::MOD_KEY_ALT | mc::MOD_KEY_CTRL | mc::MOD_KEY_SHIFT};
  for (unsigned vk = 1; vk <= 0xFF; ++vk) {
    for (unsigned mods : combinations) {
      const KEY k = mc::key_of(static_cast<uint16_t>(vk), mods);
      const std::string text = text_of(k);
      KEY back{};
      ASSERT_TRUE(mc::parse_key(text, &back)) << text << " (vk " << std::hex << vk << ")";
      // The codes the data base writes as one hexadecimal digit (0x05 is "5", 0x0A "a") read
      // as the digit or letter key of that character, which the data base writes the same.
      const std::string inner = text[0] == '{' ? text.substr(1, text.size() - 2) : text;
      const std::string name = mods ? inner.substr(inner.find('-') + 1) : inner;
      if (vk < 0x10 && name == std::string(1, "0123456789abcdef"[vk])) {
        EXPECT_EQ(back.vk, std::toupper(static_cast<unsigned char>(name[0]))) << text;
        continue;
      }
      EXPECT_TRUE(same(back, k)) << text << " gave vk " << std::hex << back.vk << " flags "
                                 << back.flags << ", not vk " << vk << " flags " << k.flags;
    }
  }
}

TEST(KeyNotation, ReadableFormsAndTheDataBaseFormsMeanTheSameKeys) {
  using namespace mc;
  const struct {
    const char *text;
    uint16_t vk;
    unsigned mods;
  } cases[] = {
      // As ls prints them.
      {"G", 'G', 0},
      {"{F9}", VK_F9, 0},
      {"{CtrlShift-R}", 'R', MOD_KEY_CTRL | MOD_KEY_SHIFT},
      {"{AltCtrl-G}", 'G', MOD_KEY_ALT | MOD_KEY_CTRL},
      {"{AltCtrlShift-#+}", VK_ADD, MOD_KEY_ALT | MOD_KEY_CTRL | MOD_KEY_SHIFT},
      {"{Ctrl-#-}", VK_SUBTRACT, MOD_KEY_CTRL},
      {"{Shift-;}", 0xBA, MOD_KEY_SHIFT},
      {"{Sp}", VK_SPACE, 0},
      {"{91}", 0x91, 0},
      {"{Ctrl-e5}", 0xE5, MOD_KEY_CTRL},
      // Case decides inside braces: the function key, or the key of code 0xF1.
      {"{F1}", VK_F1, 0},
      {"{f1}", 0xF1, 0},
      {"{Shift}", VK_SHIFT, 0},
      {"{Shift-Shift}", VK_SHIFT, MOD_KEY_SHIFT},
      // Braces left out, other case.
      {"F9", VK_F9, 0},
      {"CtrlShift-R", 'R', MOD_KEY_CTRL | MOD_KEY_SHIFT},
      {"{ctrlshift-r}", 'R', MOD_KEY_CTRL | MOD_KEY_SHIFT},
      // The readable form.
      {"Ctrl+Shift+R", 'R', MOD_KEY_CTRL | MOD_KEY_SHIFT},
      {"alt+f2", VK_F2, MOD_KEY_ALT},
      {"f1", VK_F1, 0},
      {"Ctrl+a", 'A', MOD_KEY_CTRL},
      {"control+Space", VK_SPACE, MOD_KEY_CTRL},
      {"Shift+Enter", VK_RETURN, MOD_KEY_SHIFT},
      {"Esc", VK_ESCAPE, 0},
      {"Escape", VK_ESCAPE, 0},
      {"Backspace", VK_BACK, 0},
      {"BkSp", VK_BACK, 0},
      {"Left", VK_LEFT, 0},
      {"Lft", VK_LEFT, 0},
      {"PageDown", VK_NEXT, 0},
      {"Ctrl+#5", VK_NUMPAD0 + 5, MOD_KEY_CTRL},
      {"Ctrl+#+", VK_ADD, MOD_KEY_CTRL},
      {"F16", 0x7F, 0},
      {"F17", 0x80, 0},
      {"F24", 0x87, 0},
      {"{Ctrl+Shift+R}", 'R', MOD_KEY_CTRL | MOD_KEY_SHIFT},
      {"7", '7', 0},
  };
  for (const auto &c : cases) {
    uint16_t vk = 0;
    unsigned mods = 0;
    ASSERT_TRUE(parse_key(c.text, &vk, &mods)) << c.text;
    EXPECT_EQ(vk, c.vk) << c.text;
    EXPECT_EQ(mods, c.mods) << c.text;
  }
}

TEST(KeyNotation, UnknownNamesAreRefused) {
  for (const char *text : {"", "{}", "F25", "F0", "Meta+A", "Hyper+Q", "Ctrl+", "Ctrl-", "{Ctrl-}",
                           "AltCtrl", "{Alt-Alt-A}", "{AltAlt-A}", "{Super-A}", "Ctrl+Shift+",
                           "{91", "ab", "{zz}", "{100}", "+"}) {
    KEY k{};
    EXPECT_FALSE(mc::parse_key(text, &k)) << text;
  }
}

// The program names the key it does not know, in both places keys are written.
TEST(KeyNotation, TheProgramNamesAKeyItDoesNotKnow) {
  testsupport::TempFolder folder{"morix-cli"};
  const auto refused = [&](const std::vector<std::string> &args, const std::string &said) {
    const controller_test::Outcome o =
        controller_test::run_morix(folder, args, controller_test::kHeadless);
    EXPECT_EQ(o.code, 2) << o.err;
    EXPECT_NE(o.err.find(said), std::string::npos) << o.err;
  };
  refused({"record", "k.mxm", "--key", "{Super-A}"}, "--key: unknown key \"{Super-A}\"\n");
  refused({"record", "k.mxm", "--text", "x{AltMeta-B}"}, "morix record: unknown key {AltMeta-B}\n");
  // What ls prints is taken back as it stands, on the command line and inside --text.
  const controller_test::Outcome made = controller_test::run_morix(
      folder, {"record", "k.mxm", "M", "--key", "{AltCtrlShift-F12}", "--text", "x{Ctrl-Home}y"},
      controller_test::kHeadless);
  EXPECT_EQ(made.code, 0) << made.err;
  const controller_test::Outcome listed =
      controller_test::run_morix(folder, {"ls", "--format", "tsv", "k.mxm"});
  EXPECT_NE(listed.out.find("\t{AltCtrlShift-F12}\tM\n"), std::string::npos) << listed.out;
}
