// What the person at a terminal meets: the questions of record (a key or name that is taken) and
// of play (a launch), asked with their texts and answered on the terminal; and run on the headless
// desktop, which acts on each line of its input as it comes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "tests/controller/launch_file.h"
#include "tests/controller/morix_run.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tmux.h"

using controller_test::kHeadless;
using controller_test::Outcome;
using controller_test::run_morix;
using testsupport::file_shows;
using testsupport::read_text;
using testsupport::TempFolder;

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
    tmux_ = std::make_unique<testsupport::Tmux>("morix-cli", 200, 30);
    return tmux_->start("cd " + folder_.path() +
                        " && MORIX_INSTANCE=private MORIX_DESKTOP=headless " MORIX_PATH " " + args +
                        " 2>&1; echo exit=$?; sleep 60");
  }

  TempFolder folder_{"morix-cli"};
  std::unique_ptr<testsupport::Tmux> tmux_;
};

}  // namespace

TEST_F(OnATerminal, RecordAsksWhetherToReplaceAMacroOfTheSameKey) {
  const struct {
    const char *answer;
    const char *after;
    const char *exit;
    const char *macro;  // the one under F9 afterwards
  } cases[] = {
      {"n", "morix record: kept the existing macro; the recording is discarded", "exit=1", "Hello"},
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
    std::remove(folder_.file("r.mxm").c_str());
  }
}

TEST_F(OnATerminal, PlayAsksBeforeEachLaunch) {
  const std::string made = folder_.file("made");
  ASSERT_TRUE(controller_test::write_launch_file(folder_.file("l.mxm"), made));
  const struct {
    const char *answer;
    const char *after;
    bool started;
  } cases[] = {
      {"n", "morix play: skipped the launch of \"touch ", false},
      {"y", "launched \"touch ", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(start("play l.mxm Start"));
    std::string screen;
    ASSERT_TRUE(tmux_->wait_for("Launch \"touch " + made + "\"? [y/N]", &screen)) << screen;
    EXPECT_NE(screen.find("morix play: \"Start\" launches \"touch " + made + "\"\n"),
              std::string::npos)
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

// Each line is carried out before the next one is written: the reports come between the lines.
TEST(RunLineByLine, EachLineIsCarriedOutAsItArrives) {
  TempFolder folder{"morix-cli"};
  setenv("MORIX_DESKTOP", "headless", 1);
  testsupport::Child run;
  int input = -1;
  const std::string out = folder.file("out"), err = folder.file("err");
  ASSERT_TRUE(run.start(MORIX_PATH, {"run", folder.file("r.mxm")}, out, err, &input));
  auto line = [&](const std::string &text) {
    const std::string l = text + "\n";
    ASSERT_EQ(write(input, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  };
  line("{Ctrl+Shift+R}abc{CtrlShift-R}{Enter}");  // Enter: the name and key its box suggests
  ASSERT_TRUE(file_shows(err, "defined \"Macro 1\" (entry 10) under {F9}\n")) << read_text(err);
  EXPECT_EQ(read_text(err).find("playing"), std::string::npos);
  line("{F9}");
  ASSERT_TRUE(file_shows(err, "played \"Macro 1\"\n")) << read_text(err);
  line("{Ctrl+Shift+M}");
  ASSERT_TRUE(file_shows(
      err, "morix run: Macros:\nmorix run:   NOTEPAD          {F9}              Macro 1\n"))
      << read_text(err);
  EXPECT_EQ(read_text(out), "") << "what the editor received comes at the end";
  close(input);
  EXPECT_EQ(run.wait(), 0) << read_text(err);
  EXPECT_EQ(read_text(out), "abc\nabc\n\n");
}

// With a terminal, run keeps its terminal ways: the recording is defined as "Macro N" under --key
// and said there, and no status letters stand in a corner.
TEST_F(OnATerminal, RunInATerminalDefinesTheRecordingAsItEnds) {
  ASSERT_TRUE(start("run r.mxm"));
  tmux_->keys("-l '{Ctrl+Shift+R}abc{Ctrl+Shift+R}'");
  tmux_->keys("Enter");
  std::string screen;
  ASSERT_TRUE(tmux_->wait_for("defined \"Macro 1\" (entry 10) under {F9}", &screen)) << screen;
  tmux_->keys("C-d");
  ASSERT_TRUE(tmux_->wait_for("exit=0", &screen)) << screen;
}

// Without one (a launcher, a script), the end of a recording opens its box, which the input ending
// leaves unanswered: the recording goes to a recovery file, said on standard error, and the exit
// code is 1. What the options boxes kept in the profile applies from the start.
TEST(RunWithoutATerminal, TheRecordingsBoxAndTheKeptOptions) {
  TempFolder folder{"morix-cli"};
  ASSERT_TRUE(folder.made());
  const std::vector<std::string> env = {"MORIX_DESKTOP=headless", "MORIX_INSTANCE=private",
                                        "MORIX_PROFILE=" + folder.file("win.ini"),
                                        "XDG_STATE_HOME=" + folder.file("state")};
  Outcome r = run_morix(folder, {"run", "r.mxm"}, env, "{Ctrl+Shift+R}abc{Ctrl+Shift+R}\n");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("morix run: the recording is kept in " + folder.file("state/morix/")),
            std::string::npos)
      << r.err;
  r = run_morix(folder, {"run", "r.mxm"}, env, "{Ctrl+Shift+R}abc{Ctrl+Shift+R}{Enter}\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("defined \"Macro 1\" (entry 10) under {F9}"), std::string::npos) << r.err;
  {
    std::ofstream ini(folder.file("win.ini"));
    ini << "[Morix]\nPlayRepeat=3\n";
  }
  r = run_morix(folder, {"run", "r.mxm"}, env, "{F9}\n");
  EXPECT_EQ(r.out, "abcabcabc\n") << r.err;
  // The command line counts over the profile.
  r = run_morix(folder, {"run", "r.mxm", "--repeat", "1"}, env, "{F9}\n");
  EXPECT_EQ(r.out, "abc\n") << r.err;
  // --window opens the Morix window at the start: its keys are its own until the person goes
  // back to the editor, so the macro key plays nothing.
  r = run_morix(folder, {"run", "r.mxm", "--window", "--repeat", "1"}, env, "{F9}\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "\n") << r.err;
}
