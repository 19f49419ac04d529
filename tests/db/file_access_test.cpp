// Naming, creating, opening and checking the macro file; the read cache; file writes.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "file_helpers.h"

namespace dbtest {
namespace {

class FileAccess : public DbFixture {};

using Errors = std::vector<int16_t>;

TEST_F(FileAccess, VersionIsTheFileFormatsVersion) {
  EXPECT_EQ(DB_VERSION(), 0x00010100);
}

TEST_F(FileAccess, NewFileByteForByte) {
  ASSERT_TRUE(begin_new());
  end();
  Bytes b = read_file();
  ASSERT_EQ(b.size(), 1152u);
  Bytes expect(1152, 0);
  Bytes head = {0x78, 0x69, 0x72, 0x4D, 0x00, 0x01, 0x01, 0x00, 18,
                0,    0x80, 0x04, 0,    0,    0,    0,    0,    0};
  std::copy(head.begin(), head.end(), expect.begin());
  Bytes index_header = {26, 0, 0x80, 0, 0, 0, 0x00, 0x02, 26, 0, 19, 0, 10, 0};
  std::copy(index_header.begin(), index_header.end(), expect.begin() + 64);
  Bytes name_header = {18, 0, 0x80, 0x02, 0, 0, 0x00, 0x02, 0, 0};
  std::copy(name_header.begin(), name_header.end(), expect.begin() + 96);
  const char letters[] = "ICDBWMERSL";
  const int16_t functions[] = {-7, -10, -11, -12, -3, -9, -13, -4, -6, -14};
  for (int i = 0; i < 10; ++i) {
    size_t at = 128 + 26 * i;
    expect[at] = ENTRY_HOTKEY;
    put16(expect, at + 1, uint16_t(letters[i]));
    put16(expect, at + 3, 0x0058);
    put16(expect, at + 5, 0xFFFF);
    put16(expect, at + 7, uint16_t(functions[i]));
    put16(expect, at + 20, ATTR_UNIVERSAL);
  }
  for (size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(b[i], expect[i]) << "byte " << i;
  // And it passes the checks when opened again.
  reset_library();
  ASSERT_TRUE(begin());
  EXPECT_EQ(DB_GET_MAX_MDEX(), 10);
}

struct Damage {
  const char *what;
  size_t at;
  int width;  // 2 or 4
  uint32_t value;
  bool accepted;
  Errors errors;
};

TEST_F(FileAccess, AcceptanceChecksInTheirOrder) {
  const Bytes sound = new_file_bytes();
  const Damage cases[] = {
      {"signature", 0, 4, 0x4D726979, false, {7033, 7076}},
      {"version 0x101", 4, 4, 0x101, false, {7036, 7076}},
      {"version 0x102", 4, 4, 0x102, true, {}},
      {"version 0x7FFFFFFF", 4, 4, 0x7FFFFFFF, true, {}},
      {"negative version", 4, 4, 0x80000000u, false, {7036, 7076}},
      {"header len 17", 8, 2, 17, false, {7075, 7076}},
      {"header len 64", 8, 2, 64, true, {}},
      {"header len 65", 8, 2, 65, false, {7075, 7076}},
      {"eof 1151", 10, 4, 1151, false, {7075, 7076}},
      {"free 1 with eof 1152", 14, 4, 1, false, {7075, 7076}},
      {"free negative", 14, 4, 0xFFFFFFFF, false, {7075, 7076}},
      {"index len 25", 64, 2, 25, false, {7075, 7130}},
      {"index len 32", 64, 2, 32, true, {}},
      {"index len 33", 64, 2, 33, false, {7075, 7130}},
      {"index start 127", 66, 4, 127, false, {7075, 7130}},
      {"index past eof", 66, 4, 641, false, {7075, 7130}},
      {"entry_len 3", 72, 2, 3, false, {7075, 7130}},
      {"entry_len above size", 72, 2, 513, false, {7075, 7130}},
      {"num_entries 3", 76, 2, 3, false, {7075, 7130}},
      {"num_entries above size", 76, 2, 513, false, {7075, 7130}},
      {"max_entries below num_entries", 74, 2, 9, false, {7075, 7130}},
      {"name len 17", 96, 2, 17, false, {7075, 7130}},
      {"name len 33", 96, 2, 33, false, {7075, 7130}},
      {"name start 127", 98, 4, 127, false, {7075, 7130}},
      {"name past eof", 98, 4, 641, false, {7075, 7130}},
      {"next = size", 104, 2, 512, true, {}},
      {"next = size + 1", 104, 2, 513, false, {7075, 7130}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    reset_library();
    Bytes b = sound;
    if (c.width == 2)
      put16(b, c.at, uint16_t(c.value));
    else
      put32(b, c.at, c.value);
    write_file(b);
    EXPECT_EQ(begin(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(errors(), c.errors);
    }
    DB_END();
  }
}

TEST_F(FileAccess, ShortFilesAreRefusedWithTheStepsNumber) {
  const Bytes sound = new_file_bytes();
  struct {
    size_t length;
    Errors errors;
  } cases[] = {{0, {7076}},   {17, {7076}},  {70, {7130}},  {100, {7130}},
               {113, {7130}}, {600, {7110}}, {1000, {7120}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    reset_library();
    write_file(Bytes(sound.begin(), sound.begin() + long(c.length)));
    EXPECT_FALSE(begin());
    EXPECT_EQ(errors(), c.errors);
  }
}

TEST_F(FileAccess, ALongerHeaderIsWrittenWithItsLength) {
  Bytes b = new_file_bytes();
  put16(b, 8, 64);
  put16(b, 64, 32);
  put16(b, 96, 32);
  for (size_t i = 18; i < 64; ++i) b[i] = 0xAA;
  write_file(b);
  ASSERT_TRUE(begin());
  {
    db::Access a;
    for (auto &c : a->changed) c = 1;
    ASSERT_EQ(db::write_pending(), 1);
  }
  Bytes after = read_file();
  EXPECT_EQ(after.size(), 1152u);
  for (size_t i = 18; i < 64; ++i) EXPECT_EQ(after[i], 0) << i;  // beyond the record: zeros
  EXPECT_EQ(get16(after, 8), 64);
}

TEST_F(FileAccess, FileNameIsBoundedAndARefusedNameLeavesNone) {
  std::string ok(131, 'a');
  EXPECT_EQ(DB_SET_FNAME(ok.c_str()), 1);
  char buffer[132];
  DB_GET_FNAME(buffer);
  EXPECT_EQ(std::string(buffer), ok);

  ASSERT_TRUE(begin_new("first.mxm"));
  end();
  std::string too_long(132, 'b');
  EXPECT_EQ(DB_SET_FNAME(too_long.c_str()), 0);
  EXPECT_EQ(errors(), Errors{7857});
  DB_GET_FNAME(buffer);
  EXPECT_STREQ(buffer, "");
  // The previous file is not opened instead.
  EXPECT_EQ(DB_BEGIN(0, 0, 512), 0);
  EXPECT_EQ(errors(), (Errors{7039, 7066}));
}

TEST_F(FileAccess, AccessAndOpenErrors) {
  DB_SET_FNAME(path("missing.mxm").c_str());
  EXPECT_EQ(DB_ACCESS(0), -1);
  EXPECT_EQ(DB_OPEN_MFILE(0, 1), -1);
  EXPECT_EQ(errors(), (Errors{7065, 7066}));
  clear_errors();
  EXPECT_EQ(DB_OPEN_MFILE(1, 1), -1);
  EXPECT_EQ(errors(), (Errors{7065, 7066}));
  EXPECT_FALSE(exists("missing.mxm"));

  write_file({1, 2, 3}, "ro.mxm");
  chmod(path("ro.mxm").c_str(), 0444);
  DB_SET_FNAME(path("ro.mxm").c_str());
  EXPECT_EQ(DB_ACCESS(0), 0);
  EXPECT_EQ(DB_ACCESS(2), -1);
  clear_errors();
  EXPECT_EQ(DB_OPEN_MFILE(0, 0), -1);
  EXPECT_EQ(errors(), (Errors{7005, 7066}));
  int16_t h = DB_OPEN_MFILE(0, 1);
  ASSERT_GE(h, 0);
  close(h);

  DB_SET_FNAME(path("no/such/dir.mxm").c_str());
  clear_errors();
  EXPECT_EQ(DB_OPEN_MFILE(1, 0), -1);
  EXPECT_EQ(errors(), (Errors{7039, 7066}));

  // A failed open after the checks pushes only 7066.
  DB_SET_FNAME(path("ro.mxm").c_str());
  clear_errors();
  plat::fault::arm(plat::fault::Op::Open, 1);
  EXPECT_EQ(DB_OPEN_MFILE(0, 1), -1);
  EXPECT_EQ(errors(), (Errors{7066}));
}

TEST_F(FileAccess, CreatingReopensByTheResolvedPath) {
  DB_SET_FNAME(path("made.mxm").c_str());
  int16_t h = DB_OPEN_MFILE(1, 0);
  ASSERT_GE(h, 0);
  close(h);
  EXPECT_EQ(raw().open_by_name, 0);
  EXPECT_TRUE(exists("made.mxm"));
  h = DB_OPEN_MFILE(0, 1);
  ASSERT_GE(h, 0);
  close(h);
}

TEST_F(FileAccess, ReadOnlyFileBeginsAndTheFirstWriteFails) {
  ASSERT_TRUE(begin_new());
  end();
  chmod(path().c_str(), 0444);
  reset_library();
  ASSERT_TRUE(begin());
  clear_errors();
  db::Access a;
  uint8_t byte = 0;
  EXPECT_EQ(db::file_write(&byte, 200, 1), -1);
  EXPECT_EQ(errors(), (Errors{7005, 7066}));
}

TEST_F(FileAccess, ADescriptorAbove32767IsClosedAndTreatedAsAFailedOpen) {
  write_file({1, 2, 3});
  DB_SET_FNAME(path().c_str());
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit wide{40000, std::max<rlim_t>(old.rlim_max, 40000)};
  if (setrlimit(RLIMIT_NOFILE, &wide) != 0) GTEST_SKIP() << "cannot raise the descriptor limit";
  std::vector<int> held;
  for (int fd = dup(0); fd >= 0 && fd < 32767; fd = dup(0)) held.push_back(fd);
  clear_errors();
  const int16_t h = DB_OPEN_MFILE(0, 1);
  const std::vector<int16_t> numbers = errors();
  const int next = dup(0);  // the descriptor the open took must have been closed again
  for (int fd : held) close(fd);
  if (next >= 0) close(next);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(numbers, Errors{7066});
  EXPECT_LE(next, 32768);
}

TEST_F(FileAccess, MaxEntriesBeyondTheBlockAreBounded) {
  Bytes b = new_file_bytes();
  put16(b, 74, 600);  // max_entries
  put16(b, 76, 500);  // num_entries
  write_file(b);
  ASSERT_TRUE(begin());
  EXPECT_EQ(DB_GET_MAX_MDEX(), 19);
  ENTRY e;
  EXPECT_EQ(DB_GET_ENTRY(19, &e), 0);
  EXPECT_EQ(DB_GET_ENTRY(18, &e), 1);
  EXPECT_EQ(add_raw(entry(ENTRY_HOTKEY)), 20);  // full: the block grows, as with 19 in use
  EXPECT_EQ(DB_GET_MAX_MDEX(), 21);
}

TEST_F(FileAccess, MemoryFailuresOfBegin) {
  const Bytes sound = new_file_bytes();
  struct {
    const char *what;
    bool existing;
    unsigned alloc;  // the failing allocation
    Errors errors;
  } cases[] = {
      // A new file: index block, name block, then the key table with the first hotkey.
      {"new: index block", false, 1, {7010}},
      {"new: name block", false, 2, {7020}},
      {"new: key table", false, 3, {7012}},
      // An existing file: the header area, read in one piece, is cached first.
      {"existing: index block", true, 2, {7010}},
      {"existing: name block", true, 3, {7020}},
      {"existing: key table", true, 6, {7012}},  // 4 and 5 cache the two blocks
      {"existing: event buffer", true, 7, {7007}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    reset_library();
    if (c.existing)
      write_file(sound);
    else
      std::filesystem::remove(path());
    plat::fault::arm(plat::fault::Op::Alloc, c.alloc);
    EXPECT_FALSE(begin());
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(exists(), c.existing);  // a new file that could not be made is not left behind
  }
}

TEST_F(FileAccess, EndWithoutBeginDoesNothing) {
  DB_SET_FNAME(path().c_str());
  DB_END();
  EXPECT_FALSE(exists());
}

class ReadCache : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    plat::clock::use_virtual(1000);
    Bytes b(4096);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7);
    write_file(b);
    DB_SET_FNAME(path().c_str());
  }
  int16_t read(int32_t offset, int16_t count) {
    buffer_.assign(size_t(count > 0 ? count : 1), 0);
    return DB_READ_MFILE(buffer_.data(), offset, count);
  }
  bool bytes_are_file(int32_t offset, uint8_t salt = 7) const {
    for (size_t i = 0; i < buffer_.size(); ++i)
      if (buffer_[i] != uint8_t((offset + i) * salt)) return false;
    return true;
  }
  void remove_file() { std::filesystem::remove(path()); }
  Bytes buffer_;
};

TEST_F(ReadCache, UpTo1024BytesAreKept) {
  EXPECT_EQ(read(0, 0), -1);
  EXPECT_EQ(DB_READ_MFILE(nullptr, 0, 4), -1);
  EXPECT_EQ(read(0, 1024), 1024);
  EXPECT_EQ(read(2000, 1025), 1025);
  remove_file();
  EXPECT_EQ(read(0, 1024), 1024);
  EXPECT_TRUE(bytes_are_file(0));
  EXPECT_EQ(read(10, 11), 11);  // inside the slot 0-1023
  EXPECT_TRUE(bytes_are_file(10));
  clear_errors();
  EXPECT_EQ(read(1000, 101), -1);  // 1000-1100 reaches past the slot
  EXPECT_EQ(errors(), (Errors{7065, 7066}));
  EXPECT_EQ(read(2000, 1025), -1);
}

TEST_F(ReadCache, AtOrPastThePhysicalEndReadsNothingAndCachesNothing) {
  EXPECT_EQ(read(4096, 16), 0);
  EXPECT_EQ(read(5000, 16), 0);
  EXPECT_EQ(read(4090, 16), 6);
  remove_file();
  EXPECT_EQ(read(4096, 16), -1);
  EXPECT_EQ(read(4090, 6), -1);
}

TEST_F(ReadCache, WritesDropOverlappingSlots) {
  // Slots: one inside the write, one where it begins, one where it ends, one clear of it.
  ASSERT_EQ(read(100, 100), 100);
  ASSERT_EQ(read(50, 100), 100);
  ASSERT_EQ(read(2000, 100), 100);
  ASSERT_EQ(read(3000, 100), 100);
  Bytes fresh(2048);
  for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = uint8_t(i * 3);
  {
    db::Access a;
    ASSERT_EQ(db::file_write(fresh.data(), 0, 2048), 2048);
    ASSERT_EQ(db::file_write(fresh.data(), 2050, 1), 1);
  }
  ASSERT_EQ(read(100, 100), 100);
  EXPECT_TRUE(bytes_are_file(100, 3));
  ASSERT_EQ(read(50, 100), 100);
  EXPECT_TRUE(bytes_are_file(50, 3));
  ASSERT_EQ(read(2000, 100), 100);
  EXPECT_NE(buffer_[50], uint8_t(2050 * 7));  // the slot 2000-2099 was dropped by the write at 2050
  remove_file();
  EXPECT_EQ(read(3000, 100), 100);  // untouched slot still serves
  EXPECT_TRUE(bytes_are_file(3000));
}

TEST_F(ReadCache, ReclaimedSlotsAreEmptiedAndMissed) {
  ASSERT_EQ(read(0, 100), 100);
  plat::fault::reclaim_discardable();
  remove_file();
  EXPECT_EQ(read(0, 100), -1);
  EXPECT_FALSE(raw().cache[0].block.exists());
}

TEST_F(ReadCache, AShortWriteStillDropsTheSlotsItMayHaveChanged) {
  ASSERT_EQ(read(100, 100), 100);
  Bytes fresh(100);
  for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = uint8_t((100 + i) * 3);
  {
    db::Access a;
    plat::fault::arm(plat::fault::Op::Write, 1, plat::fault::Mode::Short);
    ASSERT_EQ(db::file_write(fresh.data(), 100, 100), 50);
  }
  ASSERT_EQ(read(100, 100), 100);
  for (size_t i = 0; i < 50; ++i) ASSERT_EQ(buffer_[i], uint8_t((100 + i) * 3)) << i;
  for (size_t i = 50; i < 100; ++i) ASSERT_EQ(buffer_[i], uint8_t((100 + i) * 7)) << i;
}

TEST_F(ReadCache, ALockFailureEmptiesTheSlotAndMisses) {
  ASSERT_EQ(read(0, 100), 100);
  plat::fault::arm(plat::fault::Op::Lock, 1);
  EXPECT_EQ(read(0, 100), 100);  // from the file
  EXPECT_EQ(plat::fault::fired(plat::fault::Op::Lock), 1u);
}

TEST_F(ReadCache, LeastRecentlyUsedSlotIsReplacedButNotWithinOneTick) {
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(read(i * 100, 10), 10);
    plat::clock::advance(1);
  }
  // All six were filled at different times; reading slot 0 again makes slot 1 the oldest.
  ASSERT_EQ(read(0, 10), 10);
  plat::clock::advance(1);
  ASSERT_EQ(read(1000, 10), 10);
  EXPECT_EQ(raw().cache[1].offset, 1000);
  // Every slot used in this tick: the next read is not cached.
  for (int i = 0; i < 6; ++i) raw().cache[i].last_use = GetCurrentTime();
  ASSERT_EQ(read(2000, 10), 10);
  for (const auto &slot : raw().cache) EXPECT_NE(+slot.offset, 2000);
}

TEST_F(ReadCache, SlotsUsedLongAgoAreReplacedAlsoAcrossAClockWrap) {
  // Filled 30 days ago: earlier than now like any other.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(read(i * 100, 10), 10);
  plat::clock::advance(30u * 24 * 3600 * 1000);
  ASSERT_EQ(read(1000, 10), 10);
  EXPECT_EQ(raw().cache[0].offset, 1000);
  // All filled just before the clock wraps, slot 0 used again just after: slot 1 is the oldest.
  reset_library();
  plat::clock::use_virtual(0xFFFFFFF0u);
  DB_SET_FNAME(path().c_str());
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(read(i * 100, 10), 10);
    plat::clock::advance(1);
  }
  plat::clock::set(5);
  ASSERT_EQ(read(0, 10), 10);  // a hit
  ASSERT_EQ(raw().cache[0].last_use, 5u);
  plat::clock::advance(1);
  ASSERT_EQ(read(2000, 10), 10);
  EXPECT_EQ(raw().cache[1].offset, 2000);
}

TEST_F(ReadCache, AReclaimedSlotIsReplacedByItsLastUseNotAsAnEmptyOne) {
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(read(i * 100, 10), 10);
    plat::clock::advance(1);
  }
  ASSERT_EQ(read(0, 10), 10);  // slot 1 is now the oldest
  plat::clock::advance(1);
  plat::fault::reclaim_discardable();
  ASSERT_EQ(read(1000, 10), 10);
  EXPECT_EQ(raw().cache[1].offset, 1000);
  EXPECT_EQ(raw().cache[0].offset, 0);
  // All used within this tick: reclaimed or not, no slot qualifies.
  plat::fault::reclaim_discardable();
  for (int i = 0; i < 6; ++i) raw().cache[i].last_use = GetCurrentTime();
  ASSERT_EQ(read(2000, 10), 10);
  for (const auto &slot : raw().cache) EXPECT_NE(+slot.offset, 2000);
}

TEST_F(ReadCache, SeekReadAndWriteFailuresReportTheSystemError) {
  clear_errors();
  plat::fault::arm(plat::fault::Op::Read, 1, plat::fault::Mode::Fail, EIO);
  EXPECT_EQ(read(0, 10), -1);
  EXPECT_EQ(errors(), (Errors{EIO, 7111}));
  plat::fault::arm(plat::fault::Op::Seek, 1, plat::fault::Mode::Fail, EINVAL);
  EXPECT_EQ(read(0, 10), -1);
  EXPECT_EQ(errors(), (Errors{EINVAL, 7111}));
  db::Access a;
  uint8_t bytes[10] = {};
  plat::fault::arm(plat::fault::Op::Seek, 1, plat::fault::Mode::Fail, EINVAL);
  EXPECT_EQ(db::file_write(bytes, 0, 10), -1);
  EXPECT_EQ(errors(), (Errors{EINVAL, 7181}));
  plat::fault::arm(plat::fault::Op::Write, 1, plat::fault::Mode::Short);
  EXPECT_EQ(db::file_write(bytes, 0, 10), 5);
  EXPECT_EQ(errors(), (Errors{ENOSPC, 7181}));
  plat::fault::arm(plat::fault::Op::Write, 1, plat::fault::Mode::Fail, EIO);
  EXPECT_EQ(db::file_write(bytes, 0, 10), 0);
  EXPECT_EQ(errors(), (Errors{EIO, 7181}));
  EXPECT_EQ(db::file_write(bytes, 0, 0), -1);
}

TEST_F(ReadCache, OffsetMinusOneIsAFailedSeekNotTheFilesStart) {
  clear_errors();
  EXPECT_EQ(read(-1, 10), -1);
  EXPECT_EQ(errors(), (Errors{EINVAL, 7111}));
  for (const auto &slot : raw().cache) EXPECT_FALSE(slot.block.exists());
  clear_errors();
  const Bytes before = read_file();
  uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  {
    db::Access a;
    EXPECT_EQ(db::file_write(bytes, -1, 10), -1);
  }
  EXPECT_EQ(errors(), (Errors{EINVAL, 7181}));
  EXPECT_EQ(read_file(), before);
}

}  // namespace
}  // namespace dbtest
