// The watch of morix run on its macro file: every way the file changes makes the descriptor
// readable and is taken as one change; what happens to the folder's other files does not wake the
// program at all; a watch the system refuses is said so.
#include "controller/file_changes.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "tests/support/temp_folder.h"

namespace {

using morix::controller::FileChanges;

void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Whether a loop that waits on the descriptor would wake now.
bool readable(const FileChanges &changes) {
  pollfd p{changes.fd(), POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

class FileChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::fault::reset();
    ASSERT_TRUE(folder_.made());
    file_ = folder_.file("macros.mxm");
  }
  void TearDown() override { plat::fault::reset(); }

  // Each step's change, then whether it took a change of the file, and whether the loop woke for it
  // (while no file has the name, the folder is watched for it: the other files wake it then).
  struct Step {
    const char *what;
    std::function<void()> change;
    bool changed;
    bool woke = changed;
  };
  void check(FileChanges &changes, const std::vector<Step> &steps) {
    for (const Step &step : steps) {
      step.change();
      EXPECT_EQ(readable(changes), step.woke) << step.what;
      EXPECT_EQ(changes.take(), step.changed) << step.what;
      EXPECT_FALSE(readable(changes)) << step.what << ": all was taken";
    }
  }

  testsupport::TempFolder folder_{"file-changes"};
  std::string file_;
};

TEST_F(FileChangesTest, EveryWayTheFileChangesWakesAndNothingElseDoes) {
  write_file(file_, "one");
  FileChanges changes;
  ASSERT_TRUE(changes.watch(file_));
  EXPECT_EQ(changes.path(), file_);
  const std::string other = folder_.file("other.mxm");
  check(changes,
        {
            {"nothing yet", [] {}, false},
            {"written in place, several times",
             [&] {
               for (int i = 0; i < 5; ++i) write_file(file_, "two " + std::to_string(i));
             },
             true},
            {"read only", [&] { std::ifstream(file_).get(); }, false},
            {"another file of the folder made and written", [&] { write_file(other, "x"); }, false},
            {"another file removed", [&] { ASSERT_EQ(unlink(other.c_str()), 0); }, false},
            {"replaced whole by a rename",
             [&] {
               write_file(other, "three");
               ASSERT_EQ(rename(other.c_str(), file_.c_str()), 0);
             },
             true},
            {"the new file written", [&] { write_file(file_, "four"); }, true},
            {"removed", [&] { ASSERT_EQ(unlink(file_.c_str()), 0); }, true},
            {"another file made while it is missing", [&] { write_file(other, "y"); }, false, true},
            {"made again under its name", [&] { write_file(file_, "five"); }, true},
            {"written again", [&] { write_file(file_, "six"); }, true},
            {"another file of the folder again", [&] { write_file(other, "z"); }, false},
        });
  changes.stop();
  EXPECT_EQ(changes.fd(), -1);
  EXPECT_FALSE(changes.take());
}

TEST_F(FileChangesTest, AFileNotThereYetIsWatchedFromItsMaking) {
  FileChanges changes;
  ASSERT_TRUE(changes.watch(file_));
  const std::string moved = folder_.file("moved.mxm");
  check(changes,
        {
            {"made", [&] { write_file(file_, "one"); }, true},
            {"written", [&] { write_file(file_, "two"); }, true},
            {"moved away", [&] { ASSERT_EQ(rename(file_.c_str(), moved.c_str()), 0); }, true},
            {"the moved file written", [&] { write_file(moved, "three"); }, false},
            {"moved back", [&] { ASSERT_EQ(rename(moved.c_str(), file_.c_str()), 0); }, true},
            {"written under its name", [&] { write_file(file_, "four"); }, true},
        });
}

TEST_F(FileChangesTest, AWatchTheSystemRefusesIsSaidSo) {
  write_file(file_, "one");
  for (unsigned nth : {1u, 2u}) {  // the descriptor, the file's watch
    plat::fault::arm(plat::fault::Op::Watch, nth);
    FileChanges changes;
    errno = 0;
    EXPECT_FALSE(changes.watch(file_)) << nth;
    EXPECT_EQ(errno, ENOSPC) << nth;
    EXPECT_EQ(changes.fd(), -1) << nth;
    plat::fault::reset();
  }
  FileChanges changes;
  errno = 0;
  EXPECT_FALSE(changes.watch(folder_.file("missing/macros.mxm")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(changes.watch(folder_.path() + "/"));
  // A refused watch leaves nothing behind: the next one works.
  ASSERT_TRUE(changes.watch(file_));
  write_file(file_, "at last");
  EXPECT_TRUE(changes.take());
}

}  // namespace
