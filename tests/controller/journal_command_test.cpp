// The programs meet the journal of an interrupted change as the person does: as its owner, which
// puts the file back; as another user, who may not write the file and is told what happened; and
// beside a journal that is not the file's own, which is named.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "tests/controller/morix_run.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using controller_test::Outcome;
using testsupport::read_text;

class JournalCommands : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    chmod(folder_.path().c_str(), 0755);  // for the runs as another user
    file_ = folder_.file("f.mxm");
  }

  Outcome morix(const std::vector<std::string> &args) {
    return controller_test::run_morix(folder_, args, controller_test::kHeadless);
  }

  // Runs morix as user and group id; code 125 when the identity cannot be taken.
  Outcome morix_as(uid_t id, const std::vector<std::string> &args) {
    std::vector<std::string> words{MORIX_PATH};
    words.insert(words.end(), args.begin(), args.end());
    const std::string out = folder_.file("out"), err = folder_.file("err");
    const pid_t pid = testsupport::spawn([&] {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) return 125;
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) return 125;
      setenv("MORIX_INSTANCE", "private", 1);
      std::vector<char *> argv;
      for (std::string &w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(MORIX_PATH, argv.data());
      return 127;
    });
    const int code = testsupport::exit_status(pid);
    return {code, read_text(out), read_text(err)};
  }

  // A file others may read, and the journal of a deletion whose program died half way (the file
  // torn); returns the listing of the file before the deletion.
  std::string interrupted_file() {
    EXPECT_EQ(morix({"record", file_, "One", "--text", "one"}).code, 0);
    EXPECT_EQ(morix({"record", file_, "Two", "--key", "F2", "--text", "two two two"}).code, 0);
    chmod(file_.c_str(), 0644);
    const std::string listing = morix({"ls", file_}).out;
    const pid_t child = testsupport::spawn([&] {
      setenv("MORIX_INSTANCE", "private", 1);
      if (DB_SET_FNAME(file_.c_str()) != 1 || DB_BEGIN(0, 0, 4096) != 1) return 3;
      int16_t one = MDEX_NONE;
      for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
        MACRO_REC r{};
        if (DB_GET_MACRO(i, &r) && std::string(r.name) == "One") one = i;
      }
      plat::fault::arm_crash(3);
      DB_DEL_MACRO(one, 1);
      _exit(0);  // gone, without ending the file
    });
    EXPECT_EQ(testsupport::exit_status(child), 0);
    EXPECT_TRUE(fs::exists(file_ + "-journal"));
    return listing;
  }

  testsupport::TempFolder folder_{"morix-journal"};
  std::string file_;
};

// Somebody who may not write the file cannot put it back: the file is not read as it is (torn), and
// what happened is said; check never calls it sound. Its owner's next command puts it back.
TEST_F(JournalCommands, AnInterruptedChangeIsPutBackByItsOwnerAndNamedToOthers) {
  const std::string before = interrupted_file();
  const std::string journal = read_text(file_ + "-journal");
  const std::string interrupted =
      file_ + ": a change of it was interrupted; the next command of its owner";
  const Outcome ls = geteuid() == 0 ? morix_as(65534, {"ls", file_}) : Outcome{125, "", ""};
  if (ls.code == 125) GTEST_SKIP() << "cannot run as another user";
  EXPECT_EQ(ls.code, 1);
  EXPECT_EQ(ls.out, "");
  EXPECT_NE(ls.err.find("7864 Unable to restore the macro file from its journal"),
            std::string::npos)
      << ls.err;
  EXPECT_NE(ls.err.find(interrupted), std::string::npos) << ls.err;
  const Outcome check = morix_as(65534, {"check", file_});
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out.find("sound"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(file_ + ": a change of it was interrupted"), std::string::npos)
      << check.out;
  EXPECT_EQ(read_text(file_ + "-journal"), journal);

  const Outcome owner = morix({"ls", file_});
  EXPECT_EQ(owner.code, 0) << owner.err;
  EXPECT_EQ(owner.out, before);
  EXPECT_EQ(owner.err, "");
  EXPECT_FALSE(fs::exists(file_ + "-journal"));
  const Outcome sound = morix({"check", file_});
  EXPECT_EQ(sound.code, 0) << sound.out << sound.err;
}

// A journal somebody else left beside the file is named, and the file is read as it is.
TEST_F(JournalCommands, AJournalThatIsNotToBeTrustedIsNamed) {
  ASSERT_EQ(morix({"new", file_}).code, 0);
  const std::string before = morix({"ls", file_}).out;
  std::ofstream(file_ + "-journal") << "planted";
  chmod((file_ + "-journal").c_str(), 0666);
  const Outcome ls = morix({"ls", file_});
  EXPECT_EQ(ls.code, 0) << ls.err;
  EXPECT_EQ(ls.out, before);
  EXPECT_EQ(ls.err, "morix ls: warning: " + file_ +
                        ":\nmorix ls: 7864 Unable to restore the macro file from its journal -- " +
                        file_ + "-journal may be written by others (mode 0666); left as it is\n");
  EXPECT_EQ(read_text(file_ + "-journal"), "planted");
  const Outcome rm = morix({"rm", file_, "Nothing"});
  EXPECT_EQ(rm.code, 1);
}

}  // namespace
