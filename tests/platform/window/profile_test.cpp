// The profile file: reading, writing, and keeping the other sections whole.
#include "platform/profile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "tests/support/fault_loop.h"
#include "tests/support/temp_folder.h"

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    dir_ = folder_.path();
    file_ = folder_.file("win.ini");
    setenv("MORIX_PROFILE", file_.c_str(), 1);
  }
  void TearDown() override {
    plat::fault::reset();
    unsetenv("MORIX_PROFILE");
  }
  testsupport::TempFolder folder_{"morix-profile"};
  std::string contents() const {
    std::ifstream in(file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string &text) const { std::ofstream(file_) << text; }
  // The names in the profile's folder: a temporary left behind shows here.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    DIR *d = opendir(dir_.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
      if (e->d_name[0] != '.') found.push_back(e->d_name);
    if (d) closedir(d);
    return found;
  }
  std::string get(const char *section, const char *key, const char *def = "", int16_t limit = 100) {
    char buf[256];
    GetProfileString(section, key, def, buf, limit);
    return buf;
  }
  std::string dir_, file_;
};

TEST_F(ProfileTest, MissingFileGivesTheDefaultAndTheFirstWriteCreatesIt) {
  EXPECT_EQ(get("Morix", "PosFlView", "none"), "none");
  EXPECT_TRUE(WriteProfileString("Morix", "PosFlView", "64,60,576,420"));
  EXPECT_EQ(contents(), "[Morix]\nPosFlView=64,60,576,420\n");
  EXPECT_EQ(get("morix", "posflview"), "64,60,576,420");  // sections and keys match in any case
}

TEST_F(ProfileTest, WritingAKeyKeepsOtherSectionsKeysAndComments) {
  write(
      "; user settings\n[windows]\nload=clock\n\n[Morix]\nPosHelp=3,4\nOther = x y "
      "\n\n[Colors]\nWindow=255 255 255\n");
  EXPECT_EQ(get("Morix", "Other"), "x y");
  EXPECT_TRUE(WriteProfileString("Morix", "PosHelp", "10,20"));
  EXPECT_TRUE(WriteProfileString("MORIX", "PosFlView", "1,2,3,4"));
  EXPECT_TRUE(WriteProfileString("New", "Key", "v"));
  EXPECT_EQ(contents(),
            "; user settings\n[windows]\nload=clock\n\n[Morix]\nPosHelp=10,20\nOther = x y "
            "\nPosFlView=1,2,3,4\n\n"
            "[Colors]\nWindow=255 255 255\n\n[New]\nKey=v\n");
}

TEST_F(ProfileTest, NullTextDeletesAKeyAndNullKeyTheSection) {
  write("[A]\nx=1\ny=2\n[B]\nz=3\n");
  EXPECT_TRUE(WriteProfileString("A", "x", nullptr));
  EXPECT_EQ(contents(), "[A]\ny=2\n[B]\nz=3\n");
  EXPECT_TRUE(WriteProfileString("A", nullptr, nullptr));
  EXPECT_EQ(contents(), "[B]\nz=3\n");
}

TEST_F(ProfileTest, ValuesAreCutToTheBuffer) {
  write("[Morix]\nPosFlView=12345\n");
  EXPECT_EQ(get("Morix", "PosFlView", "", 4), "123");
  EXPECT_EQ(GetProfileInt("Morix", "PosFlView", 7), 12345);
  EXPECT_EQ(GetProfileInt("Morix", "Missing", 7), 7);
}

// A damaged profile may hold zero bytes: the value the caller can read ends at the first one, and
// the count returned is its length, not that of the whole line.
TEST_F(ProfileTest, AZeroByteEndsTheValue) {
  const char text[] = "[Morix]\nPosFlView=64,60 \0,576\nPosHelp=\0 12\nOther=ab\0\n";
  write(std::string(text, sizeof text - 1));
  char buf[100];
  EXPECT_EQ(GetProfileString("Morix", "PosFlView", "", buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "64,60");
  EXPECT_EQ(GetProfileString("Morix", "Other", "", buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(GetProfileString("Morix", "PosHelp", "none", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // Nothing readable is there: the caller's default stands.
  EXPECT_EQ(GetProfileInt("Morix", "PosHelp", 7), 7);
}

TEST_F(ProfileTest, AWriteThatCannotCreateItsFileFails) {
  // The directory of the profile is a plain file: nothing can be written there.
  std::ofstream(dir_ + "/plain") << "x";
  std::string bad = dir_ + "/plain/win.ini";
  setenv("MORIX_PROFILE", bad.c_str(), 1);
  EXPECT_FALSE(WriteProfileString("A", "x", "2"));
  EXPECT_EQ(get("A", "x", "none"), "none");
}

TEST_F(ProfileTest, AFailedWriteLeavesTheFileWhole) {
  write("[A]\nx=1\n");
  plat::fault::arm(plat::fault::Op::Write, 1);
  EXPECT_FALSE(WriteProfileString("A", "x", "2"));
  EXPECT_EQ(contents(), "[A]\nx=1\n");
  EXPECT_EQ(names(), std::vector<std::string>{"win.ini"}) << "the temporary is removed";
}

// Every call of a write failing in turn, or moving half its bytes: the profile is then the old one
// (and the write says it failed) or the new one, whole, and no temporary is left beside it.
TEST_F(ProfileTest, EveryFailingCallLeavesTheOldOrTheNewFile) {
  using plat::fault::Mode;
  using plat::fault::Op;
  const testsupport::Fault faults[] = {
      {Op::Open},
      {Op::Read},
      {Op::Read, Mode::Short},
      {Op::Write},
      {Op::Write, Mode::Short},
      {Op::Sync},
      {Op::Close},
      {Op::Rename},
      {Op::Stat},
      {Op::Chmod},
  };
  const std::string old_text = "[A]\nx=1\n\n[B]\ny=2\n";
  const std::string new_text = "[A]\nx=3\n\n[B]\ny=2\n";
  for (const testsupport::Fault &f : faults) {
    SCOPED_TRACE(static_cast<int>(f.op) * 10 + static_cast<int>(f.mode));
    bool refused = false;
    const unsigned points = testsupport::fault_loop(f, [&](const testsupport::FaultRound &round) {
      write(old_text);
      const bool ok = WriteProfileString("A", "x", "3");
      refused = refused || !ok;
      EXPECT_EQ(contents(), ok ? new_text : old_text) << round.n;
      EXPECT_EQ(names(), std::vector<std::string>{"win.ini"}) << round.n;
    });
    EXPECT_GT(points, 0u);
    // Short reads are read on; the sync of the folder, the mode and the file's examination come
    // after nothing can be lost or before anything is written.
    const bool must_refuse = f.op == Op::Open || f.op == Op::Write || f.op == Op::Close ||
                             f.op == Op::Rename || (f.op == Op::Read && f.mode == Mode::Fail) ||
                             f.op == Op::Sync;
    EXPECT_EQ(refused, must_refuse);
  }
}

TEST_F(ProfileTest, AnInterruptedWriteLeavesOnlyATemporaryThatIsNotTheProfile) {
  // A crash between writing the temporary and the rename leaves the temporary beside the file.
  write("[A]\nx=1\n");
  std::ofstream(file_ + ".abc123") << "[A]\nx=";
  EXPECT_EQ(get("A", "x"), "1");
  EXPECT_TRUE(WriteProfileString("B", "y", "2"));
  EXPECT_EQ(contents(), "[A]\nx=1\n\n[B]\ny=2\n");
}

}  // namespace
