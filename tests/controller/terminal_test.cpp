// What the person at a terminal meets: the questions of record (a key or name that is taken) and
// of play (a launch), asked with their texts and answered on the terminal; and run on the headless
// desktop, which acts on each line of its input as it comes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/controller/launch_file.h"
#include "tests/controller/morix_run.h"
#include "tests/support/process.h"
#include "tests/support/tmux.h"

using controller_test::Folder;
using controller_test::kHeadless;
using controller_test::Outcome;
using controller_test::read_text;
using controller_test::run_morix;

namespace {

// morix in a terminal of its own; after it ends the terminal shows its exit code.
class OnATerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  }
  // A terminal of its own for each run.
  bool start(const std::string &args) {
    tmux_.reset();
    tmux_ = std::make_unique<testsupport::Tmux>("morix-cli-" + std::to_string(++runs_), 200, 30);
    return tmux_->start("cd " + folder_.path() +
                        " && MORIX_INSTANCE=private MORIX_DESKTOP=headless " MORIX_PATH " " + args +
                        " 2>&1; echo exit=$?; sleep 60");
  }

  Folder folder_;
  std::unique_ptr<testsupport::Tmux> tmux_;
  int runs_ = 0;
};

}  // namespace

TEST_F(OnATerminal, RecordAsksWhetherToReplaceAMacroOfTheSameKey) {
  const struct {
    const char *answer;
    const char *after;
    const char *exit;
    const char *macro;  // the one under F9 afterwards
  } cases[] = {
      {"n", "morix: kept the existing macro; the recording is discarded", "exit=1", "Hello"},
      {"y", "recorded \"New\"", "exit=0", "New"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_EQ(run_morix(folder_, {"record", "r.mxm", "Hello", "--text", "hi"}, kHeadless).code, 0);
    ASSERT_TRUE(start("record r.mxm New --text ho"));
    std::string screen;
    ASSERT_TRUE(tmux_->wait_for("Macro key already defined, replace? [y/N]", &screen)) << screen;
    tmux_->keys(std::string(c.answer) + " Enter");
    ASSERT_TRUE(tmux_->wait_for(c.exit, &screen)) << screen;
    EXPECT_NE(screen.find(c.after), std::string::npos) << screen;
    const Outcome ls = run_morix(folder_, {"ls", "--format=tsv", "r.mxm"});
    EXPECT_NE(ls.out.find("\t{F9}\t" + std::string(c.macro) + "\n"), std::string::npos) << ls.out;
    EXPECT_EQ(ls.out.find("\tMACRO\t", ls.out.find("\tMACRO\t") + 1), std::string::npos)
        << "one macro under F9: " << ls.out;
    std::remove((folder_ / "r.mxm").c_str());
  }
}

TEST_F(OnATerminal, PlayAsksBeforeEachLaunch) {
  const std::string made = folder_ / "made";
  ASSERT_TRUE(controller_test::write_launch_file(folder_ / "l.mxm", made));
  const struct {
    const char *answer;
    const char *after;
    bool started;
  } cases[] = {
      {"n", "morix: skipped the launch of \"touch ", false},
      {"y", "launched \"touch ", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(start("play l.mxm Start"));
    std::string screen;
    ASSERT_TRUE(tmux_->wait_for("Launch \"touch " + made + "\"? [y/N]", &screen)) << screen;
    EXPECT_NE(screen.find("morix: \"Start\" launches \"touch " + made + "\"\n"), std::string::npos)
        << screen;
    tmux_->keys(std::string(c.answer) + " Enter");
    ASSERT_TRUE(tmux_->wait_for("exit=0", &screen)) << screen;
    EXPECT_NE(screen.find(c.after), std::string::npos) << screen;
    // The macro goes on after the launch either way: its "a" reached the editor.
    EXPECT_NE(screen.find("\na\n"), std::string::npos) << screen;
    struct stat st {};
    EXPECT_EQ(stat(made.c_str(), &st) == 0, c.started);
  }
}

namespace {

// Waits up to fifteen seconds for a file to hold the text.
bool wait_for_text(const std::string &path, const std::string &text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (read_text(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

// Each line is carried out before the next one is written: the reports come between the lines.
TEST(RunLineByLine, EachLineIsCarriedOutAsItArrives) {
  Folder folder;
  setenv("MORIX_DESKTOP", "headless", 1);
  testsupport::Child run;
  int input = -1;
  const std::string out = folder / "out", err = folder / "err";
  ASSERT_TRUE(run.start(MORIX_PATH, {"run", folder / "r.mxm"}, out, err, &input));
  auto line = [&](const std::string &text) {
    const std::string l = text + "\n";
    ASSERT_EQ(write(input, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  };
  line("{Ctrl+Shift+R}abc{CtrlShift-R}");
  ASSERT_TRUE(wait_for_text(err, "defined \"Macro 1\" (entry 10) under {F9}\n")) << read_text(err);
  EXPECT_EQ(read_text(err).find("playing"), std::string::npos);
  line("{F9}");
  ASSERT_TRUE(wait_for_text(err, "played \"Macro 1\"\n")) << read_text(err);
  line("{Ctrl+Shift+M}");
  ASSERT_TRUE(wait_for_text(err, "Macros:\n  NOTEPAD          {F9}              Macro 1\n"))
      << read_text(err);
  EXPECT_EQ(read_text(out), "") << "what the editor received comes at the end";
  close(input);
  EXPECT_EQ(run.wait(), 0) << read_text(err);
  EXPECT_EQ(read_text(out), "abc\nabc\n\n");
}
