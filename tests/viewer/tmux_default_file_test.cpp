// morixfv without a FILE, when no program holds one: the person's default macro file, made on
// first use in a folder of their own, shown in a real terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tmux.h"

namespace {

// Permission bits with setuid, setgid and sticky, or -1 when stat fails, which equals no expected
// mode, so a missing path fails the comparison.
int mode_of(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace

TEST(ViewerDefaultFile, WithoutAFileShowsThePersonsOwnMadeOnFirstUse) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  testsupport::TempFolder folder("fv-default");
  ASSERT_TRUE(folder.made());
  const std::string home = folder.file("home");
  // The home starts empty, so .local and everything below it has to come from the viewer.
  std::filesystem::create_directory(home);
  const std::string file = home + "/.local/share/morix/macros.mxm";

  testsupport::Tmux t("morixfv-default", 130, 30);
  // With XDG_DATA_HOME unset the path depends on HOME alone. The sleep keeps the pane open while
  // the exit code is read.
  t.start("env -u XDG_DATA_HOME TERM=xterm-256color MORIX_INSTANCE=private HOME=" + home +
          " MORIX_PROFILE=" + folder.file("fv.ini") + " " + MORIXFV_PATH +
          "; echo morixfv-exit=$?; sleep 5");
  std::string screen;
  ASSERT_TRUE(t.wait_for("Macro file: " + file, &screen)) << screen;
  EXPECT_EQ(mode_of(file), 0600);
  EXPECT_EQ(mode_of(home + "/.local/share/morix"), 0700);
  EXPECT_EQ(mode_of(home + "/.local"), 0700);
  t.keys("q");
  ASSERT_TRUE(t.wait_for("morixfv-exit=0", &screen)) << screen;
}

TEST(ViewerDefaultFile, AFolderThatCannotBeMadeIsNamed) {
  testsupport::TempFolder folder("fv-default");
  ASSERT_TRUE(folder.made());
  // The temporary stream closes at the end of this statement. A plain file as parent makes
  // creating data/morix fail with ENOTDIR, even for root.
  std::ofstream(folder.file("data")) << "a file where the folder would be";
  const std::string out = folder.file("out");
  const std::string command = "MORIX_INSTANCE=private XDG_DATA_HOME='" + folder.file("data") +
                              "' " MORIXFV_PATH " > '" + out + "' 2>&1 < /dev/null";
  const int status = std::system(command.c_str());
  // system() returns a wait status, not the exit code: exit 1 arrives as 256 on Linux.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // Comparing the whole text, both streams together, also rejects extra output.
  EXPECT_EQ(testsupport::read_text(out),
            "morixfv: cannot make the folder of the default macro file " + folder.file("data") +
                "/morix: Not a directory\n");
}
