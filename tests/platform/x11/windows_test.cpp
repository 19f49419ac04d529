// Other programs' windows as the window layer's foreign windows: the one with the focus, its
// program, its client origin, and giving it the focus back.
// gtest comes before the X headers, whose None macro it cannot take (clang-format would put this
// file's own header first).
// clang-format off
#include <gtest/gtest.h>

#include <stdlib.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/x11/display.h"
#include "platform/x11/windows.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_log.h"
#include "tests/support/xvfb.h"
// clang-format on

namespace {

class ForeignWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::xvfb_path().empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb.start());
    plat::x11::init_xlib();  // a window that went is an error to trap, not the end of the program
    display = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(folder.made());
  }
  void TearDown() override {
    for (auto &a : apps) a.stop();
    if (display) XCloseDisplay(display);
  }
  // Starts the test application and returns its window.
  Window start(const std::vector<std::string> &args) {
    testsupport::XLog log(folder.file("app" + std::to_string(apps.size()) + ".log"));
    std::vector<std::string> all{"--display", xvfb.display(), "--log", log.path()};
    all.insert(all.end(), args.begin(), args.end());
    apps.emplace_back();
    EXPECT_TRUE(apps.back().start(MORIX_XLOG_APP, all));
    EXPECT_TRUE(log.wait_for("ready"));
    const std::string line = log.find("ready window=");
    return static_cast<Window>(std::stoul(line.substr(line.find('=') + 1), nullptr, 16));
  }
  std::string program_of(plat::x11::Windows &w, HWND h) { return plat::ModuleName(w.instance(h)); }
  // Hands the connection's events to the windows, as the backend's loop does.
  void take_events(plat::x11::Windows &w) {
    XSync(display, False);
    while (XPending(display) > 0) {
      XEvent ev;
      XNextEvent(display, &ev);
      w.take_event(ev);
    }
  }

  testsupport::Xvfb xvfb;
  Display *display = nullptr;
  testsupport::TempFolder folder{"morix-windows"};
  std::deque<testsupport::Child> apps;
};

}  // namespace

TEST_F(ForeignWindows, TheFocusIsTheWindowOfTheProgramThatTookIt) {
  plat::x11::Windows windows(display, true);
  windows.watch();
  const Window first = start({"--geometry", "200x100+100+100"});
  take_events(windows);
  const HWND h = windows.focus();
  ASSERT_TRUE(plat::is_foreign_window(h));
  EXPECT_EQ(windows.window_of(h), first);
  EXPECT_EQ(windows.proxy_of(first), h);  // one proxy per window
  EXPECT_EQ(program_of(windows, h), MORIX_XLOG_APP);
  POINT origin{};
  ASSERT_TRUE(windows.client_origin(h, &origin));
  EXPECT_EQ(origin.x, 100);
  EXPECT_EQ(origin.y, 100);

  // A second program takes the focus; activating the first gives it back (no window manager: the
  // input focus is set directly).
  const Window second = start({"--geometry", "200x100+400+100", "--no-pid"});
  take_events(windows);
  const HWND h2 = windows.focus();
  EXPECT_EQ(windows.window_of(h2), second);
  EXPECT_EQ(program_of(windows, h2), MORIX_XLOG_APP)
      << "the server knows the program without its pid";
  ASSERT_TRUE(windows.activate(h));
  take_events(windows);
  EXPECT_EQ(windows.window_of(windows.focus()), first);
  // Without its events the focus is taken as it was: it is asked again only when something changed.
  XSetInputFocus(display, second, RevertToParent, CurrentTime);
  XSync(display, False);
  EXPECT_EQ(windows.window_of(windows.focus()), first);
  take_events(windows);
  EXPECT_EQ(windows.window_of(windows.focus()), second);
}

TEST_F(ForeignWindows, AWindowThatWentIsNoLongerThere) {
  plat::x11::Windows windows(display, true);
  start({});
  const HWND h = windows.focus();
  EXPECT_TRUE(windows.exists(h));
  apps.back().stop();
  XSync(display, False);
  windows.forget_liveness();
  EXPECT_FALSE(windows.exists(h));
  POINT origin{};
  EXPECT_FALSE(windows.client_origin(h, &origin));
  EXPECT_FALSE(windows.exists(0x1234));  // no proxy
}
