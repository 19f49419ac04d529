// morix on a person's desktop: the default macro file of run (and where morix path says it is),
// the autostart entry that morix autostart writes and removes, and the log that run keeps when its
// standard error leads nowhere. Each runs the program with a home folder of the test's own.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "controller/autostart.h"
#include "controller/run_log.h"
#include "tests/controller/morix_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

using controller_test::Outcome;
using controller_test::run_morix;
using controller_test::StandardError;
using testsupport::read_text;
using testsupport::TempFolder;

namespace {

namespace fs = std::filesystem;

// The mode bits of a file or folder; -1 when it is not there.
int mode_of(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

bool installed(const char *program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.made()); }

  // morix with the test's home, on the headless desktop in a private instance; the XDG variables
  // are the test's (unset unless given).
  Outcome morix(const std::vector<std::string> &args, std::vector<std::string> env = {},
                const std::string &input = "", const StandardError &err = {}) {
    std::vector<std::string> all = {
        "HOME=" + home_,   "MORIX_DESKTOP=headless", "MORIX_INSTANCE=private", "XDG_DATA_HOME",
        "XDG_CONFIG_HOME", "XDG_STATE_HOME",         "INVOCATION_ID",          "JOURNAL_STREAM"};
    // What env gives replaces the defaults of the same name.
    auto name = [](const std::string &v) { return v.substr(0, v.find('=')); };
    std::erase_if(all, [&](const std::string &d) {
      for (const std::string &e : env)
        if (name(e) == name(d)) return true;
      return false;
    });
    all.insert(all.end(), env.begin(), env.end());
    return run_morix(folder_, args, all, input, err);
  }

  TempFolder folder_{"morix-desktop"};
  std::string home_ = folder_.file("home");
};

}  // namespace

TEST_F(Desktop, RunWithoutAFileMakesThePersonsOwnWherePathSaysAndKeepsItPrivate) {
  struct Case {
    const char *data_home;  // XDG_DATA_HOME; nullptr: unset
    const char *file;       // the default file, below the test's folder
  };
  const Case cases[] = {
      {nullptr, "home/.local/share/morix/macros.mxm"},
      {"", "home/.local/share/morix/macros.mxm"},
      {"relative/data", "home/.local/share/morix/macros.mxm"},  // not absolute: passed over
      {"@/xdg/data", "xdg/data/morix/macros.mxm"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data_home ? c.data_home : "(unset)");
    fs::remove_all(folder_.file("home"));
    fs::remove_all(folder_.file("xdg"));
    fs::create_directory(home_);
    std::vector<std::string> env;
    if (c.data_home) {
      std::string value = c.data_home;
      if (value.rfind('@', 0) == 0) value = folder_.path() + value.substr(1);
      env.push_back("XDG_DATA_HOME=" + value);
    }
    const std::string file = folder_.file(c.file);
    const Outcome path = morix({"path"}, env);
    EXPECT_EQ(path.code, 0) << path.err;
    EXPECT_EQ(path.out, file + "\n");
    EXPECT_EQ(mode_of(file), -1) << "morix path makes nothing";

    const Outcome run = morix({"run"}, env, "{Ctrl+Shift+R}hi{Ctrl+Shift+R}{Enter}");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("defined \"Macro 1\""), std::string::npos) << run.err;
    EXPECT_EQ(mode_of(file), 0600);
    // Every folder it made is the person's alone.
    for (fs::path f = fs::path(file).parent_path();
         f.string().size() > folder_.path().size() && f != fs::path(home_); f = f.parent_path())
      EXPECT_EQ(mode_of(f.string()), 0700) << f;
    const Outcome ls = morix({"ls", file}, env);
    EXPECT_NE(ls.out.find("Macro 1"), std::string::npos) << ls.out << ls.err;
  }

  // A file and folder that are there already keep the modes the person gave them.
  fs::permissions(folder_.file("xdg/data/morix"), fs::perms(0750));
  fs::permissions(folder_.file("xdg/data/morix/macros.mxm"), fs::perms(0640));
  const std::string data = "XDG_DATA_HOME=" + folder_.file("xdg/data");
  EXPECT_EQ(morix({"run"}, {data}, "{F9}").code, 0);
  EXPECT_EQ(mode_of(folder_.file("xdg/data/morix")), 0750);
  EXPECT_EQ(mode_of(folder_.file("xdg/data/morix/macros.mxm")), 0640);

  // What is in the folder's place and is no folder is named.
  fs::remove_all(folder_.file("xdg"));
  fs::create_directories(folder_.file("xdg/data"));
  std::ofstream(folder_.file("xdg/data/morix")) << "a file";
  const Outcome blocked = morix({"run"}, {data}, "");
  EXPECT_EQ(blocked.code, 1);
  EXPECT_NE(blocked.err.find("morix run: cannot make the folder of the default macro file " +
                             folder_.file("xdg/data/morix") + ": Not a directory"),
            std::string::npos)
      << blocked.err;
  // FILE is taken only where the command line cannot mean anything else.
  EXPECT_EQ(morix({"run", "a.mxm", "b.mxm"}).code, 2);
  EXPECT_EQ(morix({"play", "Macro 1"}).code, 2);
  EXPECT_EQ(morix({"path", "extra"}).code, 2);
}

TEST_F(Desktop, PathFallsBackToTheHomeOfThePasswordDataBase) {
  const passwd *user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  const Outcome path = morix({"path"}, {"HOME=relative/home"});
  EXPECT_EQ(path.code, 0) << path.err;
  EXPECT_EQ(path.out, std::string(user->pw_dir) + "/.local/share/morix/macros.mxm\n");
}

TEST(DesktopExec, QuotesWhatTheDesktopEntryRulesReserve) {
  using morix::controller::desktop_exec;
  struct Case {
    std::vector<std::string> words;
    std::string exec;
  };
  const Case cases[] = {
      {{"/usr/bin/morix", "run"}, "/usr/bin/morix run"},
      {{"/opt/my apps/morix", "run"}, "\"/opt/my apps/morix\" run"},
      // Inside quotes ", `, $ and \ take a backslash, which the value writes twice.
      {{"/a$b/m\"x", "run"}, "\"/a\\\\$b/m\\\\\"x\" run"},
      {{"/a\\b/morix"}, "\"/a\\\\\\\\b/morix\""},
      {{"/100%/morix"}, "/100%%/morix"},
      {{"/caf\xc3\xa9/morix"}, "/caf\xc3\xa9/morix"},
      {{"/a\nb/morix"}, ""},
      {{"/a\tb/morix"}, ""},
      {{"/bad\xff/morix"}, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(desktop_exec(c.words), c.exec) << c.words[0];
}

TEST_F(Desktop, AutostartOnWritesAnEntryForThisMorixAndOffRemovesIt) {
  // A copy of the program in a folder whose name needs quoting in the entry.
  const std::string bin = folder_.file("my $bin");
  fs::create_directories(bin);
  const std::string program = bin + "/morix";
  fs::copy_file(MORIX_PATH, program);
  // The copy finds its libraries as the program does, in lib/ beside its folder.
  fs::create_directory_symlink(fs::path(MORIX_PATH).parent_path().parent_path() / "lib",
                               folder_.file("lib"));

  struct Case {
    const char *config_home;
    const char *entry;
  };
  const Case cases[] = {{nullptr, "home/.config/autostart/morix.desktop"},
                        {"relative", "home/.config/autostart/morix.desktop"},
                        {"@/config", "config/autostart/morix.desktop"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.config_home ? c.config_home : "(unset)");
    fs::remove_all(home_);
    fs::create_directory(home_);
    std::vector<std::string> env = {"HOME=" + home_, "XDG_CONFIG_HOME"};
    if (c.config_home) {
      std::string value = c.config_home;
      if (value.rfind('@', 0) == 0) value = folder_.path() + value.substr(1);
      env.push_back("XDG_CONFIG_HOME=" + value);
    }
    const std::string entry = folder_.file(c.entry);
    auto copy = [&](const std::vector<std::string> &args) {
      // The copy of the program, through a shell: run_morix starts MORIX_PATH itself.
      std::string command = "cd '" + folder_.path() + "' && env -u XDG_CONFIG_HOME";
      for (const std::string &e : env)
        if (e.find('=') != std::string::npos) command += " '" + e + "'";
      command += " '" + program + "'";
      for (const std::string &a : args) command += " '" + a + "'";
      command += " >'" + folder_.file(".out") + "' 2>&1";
      const int status = std::system(command.c_str());
      return std::make_pair(WEXITSTATUS(status), read_text(folder_.file(".out")));
    };
    EXPECT_EQ(copy({"autostart"}),
              std::make_pair(0, "autostart is off: " + entry + " does not exist\n"));
    EXPECT_EQ(copy({"autostart", "on"}),
              std::make_pair(0, "autostart is on: " + entry + " starts \"" + program +
                                    " run\" with the desktop session\n"));
    const std::string text = read_text(entry);
    EXPECT_NE(text.find("\nExec=\"" + folder_.file("my \\\\$bin") + "/morix\" run\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_EQ(mode_of(fs::path(entry).parent_path().string()), 0700);
    if (installed("desktop-file-validate")) {
      EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0) << text;
    }
    EXPECT_EQ(copy({"autostart"}).second, "autostart is on: " + entry + "\n");
    // Written again whole, in its place; nothing else is left in the folder.
    EXPECT_EQ(copy({"autostart", "on"}).first, 0);
    EXPECT_EQ(read_text(entry), text);
    size_t files = 0;
    for ([[maybe_unused]] const auto &f : fs::directory_iterator(fs::path(entry).parent_path()))
      ++files;
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(copy({"autostart", "off"}),
              std::make_pair(0, "autostart is off: removed " + entry + "\n"));
    EXPECT_EQ(mode_of(entry), -1);
    EXPECT_EQ(copy({"autostart", "off"}).first, 0);
    EXPECT_EQ(copy({"autostart", "maybe"}).first, 2);
  }
}

TEST_F(Desktop, AutostartLeavesAPlantedLinkAndWhatItLeadsToAlone) {
  const std::string folder = folder_.file("config/autostart"), entry = folder + "/morix.desktop";
  fs::create_directories(folder);
  const std::string victim = folder_.file("victim");
  std::ofstream(victim) << "the person's own file\n";
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + folder_.file("config")};
  for (const std::string &target : {victim, folder_.file("nothing-there")}) {
    SCOPED_TRACE(target);
    fs::remove(entry);
    fs::create_symlink(target, entry);
    for (const char *mode : {"on", "off"}) {
      const Outcome o = morix({"autostart", mode}, env);
      EXPECT_EQ(o.code, 1) << mode;
      EXPECT_NE(o.err.find("morix autostart: " + entry +
                           " is a symbolic link, not an entry morix wrote; it is left alone"),
                std::string::npos)
          << o.err;
      EXPECT_TRUE(fs::is_symlink(entry));
      EXPECT_EQ(fs::read_symlink(entry), target);
    }
    EXPECT_EQ(read_text(victim), "the person's own file\n");
    EXPECT_FALSE(fs::exists(folder_.file("nothing-there")));
  }
  // A folder in the entry's place is no entry either.
  fs::remove(entry);
  fs::create_directory(entry);
  EXPECT_EQ(morix({"autostart", "on"}, env).code, 1);
  EXPECT_TRUE(fs::is_directory(entry));
}

TEST_F(Desktop, RunLogsWhenItsStandardErrorLeadsNowhere) {
  const std::string log = folder_.file("state/morix/morix.log");
  const std::string state = "XDG_STATE_HOME=" + folder_.file("state");
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  const std::string null_stream =
      "JOURNAL_STREAM=" + std::to_string(null.st_dev) + ":" + std::to_string(null.st_ino);
  struct Case {
    const char *what;
    const char *to;    // where standard error goes: nullptr closed, "" a file of the test's
    std::string more;  // in the environment besides XDG_STATE_HOME
    bool logs;
  };
  const Case cases[] = {
      {"/dev/null", "/dev/null", "", true},
      {"closed", nullptr, "", true},
      {"a file", "", "", false},
      {"a service's", "/dev/null", "INVOCATION_ID=0123abcd", false},
      {"the journal", "/dev/null", null_stream, false},
      {"another stream's", "/dev/null", "JOURNAL_STREAM=1:2", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_.file("state"));
    std::vector<std::string> env = {state};
    if (!c.more.empty()) env.push_back(c.more);
    StandardError err;
    err.closed = c.to == nullptr;
    if (c.to) err.to = c.to;
    const Outcome o = morix({"run", "f.mxm"}, env, "{Ctrl+Shift+M}", err);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(mode_of(log), c.logs ? 0600 : -1);
    if (!c.logs) continue;
    EXPECT_EQ(mode_of(folder_.file("state/morix")), 0700);
    const std::string text = read_text(log);
    // Each line under the time.
    EXPECT_TRUE(std::regex_search(text, std::regex("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                                   "morix run: pid \\d+ writes its messages here")))
        << text;
    EXPECT_NE(text.find(" morix run: Macros:\n"), std::string::npos) << text;
  }
  // Without XDG_STATE_HOME, below the home folder.
  const Outcome o = morix({"run", "f.mxm"}, {}, "{Ctrl+Shift+M}", {"/dev/null", false});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(mode_of(home_ + "/.local/state/morix/morix.log"), 0600);
}

TEST_F(Desktop, TheLogIsMovedAsideWhenFullAndNeverWrittenThroughALink) {
  const std::string folder = folder_.file("state/morix"), log = folder + "/morix.log";
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + folder_.file("state")};
  const StandardError nowhere{"/dev/null", false};
  const size_t cap = morix::controller::kLogCap;
  fs::create_directories(folder);
  // Full at the start, and full after the first lines.
  for (size_t size : {cap, cap - 10}) {
    SCOPED_TRACE(size);
    fs::remove(folder + "/morix.log.1");
    std::ofstream(log) << std::string(size, 'x');
    fs::permissions(log, fs::perms(0644));
    EXPECT_EQ(morix({"run", "f.mxm"}, env, "{Ctrl+Shift+M}", nowhere).code, 0);
    const std::string old = read_text(folder + "/morix.log.1"), now = read_text(log);
    EXPECT_EQ(old.substr(0, size), std::string(size, 'x'));
    EXPECT_LT(old.size(), size + 200);
    EXPECT_NE(now.find(" morix run: "), std::string::npos) << now;
    EXPECT_LT(now.size(), 1000u);
    EXPECT_EQ(mode_of(log), 0600);
  }
  const std::string victim = folder_.file("victim");
  std::ofstream(victim) << "kept\n";
  fs::remove(log);
  fs::create_symlink(victim, log);
  EXPECT_EQ(morix({"run", "f.mxm"}, env, "{Ctrl+Shift+M}", nowhere).code, 0);
  EXPECT_EQ(read_text(victim), "kept\n");
  EXPECT_TRUE(fs::is_symlink(log));
}
