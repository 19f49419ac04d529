// The clipboard's UTF-8 as the system's single-byte characters.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/x11/clipboard.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_log.h"
#include "tests/support/xvfb.h"

TEST(ClipboardText, Utf8BecomesLatin1AndWhatItCannotHoldBecomesAQuestionMark) {
  struct Case {
    std::string utf8, latin1;
  };
  // The euro case is two literals because a hex escape takes every hex digit after it: joined, the
  // 5 would become part of \xAC.
  const Case cases[] = {
      {"42", "42"},
      {"caf\xC3\xA9", "caf\xE9"},  // é is in Latin-1
      {"\xC3\xBF", "\xFF"},        // the last character it has
      {"\xE2\x82\xAC"
       "5",
       "?5"},                       // the euro sign is not
      {"\xF0\x9F\x98\x80!", "?!"},  // nor anything beyond the first plane
      {"a\xC3", "a?"},              // a sequence cut short
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(plat::x11::latin1_of_utf8(c.utf8), c.latin1) << c.utf8;
}

// Against a real owner of the CLIPBOARD selection: the test application.
class ClipboardOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::xvfb_path().empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb.start());
    display = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(folder.made());
  }
  // Runs even when SetUp skipped or failed part way, so the display may still be null. It is
  // closed here, while the server, a member destroyed later, still exists.
  void TearDown() override {
    owner.stop();
    if (display) XCloseDisplay(display);
  }
  // Starts the application with args added to the common options and returns once its log says it
  // owns the selection; a test that asked sooner could find no owner. A failed ASSERT here leaves
  // only this function, not the calling test.
  void own(const std::vector<std::string> &args) {
    testsupport::XLog log(folder.file("owner.log"));
    std::vector<std::string> all{"--display", xvfb.display(), "--no-focus", "--log", log.path()};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_TRUE(owner.start(MORIX_XLOG_APP, all));
    ASSERT_TRUE(log.wait_for("clipboard owned"));
  }
  testsupport::Xvfb xvfb;
  testsupport::Child owner;
  Display *display = nullptr;
  testsupport::TempFolder folder{"morix-clip"};
};

TEST_F(ClipboardOwner, NoOwnerIsNoText) {
  plat::x11::Clipboard clipboard(display);
  EXPECT_FALSE(clipboard.has_text());
  EXPECT_EQ(clipboard.text(), "");
}

TEST_F(ClipboardOwner, TheOwnersTextInTheSystemsCharacters) {
  own({"--clipboard", "caf\xC3\xA9 42"});
  plat::x11::Clipboard clipboard(display);
  EXPECT_TRUE(clipboard.has_text());
  EXPECT_EQ(clipboard.text(), "caf\xE9 42");
}

TEST_F(ClipboardOwner, ALargeTextComesInPiecesAndIsKeptToItsBeginning) {
  const std::string big = folder.file("big.txt");
  {
    // The inner block closes the stream, so the whole file is written before the application is
    // told to read it.
    std::ofstream f(big);
    // 5 + 3 * 1,048,576 = 3,145,733 bytes; the size check below needs this to exceed kMaxText.
    f << "start" << std::string(3 << 20, 'z');
  }
  own({"--clipboard-file", big});
  plat::x11::Clipboard clipboard(display);
  const std::string text = clipboard.text();
  EXPECT_EQ(text.size(), plat::x11::Clipboard::kMaxText);
  // The sixth character shows that the filler follows straight after the first word.
  EXPECT_EQ(text.substr(0, 6), "startz");
}
