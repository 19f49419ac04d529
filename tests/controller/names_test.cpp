// Names on the way into the file (cut to the format's limits, with a warning) and on the way out
// (printed with control bytes escaped).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <morix/events.h>
#include <morix/morixdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "controller/listing.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "tests/support/captured_stderr.h"
#include "tests/support/temp_folder.h"

namespace mc = morix::controller;
using testsupport::CapturedStderr;

TEST(PrintableTest, ControlBytesAreEscapedAndTextIsKept) {
  const struct {
    const char *name, *printed;
  } cases[] = {
      {"Greeting", "Greeting"},
      {"Daily report 5%", "Daily report 5%"},
      {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"two\nlines", "two\\nlines"},
      {"a\tb\rc", "a\\tb\\rc"},
      {"C:\\WINDOWS", "C:\\\\WINDOWS"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      // C1 controls written as UTF-8 (U+009B is a CSI to some terminals).
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      // Not UTF-8: a Latin-1 byte, a character cut at the end, an overlong slash, a surrogate.
      {"Caf\xe9", "Caf\\xe9"},
      {"euro \xe2\x82", "euro \\xe2\\x82"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const auto &c : cases) EXPECT_EQ(mc::printable(c.name), c.printed) << c.printed;
  EXPECT_EQ(mc::printable(std::string("nul\0byte", 8)), "nul\\x00byte");
}

TEST(FitNameTest, LongNamesAreCutWithAWarning) {
  const std::string a95(95, 'a');
  const struct {
    const char *what;
    std::string text;
    bool macro;  // else an application name
    std::string fitted;
  } cases[] = {
      {"a macro name at the limit", std::string(96, 'n'), true, std::string(96, 'n')},
      {"a macro name one over", std::string(97, 'n'), true, std::string(96, 'n')},
      {"an application name at the limit", std::string(16, 'A'), false, std::string(16, 'A')},
      {"an application name one over", std::string(17, 'A'), false, std::string(16, 'A')},
      {"a character across the limit", a95 + "\xc3\xa9", true, a95},
      {"a character of four bytes across it", a95 + "\xf0\x9f\x98\x80", true, a95},
      {"a character ending at the limit", a95.substr(1) + "\xc3\xa9" + "z", true,
       a95.substr(1) + "\xc3\xa9"},
      {"bytes that are not UTF-8", a95 + "\x80\x80\x80", true, a95 + "\x80"},
  };
  for (const auto &c : cases) {
    CapturedStderr err;
    const std::string fitted = c.macro ? mc::fit_macro_name(c.text) : mc::fit_appl_name(c.text);
    const std::string warning = err.text();
    EXPECT_EQ(fitted, c.fitted) << c.what;
    if (fitted == c.text) {
      EXPECT_EQ(warning, "") << c.what;
      continue;
    }
    const char *limit = c.macro ? "longer than 96 bytes" : "longer than 16 bytes";
    EXPECT_NE(warning.find(limit), std::string::npos) << c.what << ": " << warning;
    EXPECT_NE(warning.find("cut to \"" + mc::printable(c.fitted) + "\"\n"), std::string::npos)
        << c.what << ": " << warning;
  }
}

TEST(FitNameTest, TheWarningShowsTheCutTextEscaped) {
  CapturedStderr err;
  mc::fit_macro_name("bell\a" + std::string(100, 'x'));
  EXPECT_NE(err.text().find("cut to \"bell\\x07xxx"), std::string::npos);
}

// A macro defined with names over the limits is stored with the cut names, and says so.
class DefineMacroTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("MORIX_INSTANCE", "private", 0);
    ASSERT_TRUE(folder_.made());
    ASSERT_TRUE(mc::begin_file(folder_.file("names.mxm"), mc::Open::CreateIfMissing));
  }
  void TearDown() override { mc::end_file(); }
  testsupport::TempFolder folder_{"morix-names"};
};

TEST_F(DefineMacroTest, NamesOverTheLimitsAreStoredCut) {
  const std::string name = std::string(90, 'n') + "-tail-past-the-limit";
  const std::string appl = "APPLICATIONNAMEXYZ";
  CapturedStderr err;
  const int16_t m = mc::define_macro({mc::text("hi")}, KEY{'Q', KEY_DOWN}, appl, name, false);
  const std::string warnings = err.text();
  ASSERT_NE(m, MDEX_NONE) << warnings;
  MACRO_REC rec{};
  ASSERT_TRUE(DB_GET_MACRO(m, &rec));
  EXPECT_EQ(std::string(rec.name), name.substr(0, 96));
  EXPECT_EQ(std::string(rec.appl), appl.substr(0, 16));
  EXPECT_NE(warnings.find("macro name is longer than 96 bytes, the most the file holds; cut to \"" +
                          name.substr(0, 96) + "\""),
            std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("application name is longer than 16 bytes, the most the file holds; "
                          "cut to \"APPLICATIONNAMEX\""),
            std::string::npos)
      << warnings;
  EXPECT_EQ(mc::find_macro(name.substr(0, 96)), m);
}

TEST(FitNameTest, TheNamesOfABranchTargetAreCut) {
  CapturedStderr err;
  const mc::Event e = mc::macro_name(0, false, std::string(20, 'P'), std::string(100, 'T'));
  const std::string warnings = err.text();
  MACRO_NAME_EVENT m{};
  ASSERT_EQ(e.data.size(), sizeof m);
  std::memcpy(&m, e.data.data(), sizeof m);
  EXPECT_EQ(std::string(m.appl), std::string(16, 'P'));
  EXPECT_EQ(std::string(m.name), std::string(96, 'T'));
  EXPECT_NE(warnings.find("application name is longer than 16 bytes"), std::string::npos);
  EXPECT_NE(warnings.find("macro name is longer than 96 bytes"), std::string::npos);
}
