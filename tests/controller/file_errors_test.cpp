// A failure of the file system is named with the file and the system's reason, above the data
// base's own report, which stays as it is. The platform's fault injector makes each failure happen,
// one operation after the other (n = 1, 2, 3 ... until none is left to fail).
#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "controller/commands.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/fault.h"
#include "tests/controller/morix_run.h"
#include "tests/support/fault_loop.h"
#include "tests/support/temp_folder.h"

namespace mc = morix::controller;
namespace fault = plat::fault;

namespace {

struct Attempt {
  int code;
  std::string said;
};

using Command = int (*)(const mc::Args &);

Attempt attempt(Command command, const mc::Args &args) {
  testing::internal::CaptureStderr();
  const int code = command(args);
  return {code, testing::internal::GetCapturedStderr()};
}

// Runs a command once per failure point of the fault, the nth next operation of its kind failing
// (and, when sticky, every one after it); check judges each attempt with the fault disarmed.
template <typename Check>
void attempt_each_failure(const testsupport::Fault &injected, Command command, const mc::Args &args,
                          Check check, unsigned limit = 1000) {
  testsupport::fault_loop_with_setup(
      injected,
      [&](testsupport::FaultRound &round) {
        const Attempt r = round.run([&] { return attempt(command, args); });
        check(round, r);
      },
      limit);
}

std::string first_line(const std::string &text) {
  return text.substr(0, text.find('\n') + 1);
}

class FileErrors : public testing::Test {
 protected:
  void SetUp() override {
    file_ = folder_.file("f.mxm");
    ASSERT_TRUE(mc::begin_file(file_, mc::Open::CreateIfMissing));
    ASSERT_NE(mc::define_macro({mc::text("x")}, KEY{}, "", "X", true), MDEX_NONE);
    mc::end_file();
  }
  void TearDown() override { fault::reset(); }

  bool has_x() {
    if (!mc::begin_file(file_, mc::Open::Existing)) return false;
    const bool found = mc::find_macro("X") != MDEX_NONE;
    mc::end_file();
    return found;
  }

  testsupport::TempFolder folder_{"morix-cli"};
  std::string file_;
};

}  // namespace

TEST_F(FileErrors, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  const std::string said = "morix ls: cannot open " + file_ + ": " + std::strerror(EACCES) + "\n";
  std::set<std::string> reports;
  attempt_each_failure(
      {fault::Op::Open, fault::Mode::Fail, EACCES, true}, mc::cmd_ls, {file_},
      [&](testsupport::FaultRound &round, const Attempt &r) {
        // Done once nothing the command needs fails (what fails after it is no longer its).
        if (r.code == 0 || !round.fired()) {
          EXPECT_EQ(r.code, 0) << r.said;
          round.end_loop();
          return;
        }
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(first_line(r.said), said);
        const std::string report = r.said.substr(said.size());
        if (!report.empty()) {
          // The data base's report ends with 7066, with the system's reason where it gave one.
          const std::string tail[] = {"morix ls: 7066 Unable to open macro file\n",
                                      "morix ls: 7066 Unable to open macro file -- " +
                                          std::string(std::strerror(EACCES)) + "\n"};
          EXPECT_TRUE(std::any_of(std::begin(tail), std::end(tail), [&](const std::string &t) {
            return report.size() >= t.size() &&
                   report.compare(report.size() - t.size(), t.size(), t) == 0;
          })) << report;
          reports.insert(report);
        }
      });
  // The file is opened once, and read through that descriptor until the data base ends it.
  EXPECT_EQ(reports, (std::set<std::string>{"morix ls: 7066 Unable to open macro file -- " +
                                            std::string(std::strerror(EACCES)) + "\n"}));
}

TEST_F(FileErrors, AChangeThatCannotWriteSaysWhyAndChangesNothing) {
  const std::string reason = std::string(": ") + std::strerror(EROFS) + "\n";
  bool at_the_change = false;
  attempt_each_failure(
      {fault::Op::Open, fault::Mode::Fail, EROFS, true}, mc::cmd_rm, {file_, "X"},
      [&](testsupport::FaultRound &round, const Attempt &r) {
        if (r.code == 0 || !round.fired()) {
          round.end_loop();
          return;
        }
        EXPECT_EQ(r.code, 1);
        const std::string line = first_line(r.said);
        const std::string deleting = "morix rm: cannot delete \"X\" from " + file_ + reason;
        at_the_change = at_the_change || line == deleting;
        EXPECT_TRUE(line == "morix rm: cannot open " + file_ + reason || line == deleting)
            << r.said;
        EXPECT_TRUE(has_x());
      });
  EXPECT_TRUE(at_the_change);
  EXPECT_FALSE(has_x()) << "the run with nothing failing deleted it";
}

TEST_F(FileErrors, AFullDiskIsNamedInTheDataBasesReport) {
  attempt_each_failure(
      {fault::Op::Write, fault::Mode::Fail, ENOSPC}, mc::cmd_rm, {file_, "X"},
      [&](testsupport::FaultRound &round, const Attempt &r) {
        if (r.code == 0 || !round.fired()) {
          round.end_loop();
          return;
        }
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(first_line(r.said).rfind("morix rm: cannot delete \"X\" from " + file_ + ":", 0),
                  0u)
            << r.said;
        // The system's reason, on the file or the journal it names; and once
        // the change is undone, the file is not said to be damaged.
        EXPECT_NE(r.said.find("morix rm: 28 No space left on device"), std::string::npos) << r.said;
        EXPECT_EQ(r.said.find("may be corrupted"), std::string::npos) << r.said;
        EXPECT_TRUE(has_x());
      });
  EXPECT_FALSE(has_x());
}

TEST_F(FileErrors, AFileThatCannotBeMadeIsNamedWithTheReason) {
  std::ofstream(folder_.file("plain")) << "not a folder";
  const struct {
    std::string path;
    std::string said;
  } cases[] = {
      {folder_.file("nofolder/g.mxm"),
       "morix new: cannot create " + folder_.file("nofolder/g.mxm") + ": " + std::strerror(ENOENT) +
           "\nmorix new: 7066 Unable to open macro file\nmorix new: 7039 Unable to create new "
           "macro "
           "file\nmorix new: 2 No such file or directory\n"},
      {folder_.file("plain/g.mxm"), "morix new: cannot create " + folder_.file("plain/g.mxm") +
                                        ": " + std::strerror(ENOTDIR) +
                                        "\nmorix new: 7066 Unable to open macro file\nmorix "
                                        "new: 7039 Unable to create new macro file\nmorix new: "
                                        "20 Not a directory\n"},
      {file_, "morix new: cannot create " + file_ + ": " + std::strerror(EEXIST) + "\n"},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(mc::cmd_new({c.path}), 1) << c.path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
  }
  // The data base names the system's error itself when the folder would take the file; the line
  // above its report gives it as the reason too.
  fault::arm(fault::Op::Open, 1, fault::Mode::Fail, EROFS, true);
  const Attempt r = attempt(mc::cmd_new, {folder_.file("g.mxm")});
  fault::reset();
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.said, "morix new: cannot create " + folder_.file("g.mxm") +
                        ": Read-only file system\nmorix new: 7066 Unable to open macro file\n"
                        "morix new: 7039 Unable to create new macro file\nmorix new: 30 Read-only "
                        "file system\n");
}

// A file without write permission, as the program meets it: each change names the file and the
// reason; the data base's report follows as it stands.
TEST(ReadOnlyFile, EveryChangeNamesTheFileAndTheReason) {
  testsupport::TempFolder folder{"morix-cli"};
  ASSERT_EQ(controller_test::run_morix(folder, {"record", "ro.mxm", "Hello", "--text", "hi"},
                                       controller_test::kHeadless)
                .code,
            0);
  ASSERT_EQ(chmod(folder.file("ro.mxm").c_str(), 0444), 0);
  const std::string denied = std::string(": ") + std::strerror(EACCES) + "\n";
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"record", "ro.mxm", "X", "--key", "F2", "--text", "a"},
       "morix record: cannot record into ro.mxm" + denied +
           "morix record: 7141 Unable to record a macro\n"
           "morix record: 7005 Unable to obtain write access to macro file\n"},
      {{"rm", "ro.mxm", "Hello"}, "morix rm: cannot delete \"Hello\" from ro.mxm" + denied},
      {{"rename", "ro.mxm", "Hello", "Bye"},
       "morix rename: cannot change \"Hello\" in ro.mxm" + denied},
      {{"set", "ro.mxm", "Hello", "--key", "F3"},
       "morix set: cannot change \"Hello\" in ro.mxm" + denied},
  };
  for (const auto &c : cases) {
    const controller_test::Outcome o =
        controller_test::run_morix(folder, c.args, controller_test::kHeadless);
    EXPECT_EQ(o.code, 1) << c.args[0];
    EXPECT_EQ(o.err.substr(0, c.said.size()), c.said) << o.err;
    EXPECT_NE(o.err.find("7005 Unable to obtain write access to macro file\n"), std::string::npos)
        << o.err;
  }
  const controller_test::Outcome ls = controller_test::run_morix(folder, {"ls", "ro.mxm"});
  EXPECT_NE(ls.out.find(" Hello\n"), std::string::npos) << "nothing changed:\n" << ls.out;
}

// A macro whose entry cannot be read on the way may be the one asked for: show and rm say that the
// entries cannot be read, never that there is no such macro.
TEST_F(FileErrors, AMacroThatCannotBeLookedForIsNotCalledMissing) {
  std::set<std::string> said;
  attempt_each_failure(
      {fault::Op::Lock, fault::Mode::Fail, 0, true}, mc::cmd_show, {file_, "X"},
      [&](const testsupport::FaultRound &round, const Attempt &r) {
        if (!round.fired()) return;
        if (r.code == 0) return;  // what failed was no longer needed
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.said.find("no macro called"), std::string::npos) << r.said;
        said.insert(first_line(r.said));
      },
      199);
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string &line) {
    return line.rfind("morix show: cannot look for macro \"X\": 11 entries cannot be read: ", 0) ==
           0;
  })) << *said.begin();
  EXPECT_TRUE(has_x());
}
