// Watched files: a window gets its message when the file is written, replaced whole, removed or
// made again under its name, one message for the changes found together; a watch that the system
// refuses is said so; and a program waiting for the terminal wakes for a change without a timer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/fault.h"
#include "platform/os.h"
#include "platform/window/api.h"
#include "platform/window/headless.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

namespace hl = plat::headless;

namespace {

constexpr uint16_t kChanged = WM_USER + 40;
int g_changes = 0;

LRESULT watch_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  if (msg == kChanged) ++g_changes;
  return DefWindowProc(h, msg, wp, lp);
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class FileWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::fault::reset();
    plat::ui_start_headless(80, 25);
    g_changes = 0;
    WNDCLASS wc{};
    wc.lpfnWndProc = watch_proc;
    wc.lpszClassName = "watcher";
    RegisterClass(&wc);
    window_ =
        CreateWindow("watcher", "Watcher", WS_OVERLAPPEDWINDOW, 0, 0, 30, 10, 0, 0, 0, nullptr);
    ASSERT_TRUE(folder_.made());
    file_ = folder_.file("watched.mxm");
    write_file(file_, "one");
  }
  void TearDown() override { plat::fault::reset(); }

  // The messages the loop finds now.
  int changes() {
    g_changes = 0;
    hl::pump();
    return g_changes;
  }

  testsupport::TempFolder folder_{"file-watch"};
  std::string file_;
  HWND window_ = 0;
};

TEST_F(FileWatch, EveryWayTheFileChangesBringsOneMessage) {
  ASSERT_TRUE(plat::ui_watch_file(window_, file_.c_str(), kChanged));
  EXPECT_EQ(changes(), 0);
  const std::string other = folder_.file("other.mxm");
  struct Step {
    const char *what;
    std::function<void()> change;
    int messages;
  };
  const Step steps[] = {
      {"written in place, several times",
       [&] {
         for (int i = 0; i < 5; ++i) write_file(file_, "two " + std::to_string(i));
       },
       1},
      {"read only", [&] { std::ifstream(file_).get(); }, 0},
      {"another file of the folder", [&] { write_file(other, "x"); }, 0},
      {"replaced whole by a rename",
       [&] {
         write_file(other, "three");
         ASSERT_EQ(rename(other.c_str(), file_.c_str()), 0);
       },
       1},
      {"the new file written", [&] { write_file(file_, "four"); }, 1},
      {"removed", [&] { ASSERT_EQ(unlink(file_.c_str()), 0); }, 1},
      {"made again under its name", [&] { write_file(file_, "five"); }, 1},
      {"written again", [&] { write_file(file_, "six"); }, 1},
  };
  for (const Step &step : steps) {
    step.change();
    EXPECT_EQ(changes(), step.messages) << step.what;
  }
  // No message once the watch has ended, nor for a window that has gone.
  plat::ui_unwatch_files(window_);
  write_file(file_, "seven");
  EXPECT_EQ(changes(), 0);
  ASSERT_TRUE(plat::ui_watch_file(window_, file_.c_str(), kChanged));
  DestroyWindow(window_);
  write_file(file_, "eight");
  EXPECT_EQ(changes(), 0);
}

TEST_F(FileWatch, AWatchTheSystemRefusesIsSaidSo) {
  for (unsigned nth : {1u, 2u, 3u}) {  // the descriptor, the file's watch, the folder's
    plat::fault::arm(plat::fault::Op::Watch, nth);
    errno = 0;
    EXPECT_FALSE(plat::ui_watch_file(window_, file_.c_str(), kChanged)) << nth;
    EXPECT_EQ(errno, ENOSPC) << nth;
    write_file(file_, "changed " + std::to_string(nth));
    EXPECT_EQ(changes(), 0) << nth;
    plat::fault::reset();
  }
  EXPECT_FALSE(plat::ui_watch_file(window_, folder_.file("missing/file").c_str(), kChanged));
  EXPECT_TRUE(plat::ui_watch_file(window_, file_.c_str(), kChanged));
  write_file(file_, "at last");
  EXPECT_EQ(changes(), 1);
}

// The sleeps of the terminal backend, counted on the seam.
class CountedSleeps : public plat::OsWrapper {
 public:
  CountedSleeps() : OsWrapper(plat::os()) {}
  int ppoll(struct pollfd *fds, nfds_t count, const timespec *timeout,
            const sigset_t *mask) override {
    ++sleeps;
    if (timeout != nullptr) ++timed;
    return target().ppoll(fds, count, timeout, mask);
  }
  std::atomic<int> sleeps{0}, timed{0};
};

// GetMessage sleeps in the terminal backend until the file changes: one sleep, with no time limit,
// which the change ends. A key comes after ten seconds only so that a broken wait cannot hang the
// test.
TEST_F(FileWatch, AProgramWaitingForTheTerminalWakesForAChange) {
  testsupport::Pty pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(plat::ui_start_terminal_on("xterm", pty.out(), pty.in()));
  WNDCLASS wc{};
  wc.lpfnWndProc = watch_proc;
  wc.lpszClassName = "watcher";
  RegisterClass(&wc);
  HWND h = CreateWindow("watcher", "Watcher", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 30, 10, 0, 0,
                        0, nullptr);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  ASSERT_TRUE(plat::ui_watch_file(h, file_.c_str(), kChanged));
  CountedSleeps counted;
  plat::Os *before = plat::set_os(&counted);
  std::atomic<bool> woke{false};
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    write_file(file_, "changed while it waits");
    for (int i = 0; i < 1000 && !woke; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!woke) pty.send("x");
  });
  const BOOL got = GetMessage(&m, 0, 0, 0);
  woke = true;
  writer.join();
  plat::set_os(before);
  ASSERT_TRUE(got);
  EXPECT_EQ(m.message, kChanged);
  EXPECT_EQ(m.hwnd, h);
  EXPECT_EQ(counted.sleeps, 1);
  EXPECT_EQ(counted.timed, 0);
  plat::ui_stop();
}

}  // namespace
