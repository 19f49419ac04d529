// The controller's record, play and run commands on the desktop, and how it starts a launch
// command.
#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "controller/key_names.h"
#include "controller/launch.h"
#include "controller/live.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "tests/support/temp_folder.h"

namespace {

using morix::controller::Args;

class LiveCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MORIX_INSTANCE", "private", 1);
    ASSERT_TRUE(folder.made());
    file = folder.file("live.mxm");
  }
  testsupport::TempFolder folder{"morix-live"};
  std::string file;
};

}  // namespace

TEST_F(LiveCommands, RecordThenPlayGivesBackTheText) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(morix::controller::cmd_record(Args{file, "Hello", "--text", "Hello, World!{Enter}ok"}),
            0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("recorded \"Hello\""), std::string::npos) << out;
  testing::internal::CaptureStdout();
  ASSERT_EQ(morix::controller::cmd_play(Args{file, "Hello", "--speed", "50"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hello, World!\nok\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(morix::controller::cmd_play(Args{file, "Nothing"}), 1);
  testing::internal::GetCapturedStdout();
}

TEST_F(LiveCommands, AMacroOfTheSameKeyIsReplacedOnlyWhenTheUserAgrees) {
  auto names = [] {
    std::string all;
    MACRO_REC rec{};
    if (DB_GET_MACRO_START(MATCH_MACROS, 0, nullptr) > 0)
      while (DB_GET_MACRO_NEXT(&rec) != MDEX_NONE) all += std::string(rec.name) + ";";
    return all;
  };
  testing::internal::CaptureStdout();
  ASSERT_EQ(morix::controller::cmd_record(Args{file, "First", "--text", "one"}), 0);
  testing::internal::GetCapturedStdout();
  // Nothing was defined: a failure, said on standard error.
  testing::internal::CaptureStderr();
  ASSERT_EQ(morix::controller::cmd_record(Args{file, "Second", "--text", "two", "--replace", "no"}),
            1);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("morix record: kept the existing macro"), std::string::npos) << said;
  ASSERT_TRUE(morix::controller::begin_file(file, morix::controller::Open::Existing));
  EXPECT_EQ(names(), "First;");
  morix::controller::end_file();
  testing::internal::CaptureStdout();
  ASSERT_EQ(
      morix::controller::cmd_record(Args{file, "Second", "--text", "two", "--replace", "yes"}), 0);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(morix::controller::begin_file(file, morix::controller::Open::Existing));
  EXPECT_EQ(names(), "Second;");
  morix::controller::end_file();
}

TEST_F(LiveCommands, RunRecordsWithTheHotkeyAndPlaysWithTheMacroKey) {
  int fd[2];
  ASSERT_EQ(pipe(fd), 0);
  // Enter in the box of the recording's end defines it with the name and key it suggests.
  const std::string script = "{Ctrl+Shift+R}abc{Ctrl+Shift+R}{Enter}-{F9}{F9}\n";
  ASSERT_EQ(write(fd[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  close(fd[1]);
  int saved = dup(0);
  dup2(fd[0], 0);
  close(fd[0]);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int rc = morix::controller::cmd_run(Args{file});
  std::string said = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  dup2(saved, 0);
  close(saved);
  std::cin.clear();
  EXPECT_EQ(rc, 0);
  EXPECT_NE(said.find("defined \"Macro 1\""), std::string::npos) << said;
  EXPECT_NE(out.find("abc-abcabc"), std::string::npos) << out;
}

TEST(LaunchCommand, SplitsIntoProgramAndArgumentsWithoutAShell) {
  using morix::controller::split_command;
  EXPECT_EQ(split_command("notepad.exe  \"C:\\My Files\\a.txt\" -x"),
            (std::vector<std::string>{"notepad.exe", "C:\\My Files\\a.txt", "-x"}));
  EXPECT_EQ(split_command("a;rm -rf /"), (std::vector<std::string>{"a;rm", "-rf", "/"}));
  EXPECT_EQ(split_command("x \"\" y"), (std::vector<std::string>{"x", "", "y"}));
  EXPECT_TRUE(split_command("   ").empty());
}

TEST_F(LiveCommands, LaunchStartsOneProgramAndNoShellCommand) {
  const std::string made = folder.file("made");
  pid_t pid;
  ASSERT_TRUE(morix::controller::launch_command("echo launched; touch " + made, &pid));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  struct stat st;
  EXPECT_NE(stat(made.c_str(), &st), 0);  // "; touch" was an argument of echo, not a command
  ASSERT_TRUE(morix::controller::launch_command("touch " + made, &pid));
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_FALSE(morix::controller::launch_command("", &pid));
  // A group of its own: the Ctrl+C that ends the controller does not reach it.
  ASSERT_TRUE(morix::controller::launch_command("sleep 5", &pid));
  EXPECT_EQ(getpgid(pid), pid);
  EXPECT_NE(getpgid(pid), getpgrp());
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST_F(LiveCommands, PlaybackStartsTheLaunchCommandAndGoesOn) {
  const std::string made = folder.file("made");
  ASSERT_TRUE(morix::controller::begin_file(file, morix::controller::Open::CreateIfMissing));
  KEY none{};
  ASSERT_NE(morix::controller::define_macro({morix::controller::launch(0, "touch " + made),
                                             morix::controller::journal(0x0100, 0x1E41, 1, 0),
                                             morix::controller::journal(0x0101, 0x1E41, 1, 10)},
                                            none, "", "Start", true),
            MDEX_NONE);
  morix::controller::end_file();
  testing::internal::CaptureStdout();
  ASSERT_EQ(morix::controller::cmd_play(Args{file, "Start", "--launch", "yes"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\n");
  // The launched program goes on by itself: it may need a moment.
  struct stat st;
  for (int i = 0; i < 100 && stat(made.c_str(), &st) != 0; ++i) usleep(50 * 1000);
  EXPECT_EQ(stat(made.c_str(), &st), 0);
}

// Options are checked before anything runs: a wrong one is named and the exit code is 2.
TEST_F(LiveCommands, WrongOptionsAreNamedAndExitWithTwo) {
  struct Case {
    int (*command)(const Args &);
    Args args;
    const char *said;
  };
  const Case cases[] = {
      {morix::controller::cmd_play,
       {file, "M", "--speed", "abc"},
       "--speed takes a number from 1 to 32767"},
      {morix::controller::cmd_play,
       {file, "M", "--speed=0"},
       "--speed takes a number from 1 to 32767"},
      {morix::controller::cmd_play,
       {file, "M", "--repeat", "-1"},
       "--repeat takes a number from 1 to 32767"},
      {morix::controller::cmd_play,
       {file, "M", "--interrupt", "sometimes"},
       "--interrupt takes resume"},
      {morix::controller::cmd_play,
       {file, "M", "--delay", "-2"},
       "--delay takes a number of seconds"},
      {morix::controller::cmd_play, {file, "M", "--bogus"}, "unknown option --bogus"},
      {morix::controller::cmd_play, {file, "M", "--speed"}, "option --speed needs a value"},
      {morix::controller::cmd_record, {file, "--key", "Hyper+Q"}, "--key: unknown key \"Hyper+Q\""},
      {morix::controller::cmd_record, {file, "--appl="}, "--appl takes a name of 1 to 16"},
      {morix::controller::cmd_record,
       {file, "--desktop", "wayland"},
       "--desktop takes x11 or headless"},
      {morix::controller::cmd_record,
       {file, "--desktop", "x11", "--text", "a"},
       "--text types on the headless"},
      {morix::controller::cmd_record,
       {file, "--stop-key", "F12"},
       "--stop-key works on the X11 desktop only"},
      {morix::controller::cmd_run, {file, "--text", "a"}, "unknown option --text"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.command(c.args), 2) << c.args.back();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  struct stat st;
  EXPECT_NE(stat(file.c_str(), &st), 0) << "nothing ran, so no file was made";
}

TEST(KeyNames, CombinationsAsPeopleWriteThem) {
  struct Case {
    const char *text;
    bool ok;
    uint16_t vk;
    unsigned mods;
  };
  using namespace morix::controller;
  const Case cases[] = {
      {"F9", true, 0x78, 0},
      {"f12", true, 0x7B, 0},
      {"F24", true, 0x87, 0},
      {"Ctrl+Shift+R", true, 'R', MOD_KEY_CTRL | MOD_KEY_SHIFT},
      {"alt+f2", true, 0x71, MOD_KEY_ALT},
      {"Ctrl+a", true, 'A', MOD_KEY_CTRL},
      {"Esc", true, 0x1B, 0},
      {"Shift+Enter", true, 0x0D, MOD_KEY_SHIFT},
      {"7", true, '7', 0},
      {"F25", false, 0, 0},
      {"F0", false, 0, 0},
      {"Meta+A", false, 0, 0},
      {"Ctrl+", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case &c : cases) {
    uint16_t vk = 0;
    unsigned mods = 0;
    EXPECT_EQ(parse_key(c.text, &vk, &mods), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(vk, c.vk) << c.text;
    EXPECT_EQ(mods, c.mods) << c.text;
  }
}
