// ls as people and scripts read it: the macros and the person's own hotkeys unless --all asks for
// every entry; only the fields an entry's type gives a meaning (an UNUSED slot keeps the stale
// fields of the macro it was, and shows none of them), a table for people, tab-separated values
// and JSON for scripts, with every name escaped and read the same way in each.
#include "controller/listing.h"

#include <gtest/gtest.h>
#include <morix/morixdb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "controller/session.h"
#include "platform/vk.h"
#include "tests/controller/morix_run.h"
#include "tests/controller/sample_file.h"
#include "tests/support/temp_folder.h"

using controller_test::Outcome;
using controller_test::record;
using controller_test::run_morix;
using controller_test::Sample;
using testsupport::TempFolder;

namespace {

// The sample's hotkeys and macro, then a slot left UNUSED by a deleted macro (its old key, names
// and range still in it), a FREE piece, and a universal macro whose names are hostile bytes.
class ListingFormats : public testing::Test {
 protected:
  void SetUp() override {
    Sample s;
    const int16_t old_name = s.add_name("Old");
    s.entries.push_back(ENTRY{ENTRY_UNUSED, KEY{'Z', 0x40}, -1, old_name, 1152, 6, 2, 0, 0, {}});
    s.entries.push_back(ENTRY{ENTRY_FREE, KEY{0, 0}, -1, -1, 1158, 40, 0, 0, 0, {}});
    s.ih.num_entries = static_cast<uint16_t>(s.entries.size());
    s.bytes.resize(1198);
    s.fh.eof = 1198;
    s.fh.free = 40;
    s.append_macro(s.add_name("NOTEPAD"), s.add_name("Caf\xe9 \"q\" \\ \n\x01"),
                   {record(EVT_STRING, "x", 1)}, 0x74);
    s.entries.back().key.flags = 0x50;
    s.entries.back().attr = ATTR_UNIVERSAL;
    const std::vector<uint8_t> bytes = s.build();
    std::ofstream(folder_.file("l.mxm"), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  Outcome ls(const std::vector<std::string> &options) {
    std::vector<std::string> args{"ls"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("l.mxm");
    return run_morix(folder_, args);
  }

  TempFolder folder_{"morix-cli"};
};

}  // namespace

// Names that are not UTF-8 are read as Latin-1, in every format.
TEST_F(ListingFormats, TextShowsWhatEachTypeHolds) {
  const Outcome r = ls({"--all"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "    # Type      Start   Size  Evts Appl             Key               Name\n"
      "    0 HOTKEY                                        {CtrlShift-A}     Popup Morix "
      "window\n"
      "    1 HOTKEY                                        {CtrlShift-B}     Start/stop "
      "recording\n"
      "    2 HOTKEY                                        {CtrlShift-C}     Override Morix "
      "hot/macro key\n"
      "    3 HOTKEY                                        {CtrlShift-D}     Suspend/resume "
      "recording\n"
      "    4 MACRO      1152      6     2                  M                 M\n"
      "    5 UNUSED\n"
      "    6 FREE       1158     40\n"
      "    7 MACRO      1198      5     2 Universal        {Ctrl-F5}         Caf\xc3\xa9 \"q\" "
      "\\\\ \\n\\x01\n");
  EXPECT_EQ(r.out.find("Old"), std::string::npos) << "the deleted macro's name is no entry's";
  // --headers puts the file's headers first.
  const Outcome headed = ls({"--headers", "--all"});
  ASSERT_EQ(headed.code, 0) << headed.err;
  EXPECT_EQ(headed.out.rfind("Macro file: l.mxm\nFile header:  sig = 4d726978, vers = 10100,", 0),
            0u)
      << headed.out;
  EXPECT_EQ(headed.out.substr(headed.out.find("\n\n") + 2), r.out);
}

// Without --all: the macros and the hotkeys that are not the ten of a new file (the sample's are
// not: they are Ctrl+Shift+A to D, for no application), never free space or unused slots.
TEST_F(ListingFormats, WithoutAllOnlyMacrosAndThePersonsHotkeys) {
  const Outcome r = ls({"--format=tsv"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "entry\ttype\tstart\tsize\tevents\tappl\tuniversal\tkey\tname\n"
            "0\tHOTKEY\t\t\t\t\tno\t{CtrlShift-A}\tPopup Morix window\n"
            "1\tHOTKEY\t\t\t\t\tno\t{CtrlShift-B}\tStart/stop recording\n"
            "2\tHOTKEY\t\t\t\t\tno\t{CtrlShift-C}\tOverride Morix hot/macro key\n"
            "3\tHOTKEY\t\t\t\t\tno\t{CtrlShift-D}\tSuspend/resume recording\n"
            "4\tMACRO\t1152\t6\t2\t\tno\tM\tM\n"
            "7\tMACRO\t1198\t5\t2\tNOTEPAD\tyes\t{Ctrl-F5}\tCaf\xc3\xa9 \"q\" \\\\ \\n\\x01\n");
  const Outcome headers = ls({"--format=json", "--headers"});
  EXPECT_EQ(headers.code, 2);
  EXPECT_NE(headers.err.find("morix ls: --headers goes with --format text\n"), std::string::npos)
      << headers.err;
}

TEST_F(ListingFormats, TabSeparatedValuesOneLineAnEntry) {
  const Outcome r = ls({"--format", "tsv", "--all"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "entry\ttype\tstart\tsize\tevents\tappl\tuniversal\tkey\tname\n"
            "0\tHOTKEY\t\t\t\t\tno\t{CtrlShift-A}\tPopup Morix window\n"
            "1\tHOTKEY\t\t\t\t\tno\t{CtrlShift-B}\tStart/stop recording\n"
            "2\tHOTKEY\t\t\t\t\tno\t{CtrlShift-C}\tOverride Morix hot/macro key\n"
            "3\tHOTKEY\t\t\t\t\tno\t{CtrlShift-D}\tSuspend/resume recording\n"
            "4\tMACRO\t1152\t6\t2\t\tno\tM\tM\n"
            "5\tUNUSED\t\t\t\t\t\t\t\n"
            "6\tFREE\t1158\t40\t\t\t\t\t\n"
            "7\tMACRO\t1198\t5\t2\tNOTEPAD\tyes\t{Ctrl-F5}\tCaf\xc3\xa9 \"q\" \\\\ \\n\\x01\n");
}

// The fields in the order of the tsv header.
TEST_F(ListingFormats, JsonOneObjectAnEntry) {
  const Outcome r = ls({"--format=json", "--all"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "[\n"
            "{\"entry\":0,\"type\":\"HOTKEY\",\"appl\":\"\",\"universal\":false,"
            "\"key\":\"{CtrlShift-A}\",\"name\":\"Popup Morix window\"},\n"
            "{\"entry\":1,\"type\":\"HOTKEY\",\"appl\":\"\",\"universal\":false,"
            "\"key\":\"{CtrlShift-B}\",\"name\":\"Start/stop recording\"},\n"
            "{\"entry\":2,\"type\":\"HOTKEY\",\"appl\":\"\",\"universal\":false,"
            "\"key\":\"{CtrlShift-C}\",\"name\":\"Override Morix hot/macro key\"},\n"
            "{\"entry\":3,\"type\":\"HOTKEY\",\"appl\":\"\",\"universal\":false,"
            "\"key\":\"{CtrlShift-D}\",\"name\":\"Suspend/resume recording\"},\n"
            "{\"entry\":4,\"type\":\"MACRO\",\"start\":1152,\"size\":6,\"events\":2,\"appl\":\"\","
            "\"universal\":false,\"key\":\"M\",\"name\":\"M\"},\n"
            "{\"entry\":5,\"type\":\"UNUSED\"},\n"
            "{\"entry\":6,\"type\":\"FREE\",\"start\":1158,\"size\":40},\n"
            "{\"entry\":7,\"type\":\"MACRO\",\"start\":1198,\"size\":5,\"events\":2,"
            "\"appl\":\"NOTEPAD\",\"universal\":true,\"key\":\"{Ctrl-F5}\","
            "\"name\":\"Caf\\u00e9 \\\"q\\\" \\\\ \\n\\u0001\"}\n"
            "]\n");
}

// Names are read as UTF-8 where they are valid UTF-8, else each byte as the Latin-1 character of
// that code; every character that is not printable ASCII is escaped.
TEST(JsonString, EveryByteOutsidePrintableAsciiIsEscaped) {
  const struct {
    std::string bytes, json;
  } cases[] = {
      {"", "\"\""},
      {"Plain name 1", "\"Plain name 1\""},
      {"quote \" and \\", "\"quote \\\" and \\\\\""},
      {"\n\t\r", "\"\\n\\t\\r\""},
      {std::string("\0\x1f\x7f", 3), "\"\\u0000\\u001f\\u007f\""},
      {"\x80\xe9\xff", "\"\\u0080\\u00e9\\u00ff\""},
      {"Caf\xc3\xa9", "\"Caf\\u00e9\""},
      {"Caf\xc3\xa9 \xe2\x98\x95", "\"Caf\\u00e9 \\u2615\""},
      {"\xf0\x9f\x98\x80 ok", "\"\\ud83d\\ude00 ok\""},
      // A name that is not UTF-8 throughout is read byte by byte, its UTF-8 parts too.
      {"Caf\xc3\xa9\xff", "\"Caf\\u00c3\\u00a9\\u00ff\""},
      {"\xc2\x85", "\"\\u0085\""},
      {"</script>", "\"</script>\""},
  };
  for (const auto &c : cases) EXPECT_EQ(morix::controller::json_string(c.bytes), c.json) << c.json;
  for (int b = 0; b < 256; ++b) {
    const std::string json = morix::controller::json_string(std::string(1, static_cast<char>(b)));
    for (char ch : json) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "byte " << b << ": " << json;
  }
}

// A UTF-8 name reads the same in every format: the people's table and tsv show it as it is, JSON
// escapes its characters; a name that is not UTF-8 is read as Latin-1 in all three.
TEST(ListingNames, UTF8AndLatin1NamesReadTheSameInEveryFormat) {
  TempFolder folder{"morix-cli"};
  Sample s;
  s.append_macro(s.add_name("NOTEPAD"), s.add_name("Caf\xc3\xa9 \xe2\x98\x95"),
                 {record(EVT_STRING, "x", 1)}, 'A');
  s.append_macro(s.add_name("NOTEPAD"), s.add_name("Old caf\xe9"), {record(EVT_STRING, "y", 1)},
                 'B');
  const std::vector<uint8_t> bytes = s.build();
  std::ofstream(folder.file("n.mxm"), std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const struct {
    const char *format;
    std::string utf8, latin1;
  } cases[] = {
      {"text", " Caf\xc3\xa9 \xe2\x98\x95\n", " Old caf\xc3\xa9\n"},
      {"tsv", "\tCaf\xc3\xa9 \xe2\x98\x95\n", "\tOld caf\xc3\xa9\n"},
      {"json", "\"name\":\"Caf\\u00e9 \\u2615\"", "\"name\":\"Old caf\\u00e9\""},
  };
  for (const auto &c : cases) {
    const Outcome r = run_morix(folder, {"ls", "--format", c.format, "n.mxm"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.utf8), std::string::npos) << c.format << "\n" << r.out;
    EXPECT_NE(r.out.find(c.latin1), std::string::npos) << c.format << "\n" << r.out;
  }
  // The table's columns stay in line whatever bytes a character takes.
  const Outcome text = run_morix(folder, {"ls", "n.mxm"});
  EXPECT_NE(
      text.out.find("    5 MACRO      1158      5     2 NOTEPAD          A                 Caf"),
      std::string::npos)
      << text.out;
}

// A new file's ten hotkeys are left out unless --all; a hotkey the person added, or one of the ten
// changed, is the person's own and shows.
TEST(ListingNames, TheTenHotkeysOfANewFileShowWithAll) {
  TempFolder folder{"morix-cli"};
  const std::string file = folder.file("h.mxm");
  ASSERT_EQ(run_morix(folder, {"new", "h.mxm"}).code, 0);
  const Outcome fresh = run_morix(folder, {"ls", "--format=tsv", "h.mxm"});
  EXPECT_EQ(fresh.out, "entry\ttype\tstart\tsize\tevents\tappl\tuniversal\tkey\tname\n");
  const Outcome all = run_morix(folder, {"ls", "--format=tsv", "--all", "h.mxm"});
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 11) << all.out;
  setenv("MORIX_INSTANCE", "private", 0);
  ASSERT_TRUE(morix::controller::begin_file(file, morix::controller::Open::Existing));
  HOTKEY_REC own{};
  own.key = KEY{VK_F12, KEY_DOWN};
  own.function = HK_RECORD;
  own.flags = HOTKEY_UNIVERSAL;
  ASSERT_TRUE(DB_ADD_HOTKEY(&own));
  HOTKEY_REC for_notepad{};
  for_notepad.key = KEY{'M', KEY_SHIFT | KEY_CTRL | KEY_DOWN};
  for_notepad.function = HK_MACRO_LIST;
  std::snprintf(for_notepad.appl, sizeof for_notepad.appl, "NOTEPAD");
  ASSERT_TRUE(DB_ADD_HOTKEY(&for_notepad));
  morix::controller::end_file();
  const Outcome mine = run_morix(folder, {"ls", "--format=tsv", "h.mxm"});
  EXPECT_EQ(mine.out,
            "entry\ttype\tstart\tsize\tevents\tappl\tuniversal\tkey\tname\n"
            "10\tHOTKEY\t\t\t\t\tyes\t{F12}\tStart/stop recording\n"
            "11\tHOTKEY\t\t\t\tNOTEPAD\tno\t{CtrlShift-M}\tPopup macro list\n");
}
