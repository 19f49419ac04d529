/*
 * Builds a small sound macro file in memory, damages it in one way per case and compares what
 * check_file_bytes reports with the expected text. A case's lambda changes the headers, entries or
 * bytes of a fresh Sample, build turns that into an image, and some tests then cut the image
 * short. The numbers follow from the sample's layout: header area 0 to 127, index block 128 to
 * 639, name block 640 to 1151, the body of macro M 1152 to 1157, eof 1158.
 */
#include "controller/file_check.h"

#include <gtest/gtest.h>
#include <morix/events.h>
#include <morix/mfile.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/controller/sample_file.h"

using controller_test::Sample;
using morix::controller::check_file_bytes;

namespace {

// One line per problem in the order reported, "E:" for an error and "W:" for a warning; no
// problems give "". Without the parentheses the text would be joined to "W:" alone and errors
// would lose theirs.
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
  // The values sit just past a limit where there is one: 1151 is one below 128 + 512 + 512 = 1152,
  // and next 513 is one more than the name block's 512 bytes.
  const Case cases[] = {
      {"signature", [](Sample &s) { s.fh.sig = 0; }, "bad signature", true},
      {"version", [](Sample &s) { s.fh.vers = 0x101; }, "too old", true},
      {"eof below the new-file size", [](Sample &s) { s.fh.eof = 1151; }, "eof 1151 below 1152",
       true},
      {"free beyond eof", [](Sample &s) { s.fh.free = 7; }, "free 7 outside", true},
      {"too few entries", [](Sample &s) { s.ih.num_entries = 3; }, "num_entries out of range",
       true},
      {"next beyond size", [](Sample &s) { s.nh.next = 513; }, "next 513 beyond", true},
      {"index block past eof", [](Sample &s) { s.ih.start = 1000; }, "the index block", true},
      {"macro overlapping the names", [](Sample &s) { s.entries[4].start = 1100; },
       "overlaps the name block", true},
      {"event count", [](Sample &s) { s.entries[4].evts = 3; }, "holds 2 events, its entry says 3",
       true},
      {"bad record", [](Sample &s) { s.bytes[1153] = 1; }, "bad record", true},
      {"no end event", [](Sample &s) { s.bytes[1156] = EVT_SP; }, "does not end with the end event",
       true},
      {"name past next", [](Sample &s) { s.entries[4].name = 5; }, "not below next", true},
      {"free differs",
       [](Sample &s) {
         // eof and the image grow together to 1200, so no bytes below eof are missing. The free
         // entry covers 40 bytes from 1158, but fh.free is left as it was and does not match; this
         // is the one case that expects a warning.
         s.fh.eof = 1200;
         s.bytes.resize(1200);
         s.entries[3] = ENTRY{ENTRY_FREE, KEY{}, -1, -1, 1158, 40, 0, 0, 0, {}};
       },
       "differs from the total", false},
      {"short file", [](Sample &s) { s.bytes.resize(100); }, "fewer than its 128-byte header area",
       true},
  };
  for (const Case &c : cases) {
    Sample s;
    s.build();
    c.apply(s);
    // The second build carries the changed headers and entries into the image. The "short file"
    // case, cut to 100 bytes, is checked as it stands instead.
    std::vector<uint8_t> bytes = s.bytes.size() >= 128 ? s.build() : s.bytes;
    if (s.bytes.size() < 128) bytes.resize(s.bytes.size());
    auto problems = check_file_bytes(bytes);
    // Fatal, because front() on an empty vector is undefined. Only the first problem is compared
    // below, so the order of the reports matters here.
    ASSERT_FALSE(problems.empty()) << c.damage;
    EXPECT_NE(problems.front().text.find(c.expected), std::string::npos) << c.damage << "\n"
                                                                         << summary(problems);
    EXPECT_EQ(problems.front().error, c.error) << c.damage;
  }
}

// Bytes below eof that the file does not have: what they belonged to is named, and everything
// that is there is still checked, never read past.
TEST(FileCheckTest, WhatLiesPastThePhysicalEndIsNamed) {
  struct Case {
    const char *damage;
    std::function<void(Sample &)> apply;
    size_t length;  // the file's physical length
    // Each text must directly follow an "E:" in the summary, so it has to open an error's text;
    // other problems may stand around it.
    std::vector<const char *> expected;
  };
  const Case cases[] = {
      {"eof past the end",
       [](Sample &s) { s.fh.eof = 1300; },
       1158,
       {"eof 1300 lies past the physical end of the file (1158 bytes): the last 142 bytes below "
        "eof are missing"}},
      {"eof past the end, the rest still checked",
       [](Sample &s) {
         s.fh.eof = 1300;
         s.entries[4].evts = 3;
       },
       1158,
       {"eof 1300 lies past", "macro 4 holds 2 events, its entry says 3"}},
      {"a body wholly past the end",
       [](Sample &s) {
         s.fh.eof = 1300;
         s.add_macro(-1, s.add_name("N"), 1200, 50, 1, 'N');
       },
       1158,
       {"eof 1300 lies past",
        "macro \"N\" (entry 5) is damaged: its body [1200, 1249] lies wholly past the physical end "
        "of the file (1158 bytes): all 50 of its bytes are missing"}},
      {"a body partly past the end",
       [](Sample &s) {
         // The body now runs from 1152 to 1152 + 20 - 1 = 1171; the file ends after 1157, so 1158
         // to 1171 are missing, 14 bytes.
         s.fh.eof = 1300;
         s.entries[4].size = 20;
       },
       1158,
       {"macro \"M\" (entry 4) is damaged: its body [1152, 1171] reaches past the physical end of "
        "the file (1158 bytes): its last 14 bytes, 1158 to 1171, are missing"}},
      {"a body past eof and past the end",
       [](Sample &s) { s.entries[4].size = 20; },
       1158,
       {"entry 4 [1152, +20] is not within 128 .. eof - 1",
        "macro \"M\" (entry 4) is damaged: its body [1152, 1171] reaches past"}},
      {"the name block cut short",
       [](Sample &) {},
       900,
       {"eof 1158 lies past the physical end of the file (900 bytes)",
        "the name block [640, 1151] reaches past the physical end of the file (900 bytes): its "
        "last "
        "252 bytes, 900 to 1151, are missing",
        "macro \"M\" (entry 4) is damaged: its body [1152, 1157] lies wholly past"}},
      {"a name in the missing part",
       [](Sample &s) {
         // next is raised to 300 so that reference 290 is below it; the name would start at 640 +
         // 290 = 930, past the cut at 700.
         s.nh.next = 300;
         s.entries[4].name = 290;
         s.bytes[640 + 290] = 'X';
       },
       700,
       {"entry 4: name reference 290 lies past the physical end of the file",
        "macro entry 4 (its name unreadable) is damaged: its body [1152, 1157] lies wholly past"}},
      {"a name that runs into the missing part",
       [](Sample &s) {
         // The name starts at 690, before the cut at 700, and the X's run on to 939: the ten bytes
         // left hold no terminator.
         s.nh.next = 300;
         s.entries[4].name = 50;
         std::memset(&s.bytes[640 + 50], 'X', 250);
       },
       700,
       {"entry 4: name reference 50 runs past the physical end of the file"}},
      {"the index block cut short",
       [](Sample &) {},
       200,
       {"the index block [128, 639] reaches past the physical end of the file (200 bytes): its "
        "last 440 bytes, 200 to 639, are missing",
        "the name block [640, 1151] lies wholly past the physical end of the file (200 bytes): all "
        "512 of its bytes are missing"}},
      {"only the header area",
       [](Sample &) {},
       128,
       {"eof 1158 lies past the physical end of the file (128 bytes): the last 1030 bytes below "
        "eof are missing",
        "the index block [128, 639] lies wholly past"}},
  };
  for (const Case &c : cases) {
    Sample s;
    c.apply(s);
    std::vector<uint8_t> bytes = s.build();
    // The cut comes after build, so the headers still describe the full file while its tail is
    // gone.
    bytes.resize(c.length);
    const std::string problems = summary(check_file_bytes(bytes));
    for (const char *text : c.expected)
      EXPECT_NE(problems.find(std::string("E:") + text), std::string::npos)
          << c.damage << ": no \"" << text << "\" in\n"
          << problems;
  }
}

// What check reads stops at eof: bytes past it are not part of the file, and an image cut there
// is checked against the file's full length.
TEST(FileCheckTest, AnImageCutAtEofIsTheWholeFile) {
  Sample s;
  std::vector<uint8_t> bytes = s.build();
  // The second argument is the file's full length, here 1 MiB: bytes missing from the image above
  // eof are no problem.
  EXPECT_EQ(summary(check_file_bytes(bytes, 1 << 20)), "");
  // With the length given as 1000 too, the 158 bytes up to eof 1158 really are missing.
  bytes.resize(1000);
  EXPECT_NE(summary(check_file_bytes(bytes, 1000)).find("E:eof 1158 lies past"), std::string::npos);
}
