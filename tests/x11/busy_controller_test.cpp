// The controller busy, stopped or asking a question: grabbed keys are still decided, or passed on
// at once, and a stopped program holds nothing of the desktop.
#include "tests/x11/morix_fixture.h"

using namespace x11test;
using testsupport::file_shows;
using testsupport::read_text;

namespace {

bool autorepeat_on(Display *display) {
  XkbDescPtr desc = XkbAllocKeyboard();
  desc->device_spec = XkbUseCoreKbd;
  bool on = XkbGetControls(display, XkbAllControlsMask, desc) == Success && desc->ctrls &&
            (desc->ctrls->enabled_ctrls & XkbRepeatKeysMask) != 0;
  XkbFreeKeyboard(desc, 0, True);
  return on;
}

}  // namespace

// Ctrl+Z in the middle of a playback: the playback ends first, with everything it held released,
// autorepeat on again and the person's devices free, and it says so.
TEST_F(MorixOnX11, StoppingMorixDuringAPlaybackEndsItAndFreesTheDesktop) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS),
                              mc::journal(WM_KEYDOWN, key_param(VK_SHIFT, 0x2A), 1, 0),
                              mc::journal(WM_KEYDOWN, key_param('A', 0x1E), 1, 10)};
  tap(body, 'B', 0x30, 8000);
  define({{body, 0, "", "Held"}});
  run({"play", file, "Held"});
  ASSERT_TRUE(log.wait_for("key press a")) << said();
  EXPECT_FALSE(autorepeat_on(checker));
  morix.signal(SIGTSTP);
  ASSERT_TRUE(file_shows(err(), "morix play: stopped, and the playback with it")) << said();
  EXPECT_TRUE(log.wait_until([&] { return keys_down().empty(); }, 2s))
      << keys_down().size() << " keys down";
  EXPECT_TRUE(autorepeat_on(checker));
  log.forget();
  hardware.tap(XK_z);  // the person's keyboard is theirs
  EXPECT_TRUE(log.wait_for("key press z", 2s)) << said();
  morix.signal(SIGCONT);
  EXPECT_EQ(morix.wait(), 1) << said();
  EXPECT_TRUE(file_shows(err(), "ended \"Held\": morix was stopped")) << said();
  EXPECT_FALSE(log.contains("key press b"));
}

// A controller that cannot run for a while (a loaded machine) still decides the hotkey pressed
// meanwhile: it is not handed to the application for being late.
TEST_F(MorixOnX11, AHotkeyPressedWhileTheControllerIsHeldUpIsStillAHotkey) {
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << said();
  morix.signal(SIGSTOP);
  hardware.chord({XK_Control_L, XK_Shift_L}, XK_r);
  hardware.sync();
  std::this_thread::sleep_for(1500ms);
  morix.signal(SIGCONT);
  EXPECT_TRUE(file_shows(err(), "recording started")) << said();
  EXPECT_FALSE(log.contains("key press r")) << said();
  EXPECT_EQ(read_text(err()).find("was not decided"), std::string::npos) << said();
}

// Num Lock moved to another modifier: the grabs made with the old one are let go, so that they
// neither hold the key for another program nor go on catching it.
TEST_F(MorixOnX11, NumLockMovedToAnotherModifierLeavesNoOldGrab) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(body, 'S', 0x1F, 0);
  define({{body, VK_F8, "", "Grabbed"}});
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << said();
  const KeyCode num_lock = XKeysymToKeycode(checker, XK_Num_Lock);
  XModifierKeymap *map = XGetModifierMapping(checker);
  map = XDeleteModifiermapEntry(map, num_lock, Mod2MapIndex);
  map = XInsertModifiermapEntry(map, num_lock, Mod3MapIndex);
  ASSERT_EQ(XSetModifierMapping(checker, map), MappingSuccess);
  XFreeModifiermap(map);
  XSync(checker, False);
  // Another program may now take F8 with Mod2, which is no longer Num Lock.
  const KeyCode f8 = XKeysymToKeycode(checker, XK_F8);
  auto can_grab = [&] {
    static int error;
    error = 0;
    auto *old = XSetErrorHandler([](Display *, XErrorEvent *e) {
      error = e->error_code;
      return 0;
    });
    XGrabKey(checker, f8, Mod2Mask, DefaultRootWindow(checker), False, GrabModeAsync,
             GrabModeAsync);
    XSync(checker, False);
    XSetErrorHandler(old);
    if (error == 0) XUngrabKey(checker, f8, Mod2Mask, DefaultRootWindow(checker));
    return error == 0;
  };
  EXPECT_TRUE(log.wait_until(can_grab, 5s)) << said();
  // And the key works with the new Num Lock modifier.
  hardware.tap(XK_F8);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "s"; })) << said();
}
