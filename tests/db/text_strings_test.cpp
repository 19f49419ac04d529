// The string table of MORIXDB: every numbered message the public header documents has that text,
// the table holds no message the header leaves out, every text fits where it is shown, and the
// messages users and other tests meet say exactly what they always said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "db/keynames.h"
#include "db/module.h"
#include "db/state.h"
#include "platform/resources.h"

namespace {

struct Text {
  uint16_t number;
  std::string text;
};

// The messages of include/morix/messages.h, one "#define MSG_n n /* "text" */" line each.
std::vector<Text> documented_messages() {
  const std::regex line(R"re(#define MSG_(\d+) (\d+) /\* "(.*)" \*/)re");
  std::ifstream header(MORIX_MESSAGES_HEADER);
  std::vector<Text> out;
  std::smatch m;
  for (std::string text; std::getline(header, text);) {
    if (!std::regex_search(text, m, line)) continue;
    EXPECT_EQ(m[1], m[2]) << "the constant is named after its number: " << text;
    out.push_back({uint16_t(std::stoi(m[2])), m[3]});
  }
  return out;
}

const char *table_text(uint16_t number) {
  return plat::FindString(db::module(), number);
}

bool is_message(uint16_t number) {
  return number >= 7000 && number <= 7999;
}

TEST(StringTable, EveryMessageHasItsText) {
  const std::vector<Text> documented = documented_messages();
  ASSERT_FALSE(documented.empty()) << "no messages read from " << MORIX_MESSAGES_HEADER;
  for (const Text &m : documented) {
    const char *text = table_text(m.number);
    ASSERT_NE(text, nullptr) << m.number;
    EXPECT_EQ(text, m.text) << m.number;
  }
}

TEST(StringTable, EveryMessageOfTheTableIsDocumented) {
  std::vector<uint16_t> documented;
  for (const Text &m : documented_messages()) documented.push_back(m.number);
  for (uint32_t n = 7000; n <= 7999; ++n) {
    if (table_text(uint16_t(n)) == nullptr) continue;
    EXPECT_NE(std::find(documented.begin(), documented.end(), n), documented.end()) << n;
  }
}

// The error dialog, the question box and MERR_TEXT show a message in kErrorTextSize bytes.
TEST(StringTable, EveryTextIsShownWhole) {
  for (uint32_t n = 0; n <= 0xFFFF; ++n) {
    const char *text = table_text(uint16_t(n));
    if (text == nullptr) continue;
    EXPECT_GT(std::strlen(text), 0u) << n;
    if (is_message(uint16_t(n)) || n == 5012 || n == 5055) {
      EXPECT_LT(std::strlen(text), size_t(db::kErrorTextSize)) << n;
    }
  }
}

// The texts programs, scripts and the other tests look for: the fallback message, the question
// caption, the questions, the messages the viewer and the controller are seen to report, and the
// profile key of the macro file.
TEST(StringTable, TheMessagesOthersRelyOnAreExact) {
  const Text exact[] = {
      {7021, "Assertion failure"},
      {7040, "Unable to open help file"},
      {7048, "An error has occurred in Morix"},
      {7065, "Macro file does not exist"},
      {7066, "Unable to open macro file"},
      {7770, "Morix Warning!"},
      {7850, "Macro key already defined, replace?"},
      {7855, "Macro name already defined, replace?"},
      {7861, "Event buffer is in use by another program; try again when it is done"},
      {7862, "Macro file is being changed by another program"},
      {5012, "Do you really want to exit Morix?"},
      {5055, "Do you really want to stop playback of the current macro?"},
      {5029, "MacroFile"},
  };
  for (const Text &m : exact) {
    const char *text = table_text(m.number);
    ASSERT_NE(text, nullptr) << m.number;
    EXPECT_EQ(text, m.text) << m.number;
  }
}

TEST(StringTable, FunctionNames) {
  struct Function {
    int16_t code;
    uint16_t number;
    const char *text;
  } functions[] = {
      {-2, 5050, "Universal"},
      {-3, 5022, "Popup Morix window"},
      {-4, 5024, "Start/stop recording"},
      {-5, 5017, "Override Morix hot/macro key"},
      {-6, 5028, "Suspend/resume recording"},
      {-7, 5021, "Ignore next hot/macro key"},
      {-8, 5023, "Turn debug output on/off"},
      {-9, 5025, "Popup macro list"},
      {-10, 5014, "Popup macro control box"},
      {-11, 5015, "Discard current recording"},
      {-12, 5016, "Popup playback options box"},
      {-13, 5027, "Popup recording options box"},
      {-14, 5018, "Turn status letter display on/off"},
  };
  for (const Function &f : functions) {
    EXPECT_STREQ(plat::FindString(db::module(), f.number), f.text) << f.number;
    char buffer[97];
    EXPECT_EQ(db::function_name(f.code, buffer, sizeof buffer), 1) << f.code;
    EXPECT_STREQ(buffer, f.text) << f.code;
  }
}

}  // namespace
