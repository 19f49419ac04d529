// The hotkey gate on a private Xvfb: a grabbed press freezes the keyboard until it is decided; a
// decided press stays decided (nothing hands it to the application later), and one that no
// decision reaches goes to the application once its time is up, so that a hung program cannot
// keep the keyboard frozen.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/eventually.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_log.h"
#include "tests/support/xvfb.h"
// X headers after gtest's: Xlib's None macro.
// clang-format off
#include "platform/x11/display.h"
#include "platform/x11/hotkey_gate.h"
#include "tests/support/x11_hardware.h"
// clang-format on

namespace {

using namespace std::chrono_literals;
using plat::x11::GrabbedPress;
using plat::x11::HotkeyGate;

class HotkeyGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::xvfb_path().empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(xvfb.start());
    ASSERT_TRUE(folder.made());
    ASSERT_TRUE(hardware.open(xvfb.display()));
    log = testsupport::XLog(folder.file("app.log"));
    ASSERT_TRUE(app.start(MORIX_XLOG_APP, {"--display", xvfb.display(), "--log", log.path()}));
    ASSERT_TRUE(log.wait_for("focus in"));
    static bool once = [] {
      plat::x11::init_xlib();
      return true;
    }();
    (void)once;
    std::string error;
    ASSERT_TRUE(gate.start(xvfb.display(), &error)) << error;
    f5 = XKeysymToKeycode(hardware.display(), XK_F5);
    const HotkeyGate::GrabResult grabbed = gate.set_grabs({{f5, 0}}, Mod2Mask);
    ASSERT_TRUE(grabbed.done);
    ASSERT_TRUE(grabbed.refused.empty());
  }
  void TearDown() override {
    gate.stop();
    app.stop();
  }

  // The press the gate hands on, once it is there.
  bool take(GrabbedPress *press) {
    return testsupport::eventually([&] {
      pollfd p{gate.wake_fd(), POLLIN, 0};
      return poll(&p, 1, 10) == 1 && gate.take_press(press);
    });
  }

  testsupport::Xvfb xvfb;
  testsupport::TempFolder folder{"hotkey-gate"};
  testsupport::Hardware hardware;
  testsupport::Child app;
  testsupport::XLog log{"/dev/null"};
  HotkeyGate gate;
  unsigned f5 = 0;
};

TEST_F(HotkeyGateTest, ADecidedPressStaysDecidedAndAnUndecidedOneGoesOnInTime) {
  // Swallowed: the application never gets the press, not even after the time for a decision.
  hardware.key(XK_F5, true);
  GrabbedPress press;
  ASSERT_TRUE(take(&press));
  EXPECT_EQ(press.keycode, f5);
  ASSERT_TRUE(gate.claim(press.id));
  EXPECT_TRUE(gate.decide(press.id, true));
  hardware.key(XK_F5, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(HotkeyGate::kDecisionMs) + 1s);
  EXPECT_FALSE(log.contains("key press F5"));
  EXPECT_EQ(gate.late(), 0u);

  // Never decided: the keyboard stays frozen at the press for a while, then the application
  // gets it; a decision that comes after that finds nothing to decide.
  log.forget();
  hardware.key(XK_F5, true);
  ASSERT_TRUE(take(&press));
  hardware.key(XK_F5, false);
  hardware.sync();
  EXPECT_FALSE(log.contains("key press F5"));
  EXPECT_TRUE(log.wait_for("key release F5"));
  EXPECT_TRUE(log.contains("key press F5"));
  EXPECT_EQ(gate.late(), 1u);
  EXPECT_FALSE(gate.claim(press.id));
  EXPECT_FALSE(gate.decide(press.id, true));

  // Replayed at once: the application gets it now.
  log.forget();
  hardware.key(XK_F5, true);
  ASSERT_TRUE(take(&press));
  ASSERT_TRUE(gate.claim(press.id));
  EXPECT_TRUE(gate.decide(press.id, false));
  hardware.key(XK_F5, false);
  EXPECT_TRUE(log.wait_for("key release F5"));
  EXPECT_TRUE(log.contains("key press F5"));
  EXPECT_EQ(gate.late(), 1u);
}

}  // namespace
