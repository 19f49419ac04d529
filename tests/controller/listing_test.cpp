// ls as people and scripts read it: only the fields an entry's type gives a meaning (an UNUSED
// slot keeps the stale fields of the macro it was, and shows none of them), a table for people,
// tab-separated values and JSON for scripts, with every name escaped.
#include "controller/listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

TEST_F(ListingFormats, TextShowsWhatEachTypeHolds) {
  const Outcome r = ls({});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string table = r.out.substr(r.out.find("\n\n") + 2);
  EXPECT_EQ(table,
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
            "    7 MACRO      1198      5     2 Universal        {Ctrl-F5}         Caf\\xe9 \"q\" "
            "\\\\ \\n\\x01\n");
  EXPECT_EQ(r.out.find("Old"), std::string::npos) << "the deleted macro's name is no entry's";
}

TEST_F(ListingFormats, TabSeparatedValuesOneLineAnEntry) {
  const Outcome r = ls({"--format", "tsv"});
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
            "7\tMACRO\t1198\t5\t2\tNOTEPAD\tyes\t{Ctrl-F5}\tCaf\\xe9 \"q\" \\\\ \\n\\x01\n");
}

TEST_F(ListingFormats, JsonOneObjectAnEntry) {
  const Outcome r = ls({"--format=json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "[\n"
            "{\"entry\":0,\"type\":\"HOTKEY\",\"key\":\"{CtrlShift-A}\",\"appl\":\"\","
            "\"universal\":false,\"name\":\"Popup Morix window\"},\n"
            "{\"entry\":1,\"type\":\"HOTKEY\",\"key\":\"{CtrlShift-B}\",\"appl\":\"\","
            "\"universal\":false,\"name\":\"Start/stop recording\"},\n"
            "{\"entry\":2,\"type\":\"HOTKEY\",\"key\":\"{CtrlShift-C}\",\"appl\":\"\","
            "\"universal\":false,\"name\":\"Override Morix hot/macro key\"},\n"
            "{\"entry\":3,\"type\":\"HOTKEY\",\"key\":\"{CtrlShift-D}\",\"appl\":\"\","
            "\"universal\":false,\"name\":\"Suspend/resume recording\"},\n"
            "{\"entry\":4,\"type\":\"MACRO\",\"start\":1152,\"size\":6,\"events\":2,\"key\":\"M\","
            "\"appl\":\"\",\"universal\":false,\"name\":\"M\"},\n"
            "{\"entry\":5,\"type\":\"UNUSED\"},\n"
            "{\"entry\":6,\"type\":\"FREE\",\"start\":1158,\"size\":40},\n"
            "{\"entry\":7,\"type\":\"MACRO\",\"start\":1198,\"size\":5,\"events\":2,"
            "\"key\":\"{Ctrl-F5}\",\"appl\":\"NOTEPAD\",\"universal\":true,"
            "\"name\":\"Caf\\u00e9 \\\"q\\\" \\\\ \\n\\u0001\"}\n"
            "]\n");
}

// Names are Latin-1 bytes: each byte that is not printable ASCII becomes the character of that
// code, so a script gets every byte back.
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
      {"Caf\xc3\xa9", "\"Caf\\u00c3\\u00a9\""},
      {"</script>", "\"</script>\""},
  };
  for (const auto &c : cases) EXPECT_EQ(morix::controller::json_string(c.bytes), c.json) << c.json;
  for (int b = 0; b < 256; ++b) {
    const std::string json = morix::controller::json_string(std::string(1, static_cast<char>(b)));
    for (char ch : json) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "byte " << b << ": " << json;
  }
}
