// Escape during a playback on the desktop: the keys are released, the playback pauses, and the
// Escape itself never reaches the application.
#include "hooks_fixture.h"
#include "platform/clock.h"

namespace {

class Escape : public HooksTest {
 protected:
  void SetUp() override {
    HooksTest::SetUp();
    WPL_BEGIN();
    HOOK_KEYS();
    fake::add_macro(1, "", "Shifted", true,
                    {fake::mouse_mode(true, false), fake::key_down(VK_SHIFT, 0),
                     fake::key_down('A', 100), fake::key_up('A', 200), fake::key_down('B', 300),
                     fake::key_up('B', 400), fake::key_up(VK_SHIFT, 500)});
    plat::desktop::clear_log(editor);
  }
  bool escape_seen() {
    for (const auto &l : plat::desktop::input_log(editor))
      if (l.wParam == VK_ESCAPE || (l.message == WM_CHAR && l.wParam == 27)) return true;
    return false;
  }
  bool shift_released_before_pause() {
    const auto log = plat::desktop::input_log(editor);
    return !log.empty() && log.back().message == WM_KEYUP && log.back().wParam == VK_SHIFT;
  }
};

}  // namespace

TEST_F(Escape, InterruptsReleasesAndIsSwallowedUntilReleased) {
  ASSERT_EQ(WPL_START(1, 50, 1, 0), 1);
  for (int i = 0; i < 4; ++i) plat::desktop::step();  // Shift, then A goes down and up
  EXPECT_EQ(plat::desktop::text(editor), "A");
  plat::headless::key_down(VK_ESCAPE);
  plat::headless::key_down(VK_ESCAPE);  // auto-repeat
  plat::desktop::pump();
  EXPECT_FALSE(plat::input::hook_installed(WH_JOURNALPLAYBACK));
  EXPECT_EQ(drain(), (Requests{{6, 0}}));
  EXPECT_TRUE(shift_released_before_pause());
  EXPECT_TRUE(wh::state().swallow_escape);
  plat::headless::key_up(VK_ESCAPE);
  plat::desktop::pump();
  EXPECT_FALSE(wh::state().swallow_escape);
  EXPECT_FALSE(escape_seen());
  EXPECT_EQ(GetKeyState(VK_ESCAPE) & 0x8000, 0);

  // Resuming presses Shift again and plays on to the end, without a second interruption.
  ASSERT_EQ(WPL_RESUME(1), 1);
  plat::desktop::pump();
  EXPECT_EQ(plat::desktop::text(editor), "AB");
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
  EXPECT_EQ(WPL_STOP(), 1);
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(Escape, ResumeZeroReleasesEverythingAndEnds) {
  ASSERT_EQ(WPL_START(1, 50, 1, 0), 1);
  for (int i = 0; i < 2; ++i) plat::desktop::step();
  plat::headless::key(VK_ESCAPE);
  plat::desktop::pump();
  EXPECT_EQ(drain(), (Requests{{6, 0}}));
  ASSERT_EQ(WPL_RESUME(0), 1);
  plat::desktop::pump();
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
  EXPECT_EQ(plat::desktop::text(editor), "A");  // B never played
  EXPECT_FALSE(escape_seen());
}

TEST_F(Escape, DeviceInputWaitsWhilePlaying) {
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  plat::headless::type("x");
  plat::desktop::pump();
  // The whole macro came first; the typed key followed once the playback was over.
  EXPECT_EQ(plat::desktop::text(editor), "ABx");
}

// Only the user's Escape interrupts: an Escape the macro itself types is played like any key.
TEST_F(Escape, AnEscapeInsideTheMacroDoesNotInterruptIt) {
  fake::add_macro(2, "", "WithEscape", true,
                  {fake::mouse_mode(true, false), fake::key_down('A', 0), fake::key_up('A', 10),
                   fake::key_down(VK_ESCAPE, 20), fake::key_up(VK_ESCAPE, 30),
                   fake::key_down('B', 40), fake::key_up('B', 50)});
  ASSERT_EQ(WPL_START(2, 50, 1, 0), 1);
  plat::desktop::pump();
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
  EXPECT_TRUE(escape_seen());
  EXPECT_EQ(plat::desktop::text(editor),
            "a\x1b"
            "b");
  EXPECT_FALSE(wh::state().swallow_escape);
  EXPECT_EQ(WPL_STOP(), 1);
}
