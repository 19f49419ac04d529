// Keys as a person holds them, on a real X server: a tap of a macro key or a key held across the
// start of its playback, Shift or Ctrl kept down across a macro key, with the server's autorepeat
// on. What the application receives, and what the server says is down afterwards.
#include "tests/x11/morix_fixture.h"

using namespace x11test;

namespace {

// A macro long enough for the server to start repeating a key it still believes held (660 ms).
std::vector<mc::Event> slow_letters(int count, int spacing_ms) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  for (int i = 0; i < count; ++i)
    tap(body, static_cast<uint16_t>('A' + i), static_cast<uint8_t>(0), i * spacing_ms);
  return body;
}

}  // namespace

// However long the person holds the macro key, the application gets none of it and no repeat; the
// macro plays once; nothing is left down.
TEST_F(MorixOnX11, AMacroKeyTappedOrHeldNeitherRepeatsNorPlaysTwice) {
  define({{slow_letters(8, 150), VK_F9, "", "Long"}});
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << said();
  for (const int hold_ms : {15, 1200}) {
    SCOPED_TRACE("held " + std::to_string(hold_ms) + " ms");
    log.forget();
    const size_t played_before = testsupport::count_in_file(err(), "played \"Long\"");
    hardware.key(XK_F9, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    hardware.key(XK_F9, false);
    hardware.sync();
    ASSERT_TRUE(log.wait_until([&] {
      return testsupport::count_in_file(err(), "played \"Long\"") > played_before;
    })) << said();
    std::this_thread::sleep_for(300ms);  // a second playback would have begun by now
    EXPECT_EQ(log.typed_text(), "abcdefgh") << said();
    EXPECT_EQ(log.count("key press F9"), 0u) << said();
    EXPECT_EQ(testsupport::count_in_file(err(), "playing \"Long\""), played_before + 1) << said();
    EXPECT_TRUE(keys_down().empty()) << keys_down().size() << " keys down";
  }
}

// Shift or Ctrl held across a macro key bound with it: the macro plays without it (its recording
// had none), and the person's next key, typed with the modifier still held, has it again; once the
// person lets go, nothing is down.
TEST_F(MorixOnX11, AModifierHeldAcrossAMacroKeyIsHeldAgainAfterThePlayback) {
  std::vector<mc::Event> abc{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(abc, 'A', 0x1E, 0);
  tap(abc, 'B', 0x30, 20);
  tap(abc, 'C', 0x2E, 40);
  define({{abc, VK_F8, "", "Shifted", KEY_SHIFT}, {abc, VK_F8, "", "Controlled", KEY_CTRL}});
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << said();
  const struct {
    KeySym modifier;
    std::string typed;       // the macro's text, then the person's d
    std::string next_state;  // the state the application sees with the d
  } cases[] = {{XK_Shift_L, "abcD", "state=0x1 "},
               {XK_Shift_R, "abcD", "state=0x1 "},
               {XK_Control_L, "abc", "state=0x4 "}};
  for (const auto &c : cases) {
    SCOPED_TRACE(XKeysymToString(c.modifier));
    log.forget();
    const int modifier = XKeysymToKeycode(checker, c.modifier);
    auto modifier_down = [&] {
      const std::vector<int> down = keys_down();
      return std::find(down.begin(), down.end(), modifier) != down.end();
    };
    hardware.key(c.modifier, true);
    hardware.tap(XK_F8);
    hardware.sync();
    ASSERT_TRUE(log.wait_for("key release c")) << said();
    EXPECT_TRUE(log.wait_until(modifier_down, 2s))
        << "the server must hold the modifier again while the person does\n"
        << said();
    hardware.tap(XK_d);
    hardware.sync();
    ASSERT_TRUE(log.wait_for("key press d")) << said();
    EXPECT_NE(log.find("key press d").find(c.next_state), std::string::npos) << said();
    EXPECT_EQ(log.typed_text(), c.typed) << said();
    hardware.key(c.modifier, false);
    hardware.sync();
    EXPECT_TRUE(log.wait_until([&] { return keys_down().empty(); }, 2s))
        << keys_down().size() << " keys down";
  }
}

// Killed at the moment a release would have been sent, whichever one: the guardian releases what
// the player held, since it still counts the key as down until the release is on its way.
TEST_F(MorixOnX11, AKillJustBeforeAReleaseIsSentLeavesNoKeyDown) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS),
                              mc::journal(WM_KEYDOWN, key_param(VK_SHIFT, 0x2A), 1, 0),
                              mc::journal(WM_KEYDOWN, key_param('A', 0x1E), 1, 10),
                              mc::journal(WM_KEYDOWN, key_param('B', 0x30), 1, 20),
                              mc::journal(WM_KEYUP, key_param('A', 0x1E), 1, 30),
                              mc::journal(WM_KEYUP, key_param('B', 0x30), 1, 40),
                              mc::journal(WM_KEYUP, key_param(VK_SHIFT, 0x2A), 1, 50)};
  define({{body, 0, "", "Held"}});
  for (const char *at : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("killed at release ") + at);
    setenv("LD_PRELOAD", MORIX_KILL_SHIM, 1);
    setenv("MORIX_TEST_KILL_AT_RELEASE", at, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    run({"play", file, "Held"});
    unsetenv("LD_PRELOAD");
    unsetenv("MORIX_TEST_KILL_AT_RELEASE");
    unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(morix.wait(), 128 + SIGKILL) << said();
    EXPECT_TRUE(log.wait_until([&] { return keys_down().empty(); }, 5s))
        << keys_down().size() << " keys down\n"
        << said();
  }
}
