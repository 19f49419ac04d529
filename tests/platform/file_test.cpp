/*
 * Checks the file functions on real files in a temporary folder: opening, reading, writing,
 * seeking, access tests, locks and file queries. Failures that a healthy disk would not give come
 * from the fault injector, and the tests then look at the return value and at last_file_error() or
 * nErrCode. A simulated crash is checked by reopening the file and reading what is really there.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/fault.h"
#include "tests/support/temp_folder.h"

// gtest builds a new fixture for each test, so each has its own folder and a zeroed OFSTRUCT.
// SetUp fills in the paths only once the folder is known to exist.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.made());
    dir = folder.path();
    path = folder.file("f.bin");
  }
  void TearDown() override { plat::fault::reset(); }
  testsupport::TempFolder folder{"morix-file"};
  std::string dir, path;
  OFSTRUCT of{};
};

TEST_F(FileTest, CreateWriteReopenByResolvedPath) {
  // The extra "/./" makes the name differ from the plain path, so the comparison below shows that
  // OpenFile stores the resolved name.
  std::string relative = dir + "/./f.bin";
  HFILE f = OpenFile(relative.c_str(), &of, OF_CREATE);
  ASSERT_GE(f, 0);
  EXPECT_STREQ(of.szPathName, path.c_str());
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 6);
  _lclose(f);
  // With OF_REOPEN the name comes from the OFSTRUCT filled in by the first open, so the name
  // argument can be null.
  f = OpenFile(nullptr, &of, OF_REOPEN | OF_READ);
  ASSERT_GE(f, 0);
  // Zeroed, so that the four bytes read from offset 2 are a terminated string.
  char buf[8] = {};
  EXPECT_EQ(_llseek(f, 2, SEEK_SET), 2);
  EXPECT_EQ(_lread(f, buf, 8), 4);  // short at the end of the file, not an error
  EXPECT_STREQ(buf, "cdef");
  _lclose(f);
}

TEST_F(FileTest, InjectedFailuresAndShortTransfersCarryAnErrno) {
  plat::fault::arm(plat::fault::Op::Open, 1, plat::fault::Mode::Fail, ENOENT);
  EXPECT_EQ(OpenFile(path.c_str(), &of, OF_CREATE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, ENOENT);
  // The armed fault was used up by the open above, so the same call now succeeds.
  HFILE f = OpenFile(path.c_str(), &of, OF_CREATE);
  ASSERT_GE(f, 0);
  plat::fault::arm(plat::fault::Op::Write, 1, plat::fault::Mode::Short);
  // A short transfer really writes half of what was asked and reports it: 3 of 6 bytes.
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 3);
  plat::fault::arm(plat::fault::Op::Write, 1);
  EXPECT_EQ(_lwrite(f, "abcdef", 6), -1);
  // No errno was given when arming, and a failed write then reports ENOSPC.
  EXPECT_EQ(plat::last_file_error(), ENOSPC);
  plat::fault::arm(plat::fault::Op::Seek, 1);
  EXPECT_EQ(_llseek(f, 0, SEEK_SET), -1);
  plat::fault::arm(plat::fault::Op::Read, 1, plat::fault::Mode::Fail, EIO);
  char buf[4];
  EXPECT_EQ(_lread(f, buf, 4), -1);
  EXPECT_EQ(plat::last_file_error(), EIO);
  _lclose(f);
}

TEST_F(FileTest, AccessTestTreatsFilesWithoutWriteBitsAsReadOnly) {
  EXPECT_EQ(plat::access_test(path.c_str(), 0), -1);
  HFILE f = OpenFile(path.c_str(), &of, OF_CREATE);
  _lclose(f);
  EXPECT_EQ(plat::access_test(path.c_str(), 0), 0);
  // Mode 0 asks whether the file exists and mode 2 whether it can be written. Once the mode is
  // 0444 only the first still succeeds.
  EXPECT_EQ(plat::access_test(path.c_str(), 2), 0);
  chmod(path.c_str(), 0444);
  EXPECT_EQ(plat::access_test(path.c_str(), 0), 0);
  EXPECT_EQ(plat::access_test(path.c_str(), 2), -1);
  EXPECT_EQ(plat::access_test("", 0), -1);
}

// A crash at the second write: the first is on disk, the second is lost (or half down when torn),
// and from then on every change reports success and does nothing.
TEST_F(FileTest, ACrashLosesEveryWriteFromTheNthOn) {
  const std::string other = dir + "/other.bin";
  for (bool torn : {false, true}) {
    SCOPED_TRACE(torn ? "torn" : "whole");
    // OF_CREATE empties the file left by the first round, so the torn round also starts from
    // nothing.
    HFILE f = OpenFile(path.c_str(), &of, OF_CREATE);
    ASSERT_GE(f, 0);
    plat::fault::arm_crash(2, torn);
    EXPECT_EQ(_lwrite(f, "abcd", 4), 4);
    EXPECT_FALSE(plat::fault::crashed());
    // Reports all four bytes although they are lost or only half written, so the caller cannot
    // tell from the result.
    EXPECT_EQ(_lwrite(f, "efgh", 4), 4);
    EXPECT_TRUE(plat::fault::crashed());
    EXPECT_EQ(_lwrite(f, "ijkl", 4), 4);
    EXPECT_EQ(plat::sync_file(f), 0);
    EXPECT_EQ(plat::sync_directory_of(path.c_str()), 0);
    EXPECT_EQ(plat::truncate_file(f, 0), 0);
    EXPECT_EQ(plat::remove_file(path.c_str()), 0);
    OFSTRUCT made{};
    // Creating a file cannot be passed off as done, as it would need a handle, so it fails with
    // EIO and leaves no file behind.
    EXPECT_EQ(OpenFile(other.c_str(), &made, OF_CREATE), HFILE_ERROR);
    EXPECT_EQ(plat::last_file_error(), EIO);
    _lclose(f);
    // Ends the simulated crash, so the checks below see the disk as it is.
    plat::fault::reset();
    EXPECT_EQ(plat::file_kind(other.c_str()), plat::FileKind::Missing);
    f = OpenFile(path.c_str(), &of, OF_READ);
    ASSERT_GE(f, 0);
    char buf[16] = {};
    // The first write left 4 bytes. A torn second write adds half of its own 4, which makes 6.
    EXPECT_EQ(_lread(f, buf, sizeof buf), torn ? 6 : 4);
    EXPECT_STREQ(buf, torn ? "abcdef" : "abcd");
    _lclose(f);
  }
}

// What the file queries make of a failed stat or access: the callers tell a missing file from one
// that cannot be examined by it.
TEST_F(FileTest, FailedQueriesOfTheFileSystem) {
  HFILE f = OpenFile(path.c_str(), &of, OF_CREATE);
  ASSERT_GE(f, 0);
  plat::fault::arm(plat::fault::Op::Stat, 1);
  // EIO says nothing about whether the file is there, so the answer is Unreadable. Only ENOENT,
  // armed next, gives Missing.
  EXPECT_EQ(plat::file_kind(path.c_str()), plat::FileKind::Unreadable);
  EXPECT_EQ(plat::last_file_error(), EIO);
  plat::fault::arm(plat::fault::Op::Stat, 1, plat::fault::Mode::Fail, ENOENT);
  EXPECT_EQ(plat::file_kind(path.c_str()), plat::FileKind::Missing);
  plat::fault::arm(plat::fault::Op::Stat, 1);
  // The length depends on the same Stat operation, and -1 keeps a failure apart from an empty
  // file's 0.
  EXPECT_EQ(plat::file_length(f), -1);
  plat::fault::arm(plat::fault::Op::Access, 1);
  EXPECT_EQ(plat::access_test(path.c_str(), 2), -1);
  EXPECT_EQ(plat::access_test(path.c_str(), 2), 0);
  plat::fault::arm(plat::fault::Op::RangeLock, 1);
  EXPECT_EQ(plat::lock_range(f, 1 << 20, true), -1);
  EXPECT_EQ(plat::last_file_error(), ENOLCK);
  EXPECT_EQ(plat::lock_range(f, 1 << 20, true), 0);
  plat::fault::arm(plat::fault::Op::RangeLock, 1);
  EXPECT_EQ(plat::unlock_range(f, 1 << 20), 0) << "letting go of a lock does not fail";
  _lclose(f);
}
