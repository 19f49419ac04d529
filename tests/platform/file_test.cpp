#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/fault.h"

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morix-file-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/f.bin";
  }
  void TearDown() override {
    plat::fault::reset();
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
  std::string dir, path;
  OFSTRUCT of{};
};

TEST_F(FileTest, CreateWriteReopenByResolvedPath) {
  std::string relative = dir + "/./f.bin";
  HFILE f = OpenFile(relative.c_str(), &of, OF_CREATE);
  ASSERT_GE(f, 0);
  EXPECT_STREQ(of.szPathName, path.c_str());
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 6);
  _lclose(f);
  f = OpenFile(nullptr, &of, OF_REOPEN | OF_READ);
  ASSERT_GE(f, 0);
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
  HFILE f = OpenFile(path.c_str(), &of, OF_CREATE);
  ASSERT_GE(f, 0);
  plat::fault::arm(plat::fault::Op::Write, 1, plat::fault::Mode::Short);
  EXPECT_EQ(_lwrite(f, "abcdef", 6), 3);
  plat::fault::arm(plat::fault::Op::Write, 1);
  EXPECT_EQ(_lwrite(f, "abcdef", 6), -1);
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
  EXPECT_EQ(plat::access_test(path.c_str(), 2), 0);
  chmod(path.c_str(), 0444);
  EXPECT_EQ(plat::access_test(path.c_str(), 0), 0);
  EXPECT_EQ(plat::access_test(path.c_str(), 2), -1);
  EXPECT_EQ(plat::access_test("", 0), -1);
}
