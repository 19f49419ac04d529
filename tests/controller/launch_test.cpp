// A macro file is data that may come from anyone, and a launch event starts a program: play and
// run show each launch before it happens, start it only when --launch yes or the person at the
// terminal says so, skip it on --launch no, and without a terminal refuse it and end the
// playback there. check and show list every launch.
#include "controller/launch.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/controller/launch_file.h"
#include "tests/controller/morix_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

using controller_test::kHeadless;
using controller_test::Outcome;
using controller_test::run_morix;
using testsupport::TempFolder;

namespace {

class Launches : public testing::Test {
 protected:
  void SetUp() override {
    made_ = folder_.file("made");
    ASSERT_TRUE(controller_test::write_launch_file(folder_.file("l.mxm"), made_));
  }
  bool made() const {
    struct stat st {};
    return stat(made_.c_str(), &st) == 0;
  }
  // The launched program runs on its own after morix ends: it may need a moment to make its file.
  bool made_soon() const {
    for (int i = 0; i < 100 && !made(); ++i) usleep(50 * 1000);
    return made();
  }

  TempFolder folder_{"morix-cli"};
  std::string made_;
};

}  // namespace

TEST_F(Launches, PlayShowsTheLaunchAndDoesWhatLaunchSays) {
  const std::string shown = "\"touch " + made_ + "\"";
  const std::string refusal = "morix play: refused to launch " + shown +
                              ": no terminal to ask (--launch yes starts it, --launch no skips "
                              "it); the playback ends here\n";
  const struct {
    std::vector<std::string> options;
    int code;
    std::string typed;  // what the editor received: the key after the launch, or nothing
    std::vector<std::string> said;
    bool started;
  } cases[] = {
      {{}, 1, "\n", {refusal, "stopped \"Start\" at its launch\n"}, false},
      {{"--launch", "ask"}, 1, "\n", {refusal}, false},
      {{"--launch", "no"}, 0, "a\n", {"morix play: skipped the launch of " + shown + "\n"}, false},
      {{"--launch=yes"}, 0, "a\n", {"launched " + shown + "\n", "played \"Start\"\n"}, true},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{"play", "l.mxm", "Start"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome r = run_morix(folder_, args, kHeadless);
    const std::string what = c.options.empty() ? "no --launch" : c.options.back();
    EXPECT_EQ(r.code, c.code) << what << "\n" << r.err;
    EXPECT_EQ(r.out, c.typed) << what;
    // Shown before anything is decided.
    EXPECT_NE(r.err.find("morix play: \"Start\" launches " + shown + "\n"), std::string::npos)
        << what << "\n"
        << r.err;
    for (const std::string &s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
    EXPECT_EQ(c.started ? made_soon() : made(), c.started) << what;
    std::remove(made_.c_str());
  }
}

// What follows a launch that did not happen was meant for its program: the playback ends there.
TEST_F(Launches, AProgramThatCannotBeStartedEndsThePlayback) {
  const Outcome r = run_morix(folder_, {"play", "--launch=yes", "l.mxm", "Missing"}, kHeadless);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out, "\n");
  EXPECT_NE(r.err.find("morix play: cannot start \"/nonexistent/program --flag\": " +
                       std::string(std::strerror(ENOENT)) + "; the playback ends here\n"),
            std::string::npos)
      << r.err;
}

TEST_F(Launches, RunRefusesThemToo) {
  Outcome r = run_morix(folder_, {"run", "l.mxm"}, kHeadless, "{F9}\n");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("morix run: refused to launch"), std::string::npos) << r.err;
  EXPECT_FALSE(made());
  r = run_morix(folder_, {"run", "--launch", "yes", "l.mxm"}, kHeadless, "{F9}\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "a\n");
  EXPECT_TRUE(made_soon());
}

TEST_F(Launches, CheckAndShowListEveryLaunch) {
  const Outcome check = run_morix(folder_, {"check", "l.mxm"});
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  EXPECT_EQ(check.out,
            "acceptance checks: passed\n"
            "launch: macro \"Start\" (entry 10) starts \"touch " +
                made_ +
                "\"\n"
                "launch: macro \"Two\" (entry 12) starts \"first \"arg\"\"\n"
                "launch: macro \"Two\" (entry 12) starts \"second\\n\\x1b[2J\"\n"
                "launch: macro \"Missing\" (entry 13) starts \"/nonexistent/program --flag\"\n"
                "l.mxm: sound\n");
  const Outcome two = run_morix(folder_, {"show", "l.mxm", "Two"});
  EXPECT_EQ(two.code, 0) << two.err;
  // The same lines as check prints.
  EXPECT_NE(two.out.find("\nlaunch: macro \"Two\" (entry 12) starts \"first \"arg\"\"\n"
                         "launch: macro \"Two\" (entry 12) starts \"second\\n\\x1b[2J\"\n"),
            std::string::npos)
      << two.out;
  const Outcome quiet = run_morix(folder_, {"show", "l.mxm", "Quiet"});
  EXPECT_NE(quiet.out.find("\nlaunches: none\n"), std::string::npos) << quiet.out;
}

// A launched program takes none of the controller's signal handling: the live commands on X11 block
// SIGINT, SIGTERM and SIGHUP to read them through a descriptor, and ignore others.
TEST(LaunchedProgram, StartsWithNoSignalBlockedOrIgnoredAndEndsOnSigterm) {
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&blocked, sig);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);
  struct sigaction ignore {
  }, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGQUIT, &ignore, &old_quit);
  pid_t pid = -1;
  const bool started = morix::controller::launch_command("sleep 30", &pid);
  sigaction(SIGQUIT, &old_quit, nullptr);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ASSERT_TRUE(started);
  // The status is read once the program runs sleep, not while it is still the spawning child.
  std::string status;
  for (int i = 0; i < 200; ++i) {
    status = testsupport::read_text("/proc/" + std::to_string(pid) + "/status");
    if (status.find("Name:\tsleep") != std::string::npos) break;
    usleep(10 * 1000);
  }
  // The C library keeps signals 32 and 33 for itself; the program's own are 1 to 31 (bits 0 to 30).
  auto mask = [&](const char *field) {
    const size_t at = status.find(field);
    return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + 8), nullptr, 16);
  };
  EXPECT_EQ(mask("SigBlk:\t") & 0x7FFFFFFFull, 0u) << status;
  EXPECT_EQ(mask("SigIgn:\t") & 0x7FFFFFFFull, 0u) << status;
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int wait_status = 0;
  ASSERT_EQ(waitpid(pid, &wait_status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGTERM) << wait_status;
}
