/*
 * Checks the text helpers: comparing, copying, upper case, string resources, system error texts
 * and formatting, with most cases at a limit.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/errtext.h"
#include "platform/resources.h"

TEST(TextTest, CompareCopyAndUpper) {
  EXPECT_LT(lstrcmp("Ab", "ab"), 0);
  EXPECT_EQ(lstrcmp("x", "x"), 0);
  // 0xE9 is 233 and 'z' is 122. Taken as signed, the first would be -23 and sort before it.
  EXPECT_GT(lstrcmp("\xE9", "z"), 0);  // bytes compare unsigned
  char buf[5];
  // Five bytes hold four characters and the terminator, which the returned length leaves out.
  EXPECT_EQ(plat::copy_text(buf, sizeof buf, "toolong"), 4u);
  EXPECT_STREQ(buf, "tool");
  char up[] = "c:\\windows\\notepad.exe";
  EXPECT_STREQ(AnsiUpper(up), "C:\\WINDOWS\\NOTEPAD.EXE");
}

TEST(TextTest, LoadStringHonoursTheLimit) {
  static const plat::StringResource table[] = {{10, "Universal"}};
  HINSTANCE m = plat::RegisterModule("TESTMOD");
  plat::RegisterStrings(m, table, 1);
  char buf[16];
  EXPECT_EQ(LoadString(m, 10, buf, 4), 3);
  EXPECT_STREQ(buf, "Uni");
  EXPECT_EQ(LoadString(m, 10, buf, sizeof buf), 9);
  // An unknown id also empties the buffer, which still held "Universal".
  EXPECT_EQ(LoadString(m, 11, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(plat::FindModule("testmod"), m);
}

TEST(TextTest, SystemErrorTexts) {
  EXPECT_STREQ(plat::system_error_text(2), "No such file or directory");
  EXPECT_STREQ(plat::system_error_text(36), "File name too long");
  // Numbers without a text give null, so callers must check.
  EXPECT_EQ(plat::system_error_text(0), nullptr);
  EXPECT_EQ(plat::system_error_text(37), nullptr);
}

TEST(TextTest, FormatIsAsLongAsItsResult) {
  // Far past any fixed buffer a caller might have had.
  const std::string word(5000, 'x');
  EXPECT_EQ(plat::format("%s|%d|%04x", word.c_str(), -42, 0x1cu), word + "|-42|001c");
  EXPECT_EQ(plat::format("%s", ""), "");
  EXPECT_EQ(plat::format("%.0s", "dropped"), "");
}
