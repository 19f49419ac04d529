#include "controller/file_check.h"

#include <gtest/gtest.h>
#include <morix/events.h>
#include <morix/mfile.h>

#include <cstring>
#include <functional>
#include <string>

using morix::controller::check_file_bytes;

namespace {

// A sound file: four hotkeys and one macro "M" of two events at 1152, eof 1158.
struct Sample {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1158, 0);
  MFILE_HEADER fh{MFILE_SIGNATURE, MFILE_VERSION, 18, 1158, 0};
  INDEX_HEADER ih{26, 128, 512, 26, 19, 5, {}};
  NAME_HEADER nh{18, 640, 512, 2, {}};
  ENTRY entries[5]{};

  Sample() {
    for (int i = 0; i < 4; ++i) {
      entries[i].type = ENTRY_HOTKEY;
      entries[i].key = KEY{static_cast<uint16_t>('A' + i), 0x58};
      entries[i].appl = -1;
      entries[i].name = static_cast<int16_t>(-3 - i);
    }
    entries[4] = ENTRY{ENTRY_MACRO, KEY{'M', 0x40}, -1, 0, 1152, 6, 2, 0, 0, {}};
    bytes[640] = 'M';
    const uint8_t body[] = {EVT_MOUSE_MODE, 4, 1, 0, EVT_END, 2};
    std::memcpy(&bytes[1152], body, sizeof body);
  }
  std::vector<uint8_t> build() {
    std::memcpy(&bytes[0], &fh, sizeof fh);
    std::memcpy(&bytes[64], &ih, sizeof ih);
    std::memcpy(&bytes[96], &nh, sizeof nh);
    std::memcpy(&bytes[128], entries, sizeof entries);
    return bytes;
  }
};

std::string summary(const std::vector<morix::controller::Problem> &problems) {
  std::string s;
  for (const auto &p : problems) s += (p.error ? "E:" : "W:") + p.text + "\n";
  return s;
}

}  // namespace

TEST(FileCheckTest, SoundFileHasNoProblems) {
  Sample s;
  EXPECT_EQ(summary(check_file_bytes(s.build())), "");
}

TEST(FileCheckTest, DamagedFilesAreNamed) {
  struct Case {
    const char *damage;
    std::function<void(Sample &)> apply;
    const char *expected;  // part of the first problem's text
    bool error;
  };
  const Case cases[] = {
      {"signature", [](Sample &s) { s.fh.sig = 0; }, "bad signature", true},
      {"version", [](Sample &s) { s.fh.vers = 0x101; }, "too old", true},
      {"eof below the new-file size", [](Sample &s) { s.fh.eof = 1151; }, "eof 1151 below 1152", true},
      {"free beyond eof", [](Sample &s) { s.fh.free = 7; }, "free 7 outside", true},
      {"too few entries", [](Sample &s) { s.ih.num_entries = 3; }, "num_entries out of range", true},
      {"next beyond size", [](Sample &s) { s.nh.next = 513; }, "next 513 beyond", true},
      {"index block past eof", [](Sample &s) { s.ih.start = 1000; }, "the index block", true},
      {"macro overlapping the names", [](Sample &s) { s.entries[4].start = 1100; }, "overlaps the name block",
       true},
      {"event count", [](Sample &s) { s.entries[4].evts = 3; }, "holds 2 events, its entry says 3", true},
      {"bad record", [](Sample &s) { s.bytes[1153] = 1; }, "bad record", true},
      {"no end event", [](Sample &s) { s.bytes[1156] = EVT_SP; }, "does not end with the end event", true},
      {"name past next", [](Sample &s) { s.entries[4].name = 5; }, "not below next", true},
      {"free differs", [](Sample &s) {
         s.fh.eof = 1200;
         s.bytes.resize(1200);
         s.entries[3] = ENTRY{ENTRY_FREE, KEY{}, -1, -1, 1158, 40, 0, 0, 0, {}};
       }, "differs from the total", false},
      {"short file", [](Sample &s) { s.bytes.resize(100); }, "fewer than its 128-byte header area", true},
  };
  for (const Case &c : cases) {
    Sample s;
    s.build();
    c.apply(s);
    std::vector<uint8_t> bytes = s.bytes.size() >= 128 ? s.build() : s.bytes;
    if (s.bytes.size() < 128) bytes.resize(s.bytes.size());
    auto problems = check_file_bytes(bytes);
    ASSERT_FALSE(problems.empty()) << c.damage;
    EXPECT_NE(problems.front().text.find(c.expected), std::string::npos) << c.damage << "\n" << summary(problems);
    EXPECT_EQ(problems.front().error, c.error) << c.damage;
  }
}
