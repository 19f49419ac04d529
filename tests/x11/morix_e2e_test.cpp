// morix record, play and run on a real X server: a private Xvfb without a window manager, a test
// application that logs every key and button it receives, and the person's input injected as the
// server's own keyboard and mouse.
#include <fstream>
#include <iterator>

#include "tests/support/tmux.h"
#include "tests/x11/morix_fixture.h"

using namespace x11test;

TEST_F(MorixOnX11, RecordsTypingAndClicksAndPlaysThemBack) {
  run({"record", file, "Typed", "--key", "F9"});
  ASSERT_TRUE(file_shows(err(), "recording into")) << read_text(err());
  hardware.type("Hi, you");
  hardware.move(150, 160);
  hardware.click(1);
  hardware.click(4);  // a wheel turn, which the recorder cannot take
  hardware.sync();
  std::this_thread::sleep_for(100ms);
  hardware.chord({XK_Control_L, XK_Shift_L}, XK_r);
  ASSERT_EQ(morix.wait(), 0) << read_text(err());
  EXPECT_NE(read_text(err()).find("left out of the recording: 1 wheel turns"), std::string::npos)
      << said();
  EXPECT_NE(read_text(out()).find(std::string("recorded \"Typed\"")), std::string::npos)
      << read_text(out());
  EXPECT_NE(read_text(out()).find(kAppName), std::string::npos) << read_text(out());
  const std::string body = show("Typed");
  EXPECT_NE(body.find("{LD:150,160}"), std::string::npos) << body;
  EXPECT_EQ(body.find("{KD:R}"), std::string::npos) << "the hotkey's own keys are cut:\n"
                                                    << body << said();

  log.forget();
  run({"play", file, "Typed"});
  ASSERT_EQ(morix.wait(), 0) << read_text(err());
  ASSERT_TRUE(log.wait_for("button release 1"));
  EXPECT_EQ(log.typed_text(), "Hi, you");
  EXPECT_TRUE(log.contains("button press 1 x=50 y=60 root=150,160")) << log.find("button press");
  EXPECT_TRUE(keys_down().empty());
}

// A macro key pressed in the application plays its macro there, and the application never gets the
// key itself; Ctrl+Shift+R records, with its own keystrokes cut from the recording.
TEST_F(MorixOnX11, MacroKeyPlaysAndTheRecordHotkeyCutsItself) {
  std::vector<mc::Event> greet{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(greet, 'O', 0x18, 0);
  tap(greet, 'K', 0x25, 20);
  define({{greet, VK_F8, "", "Greet"}});
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << read_text(err());
  hardware.tap(XK_F8);
  ASSERT_TRUE(file_shows(err(), "played \"Greet\"")) << read_text(err());
  EXPECT_EQ(log.typed_text(), "ok");
  // The press is swallowed; its release reaches the application when the key is let go after the
  // decision (a person's tap always is), so only the press is checked.
  EXPECT_FALSE(log.contains("key press F8"));

  hardware.chord({XK_Control_L, XK_Shift_L}, XK_r);
  ASSERT_TRUE(file_shows(err(), "recording started")) << read_text(err());
  hardware.type("abc");
  hardware.chord({XK_Control_L, XK_Shift_L}, XK_r);
  // The end of the recording asks for its name and key in a box: "Macro 1" under F9 as it comes.
  ASSERT_NE(wait_for_focused_box("Morix - New macro"), None) << said();
  hardware.tap(XK_Return);
  ASSERT_TRUE(file_shows(err(), "defined \"Macro 1\"")) << read_text(err());
  log.forget();
  hardware.tap(XK_F9);  // the key of recorded macros
  ASSERT_TRUE(log.wait_until([&] { return log.typed_text() == "abc"; })) << log.typed_text();
  EXPECT_FALSE(log.contains("key press F9"));
  morix.signal(SIGTERM);
  EXPECT_EQ(morix.wait(), 0) << read_text(err());
  const std::string body = show("Macro 1");
  EXPECT_EQ(body.find("Ctrl"), std::string::npos) << body;
  EXPECT_EQ(body.find("Shift"), std::string::npos) << body;
  EXPECT_EQ(body.find("{KD:R}"), std::string::npos) << body;
  EXPECT_NE(body.find("{KU:C}"), std::string::npos) << body;
}

// Only the person's Escape interrupts: one the macro types is played like any key. After the
// interruption no key is left down, and what the person typed while it played reached no
// application.
TEST_F(MorixOnX11, ThePersonsEscapeInterruptsAndNothingIsLeftDown) {
  std::vector<mc::Event> with_escape{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(with_escape, 'A', 0x1E, 0);
  tap(with_escape, VK_ESCAPE, 0x01, 30);
  tap(with_escape, 'B', 0x30, 60);
  std::vector<mc::Event> slow{mc::mouse_mode(MS_SCREEN_COORDS),
                              mc::journal(WM_KEYDOWN, key_param(VK_SHIFT, 0x2A), 1, 0)};
  for (int i = 0; i < 8; ++i) tap(slow, static_cast<uint16_t>('C' + i), 0, 10 + i * 400);
  slow.push_back(mc::journal(WM_KEYUP, key_param(VK_SHIFT, 0x2A), 1, 3300));
  define({{with_escape, 0, "", "WithEscape"}, {slow, 0, "", "Slow"}});

  run({"play", file, "WithEscape", "--interrupt", "finish"});
  ASSERT_EQ(morix.wait(), 0) << read_text(err());
  EXPECT_EQ(read_text(err()).find("interrupted"), std::string::npos) << read_text(err());
  EXPECT_TRUE(log.contains("key press Escape"));
  EXPECT_TRUE(log.wait_until([&] { return log.contains("key release b"); }));

  log.forget();
  run({"play", file, "Slow", "--interrupt", "finish"});
  ASSERT_TRUE(log.wait_for("key press c"));
  hardware.type("zz");
  hardware.key(XK_Shift_L, true);  // held by the person while the macro holds it too
  hardware.tap(XK_Escape);
  ASSERT_EQ(morix.wait(), 0) << read_text(err());
  hardware.key(XK_Shift_L, false);
  hardware.sync();
  EXPECT_NE(read_text(err()).find("interrupted"), std::string::npos) << read_text(err());
  EXPECT_FALSE(log.contains("key press j")) << "the last key must not have played";
  EXPECT_FALSE(log.contains("key press z"));
  EXPECT_FALSE(log.contains("key press Escape"));
  EXPECT_TRUE(log.wait_until([&] { return keys_down().empty(); }, 2s))
      << keys_down().size() << " keys down";
}

// A macro tied to an application plays there only: elsewhere its key is the application's own.
TEST_F(MorixOnX11, AnApplicationsMacroKeyWorksOnlyInThatApplication) {
  std::vector<mc::Event> x{mc::mouse_mode(MS_SCREEN_COORDS)}, y{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(x, 'X', 0x2D, 0);
  tap(y, 'Y', 0x15, 0);
  define({{x, VK_F7, kAppName, "Here"}, {y, VK_F6, "OTHERAPP", "There"}});
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << read_text(err());
  hardware.tap(XK_F6);
  ASSERT_TRUE(log.wait_for("key release F6"));
  hardware.tap(XK_F7);
  ASSERT_TRUE(log.wait_until([&] { return log.typed_text() == "x"; })) << said();
  EXPECT_FALSE(log.contains("key press F7"));
  EXPECT_FALSE(log.contains("key press y"));
}

// Clipboard conditions read the display's CLIPBOARD, which another program owns.
TEST_F(MorixOnX11, ClipboardConditionsCompareWithTheClipboardOwnersText) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(body, 'A', 0x1E, 0);
  body.push_back(mc::flow(FLOW_CONTROL(COND_EQ, FLOW_END, OPND_LONG), 42));
  tap(body, 'B', 0x30, 20);
  define({{body, 0, "", "Cond"}});
  struct Case {
    const char *clipboard;  // nullptr: nobody owns it
    const char *typed;
  };
  for (const Case c :
       {Case{"42", "a"}, Case{"41", "ab"}, Case{"  42\n", "a"}, Case{nullptr, "ab"}}) {
    SCOPED_TRACE(c.clipboard ? c.clipboard : "no owner");
    testsupport::Child owner;
    testsupport::XLog owner_log(folder.file("owner.log"));
    unlink(owner_log.path().c_str());
    if (c.clipboard) {
      ASSERT_TRUE(owner.start(
          MORIX_XLOG_APP, {"--display", xvfb.display(), "--no-focus", "--geometry", "50x50+900+900",
                           "--log", owner_log.path(), "--clipboard", c.clipboard}));
      ASSERT_TRUE(owner_log.wait_for("clipboard owned"));
    }
    log.forget();
    run({"play", file, "Cond"});
    ASSERT_EQ(morix.wait(), 0) << read_text(err());
    EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == c.typed; }, 5s))
        << log.typed_text();
    owner.stop();
  }
}

// A large clipboard text arrives in pieces (INCR); the conditions see its beginning.
TEST_F(MorixOnX11, ALargeClipboardTextArrivesInPieces) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(body, 'A', 0x1E, 0);
  mc::Event cond = mc::flow(FLOW_CONTROL(COND_GT, FLOW_END, OPND_TEXT4), 0);
  cond.data[4] = 'y';  // the clipboard's text ends the macro when it sorts after "y"
  body.push_back(cond);
  tap(body, 'B', 0x30, 20);
  define({{body, 0, "", "Big"}});
  const std::string big = folder.file("big.txt");
  {
    std::ofstream f(big);
    f << std::string(3 << 20, 'z');
  }
  testsupport::Child owner;
  testsupport::XLog owner_log(folder.file("owner.log"));
  ASSERT_TRUE(owner.start(MORIX_XLOG_APP,
                          {"--display", xvfb.display(), "--no-focus", "--geometry", "50x50+900+900",
                           "--log", owner_log.path(), "--clipboard-file", big}));
  ASSERT_TRUE(owner_log.wait_for("clipboard owned"));
  run({"play", file, "Big"});
  ASSERT_EQ(morix.wait(), 0) << said();
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "a"; }, 5s)) << said();
  EXPECT_TRUE(owner_log.contains("clipboard request UTF8_STRING")) << read_text(owner_log.path());
}

// A combination another program holds is named; the rest still work.
TEST_F(MorixOnX11, AKeyAnotherProgramHoldsIsReportedAndTheOthersWork) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(body, 'Q', 0x10, 0);
  define({{body, VK_F5, "", "Free"}, {body, VK_F4, "", "Taken"}});
  testsupport::Child holder;
  testsupport::XLog holder_log(folder.file("holder.log"));
  ASSERT_TRUE(
      holder.start(MORIX_XLOG_APP, {"--display", xvfb.display(), "--no-focus", "--geometry",
                                    "50x50+900+900", "--log", holder_log.path(), "--grab", "F4"}));
  ASSERT_TRUE(holder_log.wait_for("grabbed F4"));
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << read_text(err());
  EXPECT_NE(read_text(err()).find("{F4} is held by another program"), std::string::npos)
      << read_text(err());
  hardware.tap(XK_F5);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "q"; })) << log.typed_text();
}

// Whatever ends the controller, the keys its playback held are let go.
TEST_F(MorixOnX11, AKilledControllerLeavesNoKeyDown) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS),
                              mc::journal(WM_KEYDOWN, key_param(VK_SHIFT, 0x2A), 1, 0),
                              mc::journal(WM_KEYDOWN, key_param('A', 0x1E), 1, 10)};
  tap(body, 'B', 0x30, 5000);
  define({{body, 0, "", "Held"}});
  run({"play", file, "Held"});
  ASSERT_TRUE(log.wait_for("key press a"));
  EXPECT_FALSE(keys_down().empty());
  morix.signal(SIGKILL);
  morix.wait();
  EXPECT_TRUE(log.wait_until([&] { return keys_down().empty(); }, 5s))
      << keys_down().size() << " keys down";
  EXPECT_TRUE(log.wait_for("key release Shift_L", 5s));
}

TEST_F(MorixOnX11, ADisplayThatLacksAnExtensionIsNamed) {
  testsupport::Xvfb without_xtest;
  ASSERT_TRUE(without_xtest.start({"-extension", "XTEST"}));
  run({"run", file, "--display", without_xtest.display()});
  EXPECT_EQ(morix.wait(), 1);
  EXPECT_NE(read_text(err()).find("\" lacks the XTEST extension"), std::string::npos)
      << read_text(err());
}

TEST_F(MorixOnX11, ADisplayThatCannotBeOpenedIsNamed) {
  run({"run", file, "--desktop", "x11", "--display", ":9999"});
  EXPECT_EQ(morix.wait(), 1);
  EXPECT_NE(read_text(err()).find("cannot open X display \":9999\""), std::string::npos)
      << read_text(err());
}

// A key the macro holds gives what the recording had: the server does not repeat it meanwhile.
TEST_F(MorixOnX11, AKeyHeldByTheMacroIsNotRepeatedByTheServer) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS),
                              mc::journal(WM_KEYDOWN, key_param('A', 0x1E), 1, 0),
                              mc::journal(WM_KEYUP, key_param('A', 0x1E), 1, 900)};
  tap(body, 'B', 0x30, 950);
  define({{body, 0, "", "Hold"}});
  run({"play", file, "Hold"});
  ASSERT_EQ(morix.wait(), 0) << said();
  ASSERT_TRUE(log.wait_for("key release b")) << said();
  EXPECT_EQ(log.count("key press a"), 1u) << said();
  // The person's own keyboard repeats again afterwards.
  hardware.key(XK_c, true);
  std::this_thread::sleep_for(900ms);
  hardware.key(XK_c, false);
  hardware.sync();
  EXPECT_TRUE(log.wait_for("key release c"));
  EXPECT_GT(log.count("key press c"), 1u) << said();
}

// The options of record: the stop key is cut like the hotkey, clicks are stored relative to the
// active window's client area, and the macro is for the given application.
TEST_F(MorixOnX11, RecordOptionsStopKeyClientCoordinatesAndApplication) {
  run({"record", file, "Options", "--stop-key", "F12", "--client", "--appl", "editor", "--key",
       "Ctrl+F5"});
  ASSERT_TRUE(file_shows(err(), "recording into")) << said();
  hardware.move(130, 120);
  hardware.click(1);
  hardware.type("q");
  hardware.sync();
  std::this_thread::sleep_for(50ms);
  hardware.tap(XK_F12);
  ASSERT_EQ(morix.wait(), 0) << said();
  EXPECT_NE(read_text(out()).find("EDITOR, key {Ctrl-F5}"), std::string::npos) << read_text(out());
  const std::string body = show("Options");
  EXPECT_NE(body.find("{MS: 0 0}"), std::string::npos) << body;  // client coordinates, no moves
  EXPECT_NE(body.find("{LD:30,20}"), std::string::npos) << body;
  EXPECT_NE(body.find("{KU:Q}"), std::string::npos) << body;
  EXPECT_EQ(body.find("F12"), std::string::npos) << body << said();
  EXPECT_FALSE(log.contains("key press F12"))
      << "the stop key is the recorder's, not the application's";
}

// Ctrl+C (SIGINT) ends a recording too, and what was typed up to it is kept.
TEST_F(MorixOnX11, ASignalEndsTheRecordingAndKeepsWhatWasTyped) {
  run({"record", file, "Signalled"});
  ASSERT_TRUE(file_shows(err(), "recording into")) << said();
  hardware.type("ok");
  hardware.sync();
  std::this_thread::sleep_for(100ms);
  morix.signal(SIGINT);
  ASSERT_EQ(morix.wait(), 0) << said();
  const std::string body = show("Signalled");
  EXPECT_NE(body.find("{KU:K}"), std::string::npos) << body;
}

// --delay counts down on standard error before the macro plays.
TEST_F(MorixOnX11, PlayCountsDownItsDelay) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(body, 'D', 0x20, 0);
  define({{body, 0, "", "Later"}});
  const auto before = std::chrono::steady_clock::now();
  run({"play", file, "Later", "--delay", "1.5"});
  ASSERT_EQ(morix.wait(), 0) << said();
  EXPECT_GE(std::chrono::steady_clock::now() - before, 1400ms);
  const std::string said_text = read_text(err());
  EXPECT_NE(said_text.find("in 2..."), std::string::npos) << said_text;
  EXPECT_NE(said_text.find("in 1..."), std::string::npos) << said_text;
  EXPECT_TRUE(log.contains("key press d")) << said();
}

// A question on the terminal holds the controller, not the keyboard: a grabbed key pressed
// meanwhile reaches the application once its decision is overdue, and the session goes on after the
// answer.
TEST_F(MorixOnX11, AQuestionOnTheTerminalNeverFreezesTheKeyboard) {
  if (!testsupport::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  std::vector<mc::Event> old{mc::mouse_mode(MS_SCREEN_COORDS)},
      other{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(old, 'O', 0x18, 0);
  tap(other, 'Q', 0x10, 0);
  define({{old, VK_F9, "", "Old"}, {other, VK_F8, "", "Other"}});
  testsupport::Tmux tmux("morix-x11", 100, 20);
  ASSERT_TRUE(tmux.start("env DISPLAY=" + xvfb.display() + " MORIX_INSTANCE=private " + MORIX_PATH +
                         " run " + file + " --universal 2>&1"));
  ASSERT_TRUE(tmux.wait_for("running on"));
  hardware.chord({XK_Control_L, XK_Shift_L}, XK_r);
  ASSERT_TRUE(tmux.wait_for("recording started"));
  hardware.type("x");
  hardware.chord({XK_Control_L, XK_Shift_L}, XK_r);
  std::string screen;
  ASSERT_TRUE(tmux.wait_for("Macro key already defined, replace? [y/N]", &screen)) << screen;
  hardware.tap(XK_F8);
  EXPECT_TRUE(log.wait_for("key press F8", 5s)) << said();
  // It passed on at once, not after a decision that never came.
  EXPECT_EQ(tmux.capture().find("was not decided"), std::string::npos) << tmux.capture();
  tmux.keys("n Enter");
  ASSERT_TRUE(tmux.wait_for("kept the existing macro", &screen)) << screen;
  log.forget();
  hardware.tap(XK_F8);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "q"; })) << said() << tmux.capture();
}

// A stopped controller (Ctrl+Z) holds no grab: the keys are the applications' until it goes on.
TEST_F(MorixOnX11, AStoppedControllerHoldsNoGrab) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(body, 'S', 0x1F, 0);
  define({{body, VK_F8, "", "Stop"}});
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << said();
  morix.signal(SIGTSTP);
  ASSERT_TRUE(file_shows(err(), "morix run: stopped")) << said();
  hardware.tap(XK_F8);
  EXPECT_TRUE(log.wait_for("key release F8", 5s)) << said();
  morix.signal(SIGCONT);
  log.forget();
  std::this_thread::sleep_for(200ms);
  hardware.tap(XK_F8);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "s"; })) << said();
}

// Keys typed just before Ctrl+C are all recorded: the recording's end waits until the server has
// handed over everything it recorded up to then.
TEST_F(MorixOnX11, KeysTypedJustBeforeTheSignalAreRecorded) {
  run({"record", file, "Quick"});
  ASSERT_TRUE(file_shows(err(), "recording into")) << said();
  hardware.type("abcdefghij");
  hardware.sync();
  morix.signal(SIGINT);
  ASSERT_EQ(morix.wait(), 0) << said();
  const std::string body = show("Quick");
  for (char c = 'A'; c <= 'J'; ++c)
    EXPECT_NE(body.find(std::string("{KU:") + c + "}"), std::string::npos) << c << "\n" << body;
}

// A key binding of the window manager runs morix play while morix run is resident: the resident
// plays the macro into the application that has the focus, and play reports its end.
TEST_F(MorixOnX11, PlayIsHandedToTheResidentRunAndPlaysIntoTheFocus) {
  std::vector<mc::Event> body{mc::mouse_mode(MS_SCREEN_COORDS)};
  tap(body, 'O', 0x18, 0);
  tap(body, 'K', 0x25, 20);
  define({{body, VK_F8, "", "Greet"}});
  // An instance the two programs share (this test's own process keeps its private one).
  setenv("MORIX_INSTANCE", ("x11-handed-" + std::to_string(getpid())).c_str(), 1);
  run({"run", file});
  ASSERT_TRUE(file_shows(err(), "running on")) << said();
  testsupport::Child play;
  ASSERT_TRUE(play.start(MORIX_PATH, {"play", file, "Greet", "--repeat", "2", "--speed", "100"},
                         folder.file("play.out"), folder.file("play.err")));
  const pid_t asker = play.pid();
  const int code = play.wait();
  const std::string play_said = read_text(folder.file("play.err"));
  setenv("MORIX_INSTANCE", "private", 1);
  EXPECT_EQ(code, 0) << play_said << said();
  EXPECT_NE(play_said.find("morix play: morix run (pid " + std::to_string(morix.pid()) +
                           ") played \"Greet\""),
            std::string::npos)
      << play_said;
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "okok"; })) << said();
  EXPECT_NE(read_text(err()).find("morix run: morix play (pid " + std::to_string(asker)),
            std::string::npos)
      << said();
  // The macro key plays once again, with the resident's own options.
  log.forget();
  hardware.tap(XK_F8);
  EXPECT_TRUE(log.wait_until([&] { return log.typed_text() == "ok"; })) << said();
  morix.signal(SIGTERM);
  EXPECT_EQ(morix.wait(), 0) << said();
}
