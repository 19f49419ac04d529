// A resident morix run and the other programs of its instance: keys that they bind, move or free
// in the macro file (morix set, import, rm) are grabbed or let go by the resident, which learns of
// it from the file itself, also when the change comes during a playback.
#include <fstream>

#include "tests/support/eventually.h"
#include "tests/x11/morix_fixture.h"

using namespace x11test;

namespace {

int g_grab_error = 0;

int note_grab_error(Display *, XErrorEvent *e) {
  g_grab_error = e->error_code;
  return 0;
}

}  // namespace

class ResidentAndOthers : public MorixOnX11 {
 protected:
  void TearDown() override {
    MorixOnX11::TearDown();
    setenv("MORIX_INSTANCE", "private", 1);
  }

  // Whether another client holds a grab of the key without modifiers: this one's is refused then.
  bool held_elsewhere(KeySym key) {
    const KeyCode code = XKeysymToKeycode(checker, key);
    XSync(checker, False);
    g_grab_error = 0;
    auto *before = XSetErrorHandler(note_grab_error);
    XGrabKey(checker, code, 0, DefaultRootWindow(checker), False, GrabModeAsync, GrabModeAsync);
    XSync(checker, False);
    const bool refused = g_grab_error == BadAccess;
    if (!refused) XUngrabKey(checker, code, 0, DefaultRootWindow(checker));
    XSync(checker, False);
    XSetErrorHandler(before);
    return refused;
  }

  // Another morix program of the instance, run to its end.
  int other(const std::vector<std::string> &args, const std::string &tag) {
    testsupport::Child p;
    if (!p.start(MORIX_PATH, args, folder.file(tag + ".out"), folder.file(tag + ".err"))) return -1;
    return p.wait();
  }
  std::string other_said(const std::string &tag) const {
    return read_text(folder.file(tag + ".err"));
  }
};

TEST_F(ResidentAndOthers, KeysThatOtherProgramsBindMoveOrFreeAreFollowed) {
  std::vector<mc::Event> greet{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(greet, 'O', 0x18, 0);
  tap(greet, 'K', 0x25, 20);
  std::vector<mc::Event> slow{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(slow, 'S', 0x1F, 0);
  tap(slow, 'S', 0x1F, 1500);
  define({{greet, VK_F8, "", "Greet"}, {slow, VK_F5, "", "Slow"}});
  // An instance the programs share (this test's own process keeps its private one).
  setenv("MORIX_INSTANCE", ("x11-others-" + std::to_string(getpid())).c_str(), 1);
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << said();
  ASSERT_TRUE(testsupport::eventually([&] { return held_elsewhere(XK_F8); })) << said();

  // morix set moves the key: the new one is grabbed, the old one is the applications' again.
  ASSERT_EQ(other({"set", file, "Greet", "--key", "F7"}, "set"), 0) << other_said("set");
  EXPECT_TRUE(testsupport::eventually([&] { return held_elsewhere(XK_F7); })) << said();
  EXPECT_TRUE(testsupport::eventually([&] { return !held_elsewhere(XK_F8); })) << said();
  hardware.tap(XK_F7);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "ok"; })) << said();
  ASSERT_TRUE(file_shows(err(), "played \"Greet\"")) << said();
  hardware.tap(XK_F8);
  EXPECT_TRUE(log.wait_for("key press F8")) << said();

  // A macro that morix import defines has its key grabbed.
  const std::string text = folder.file("hi.txt");
  std::ofstream(text) << "morix-macro 1\nname \"Hi\"\nkey F6\nuniversal yes\ntype \"hi\"\n{EM}\n";
  ASSERT_EQ(other({"import", file, text}, "import"), 0) << other_said("import");
  EXPECT_TRUE(testsupport::eventually([&] { return held_elsewhere(XK_F6); })) << said();
  log.forget();
  hardware.tap(XK_F6);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "hi"; })) << said();
  ASSERT_TRUE(file_shows(err(), "played \"Hi\"")) << said();

  // A change made while a macro plays is followed once the playback is over.
  log.forget();
  hardware.tap(XK_F5);
  ASSERT_TRUE(log.wait_for("key press s")) << said();
  ASSERT_EQ(other({"rm", file, "Greet"}, "rm"), 0) << other_said("rm");
  ASSERT_TRUE(file_shows(err(), "played \"Slow\"")) << said();
  EXPECT_TRUE(testsupport::eventually([&] { return !held_elsewhere(XK_F7); })) << said();
  log.forget();
  hardware.tap(XK_F7);
  EXPECT_TRUE(log.wait_for("key press F7")) << said();
  EXPECT_TRUE(held_elsewhere(XK_F6)) << said();

  morix.signal(SIGTERM);
  EXPECT_EQ(morix.wait(), 0) << said();
}
