// The boxes the hotkeys open, on the headless desktop by their cells: the macro list plays into the
// editor that had the focus, the control box, the options boxes and the profile, the status
// letters, the Morix window, the questions, and the notice of a disabled engine.
#include <morix/morixwh.h>
#include <sys/stat.h>

#include "platform/profile.h"
#include "tests/controller/boxes_fixture.h"

namespace boxtest {
namespace {

std::string profile(const char *key) {
  char value[128] = "";
  GetProfileString("Morix", key, "(none)", value, sizeof value);
  return value;
}

// The status letters' three cells in the top right corner of the 120 by 40 screen.
std::string letters() {
  return hl::text_at(117, 0, 3);
}

}  // namespace

TEST_F(BoxesTest, TheMacroListPlaysTheChosenMacroIntoTheEditorThatHadTheFocus) {
  define({{"Greet", "NOTEPAD", "hi", 0x77 /* F8 */},
          {"Elsewhere", "CALC", "x", 0x76 /* F7 */},
          {"Everywhere", "", "ev", 0, true}});
  const int rc = run({
      {"", [&] { hl::mouse_move(40, 12); }},
      {"{Ctrl+Shift+M}",
       [&] {
         ASSERT_TRUE(shows("Macros for NOTEPAD")) << screen();
         EXPECT_TRUE(shows("Greet")) << screen();
         EXPECT_TRUE(shows("Everywhere (universal)")) << screen();
         EXPECT_FALSE(shows("Elsewhere")) << screen();
         // A popup near the pointer.
         RECT r;
         GetWindowRect(GetActiveWindow(), &r);
         EXPECT_EQ(r.left, 40);
         EXPECT_EQ(r.top, 12);
         EXPECT_NE(said().find("Macros:"), std::string::npos) << said();
       }},
      {"{Down}{Enter}",
       [&] {
         EXPECT_FALSE(shows("Macros for")) << screen();
         EXPECT_EQ(editor_text(), "ev");
       }},
      {"{Ctrl+Shift+M}", [&] { click_on("Greet"); }},
      {"",
       [&] {
         EXPECT_FALSE(shows("Macros for")) << screen();
         EXPECT_EQ(editor_text(), "evhi");
       }},
      // Escape closes it, and the typing goes to the editor again.
      {"{Ctrl+Shift+M}{Esc}!", nullptr},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_EQ(received, "evhi!");
  EXPECT_NE(said().find("played \"Everywhere\""), std::string::npos) << said();
  EXPECT_NE(said().find("played \"Greet\""), std::string::npos) << said();
}

// A macro the application it is played into cannot take is refused, said so, and never reported
// as played; the session goes on, and ends saying that something failed.
TEST_F(BoxesTest, AMacroRefusedAtItsStartIsNotReportedAsPlayed) {
  define({{"Elsewhere", "CALC", "x", 0x76}, {"Greet", "NOTEPAD", "hi", 0x77}});
  const int rc = run({
      {"{Ctrl+Shift+W}", [&] { ASSERT_TRUE(shows("Elsewhere")) << screen(); }},
      {"{Enter}", [&] { EXPECT_EQ(editor_text(), ""); }},
      {"{F8}", [&] { EXPECT_EQ(editor_text(), "hi"); }},
  });
  EXPECT_EQ(rc, 1) << said();
  EXPECT_NE(said().find("cannot play the macro"), std::string::npos) << said();
  EXPECT_EQ(said().find("played \"Elsewhere\""), std::string::npos) << said();
  EXPECT_NE(said().find("played \"Greet\""), std::string::npos) << said();
}

TEST_F(BoxesTest, TheMacroListSaysWhenNoMacroWorksInTheApplication) {
  define({{"Elsewhere", "CALC", "x", 0x76}});
  run({{"{Ctrl+Shift+M}", [&] { EXPECT_TRUE(shows("No macro works in NOTEPAD.")) << screen(); }},
       {"{Enter}ok", nullptr}});
  EXPECT_EQ(received, "ok");
}

TEST_F(BoxesTest, TheControlBoxSuspendsResumesAndStopsTheRecording) {
  const int rc = run({
      {"{Ctrl+Shift+R}ab{Ctrl+Shift+C}",
       [&] {
         ASSERT_TRUE(shows("Morix - Macro control")) << screen();
         EXPECT_TRUE(shows("is suspended: ")) << screen();
         EXPECT_TRUE(shows("Resume")) << screen();
         EXPECT_EQ(letters(), " S ");
         click_item(102);  // Resume
       }},
      {"cd",
       [&] {
         EXPECT_FALSE(shows("Morix - Macro control")) << screen();
         EXPECT_EQ(letters(), " R ");
       }},
      {"{Ctrl+Shift+C}", [&] { click_item(101); }},  // Stop
      {"",
       [&] {
         EXPECT_FALSE(shows("Morix - Macro control")) << screen();
         ASSERT_TRUE(shows("Morix - New macro")) << screen();
       }},
      {"{Enter}{F9}", nullptr},
      // A second recording thrown away from the box.
      {"{Ctrl+Shift+R}zz{Ctrl+Shift+C}", [&] { click_item(103); }},  // Discard
      {"", [&] { EXPECT_EQ(letters(), "   "); }},
  });
  EXPECT_EQ(rc, 0) << said();
  // What was typed while the box was open, and the hotkeys, are not in the macro.
  EXPECT_EQ(received, "abcdabcdzz");
  EXPECT_NE(said().find("recording discarded"), std::string::npos) << said();
  EXPECT_EQ(macros(), "Macro 1/NOTEPAD/{F9};");
}

TEST_F(BoxesTest, ThePlaybackOptionsApplyToTheNextPlaybackAndAreKept) {
  define({{"Greet", "NOTEPAD", "hi", 0x77}});
  const int rc = run({
      {"{Ctrl+Shift+B}",
       [&] {
         ASSERT_TRUE(shows("Morix - Playback options")) << screen();
         EXPECT_TRUE(shows("50 as recorded")) << screen();
       }},
      {"abc{Enter}",
       [&] {
         EXPECT_TRUE(shows("The speed is a number from 1 to 32767")) << screen();
         EXPECT_TRUE(shows("Morix - Playback options")) << screen();
       }},
      {"2x{Tab}3{Alt+F}{Enter}",
       [&] {
         EXPECT_FALSE(shows("Morix - Playback options")) << screen();
         EXPECT_EQ(profile("PlaySpeed"), "2x");
         EXPECT_EQ(profile("PlayRepeat"), "3");
         EXPECT_EQ(profile("PlayEscape"), "finish");
       }},
      {"{F8}", nullptr},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_EQ(received, "hihihi");
  EXPECT_NE(said().find("playback options: speed 2x, repeat 3, Escape finishes"), std::string::npos)
      << said();
  // The next session starts with them.
  received.clear();
  run({{"{Ctrl+Shift+B}",
        [&] {
          EXPECT_TRUE(shows("2x")) << screen();
          EXPECT_EQ(hl::text_at(hl::find("Repeat:").x + 12, hl::find("Repeat:").y, 1), "3")
              << screen();
        }},
       {"{Esc}{F8}", nullptr}});
  EXPECT_EQ(received, "hihihi");
}

TEST_F(BoxesTest, TheRecordingOptionsGiveTheNextRecordingItsKeyAndScope) {
  const int rc = run({
      {"{Ctrl+Shift+E}", [&] { ASSERT_TRUE(shows("Morix - Recording options")) << screen(); }},
      {"{Alt+U}{Alt+K}{F12}{Enter}",
       [&] {
         EXPECT_FALSE(shows("Morix - Recording options")) << screen();
         EXPECT_EQ(profile("RecordKey"), "{F12}");
         EXPECT_EQ(profile("RecordUniversal"), "1");
       }},
      {"{Ctrl+Shift+R}q{Ctrl+Shift+R}",
       [&] {
         EXPECT_TRUE(shows("{F12} is free")) << screen();
         EXPECT_TRUE(shows("[X] Universal")) << screen();
       }},
      {"{Enter}{F12}", nullptr},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_EQ(macros(), "Macro 1/*/{F12};");
  EXPECT_EQ(received, "qq");
}

TEST_F(BoxesTest, TheStatusLettersShowTheStateAndTakeNoFocusOrClick) {
  const int rc = run({
      {"", [&] { EXPECT_EQ(letters(), "   "); }},
      {"{Ctrl+Shift+R}a",
       [&] {
         EXPECT_EQ(letters(), " R ");
         // The editor keeps the focus, and a click on the letters reaches what lies below.
         EXPECT_EQ(editor_text(), "a");
         hl::click(118, 0);
       }},
      {"b{Ctrl+Shift+S}", [&] { EXPECT_EQ(letters(), " S "); }},
      {"{Ctrl+Shift+S}{Ctrl+Shift+L}", [&] { EXPECT_EQ(letters(), "   "); }},
      {"{Ctrl+Shift+L}", [&] { EXPECT_EQ(letters(), " R "); }},
      {"{Ctrl+Shift+D}", [&] { EXPECT_EQ(letters(), "   "); }},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_EQ(received, "ab");
  EXPECT_NE(said().find("status letters off"), std::string::npos) << said();
}

TEST_F(BoxesTest, InATerminalTheEndOfARecordingIsDefinedAsBeforeAndTheLettersAreOff) {
  const int rc =
      run({{"{Ctrl+Shift+R}a", [&] { EXPECT_EQ(letters(), "   "); }},
           {"{Ctrl+Shift+R}",
            [&] {
              EXPECT_FALSE(shows("Morix - New macro")) << screen();
              EXPECT_NE(said().find("defined \"Macro 1\""), std::string::npos) << said();
            }},
           // The hotkeys' boxes still open.
           {"{Ctrl+Shift+B}", [&] { EXPECT_TRUE(shows("Morix - Playback options")) << screen(); }},
           {"{Esc}", nullptr}},
          false, true);
  EXPECT_EQ(rc, 0) << said();
}

TEST_F(BoxesTest, TheMorixWindowListsTheMacrosAndItsMenuActs) {
  define({{"Greet", "NOTEPAD", "hi", 0x77}, {"Wide", "", "w", 0x76, true}});
  const int rc = run({
      {"{Ctrl+Shift+W}",
       [&] {
         ASSERT_TRUE(shows("Morix - ")) << screen();
         EXPECT_TRUE(shows("Key")) << screen();
         EXPECT_TRUE(shows("Application")) << screen();
         EXPECT_TRUE(shows("Length")) << screen();
         EXPECT_TRUE(shows("Greet")) << screen();
         EXPECT_TRUE(shows("Universal")) << screen();
         EXPECT_TRUE(shows("0.0 s")) << screen();  // 2 keys 10 ms apart, the last at 30 ms
         EXPECT_TRUE(shows(" Idle")) << screen();
         EXPECT_TRUE(shows("File")) << screen();
         EXPECT_TRUE(shows("Macro")) << screen();
         EXPECT_TRUE(shows("Options")) << screen();
         EXPECT_TRUE(shows("View")) << screen();
         EXPECT_TRUE(shows("Help")) << screen();
       }},
      // Macro > Rename on the first row.
      {"{Alt+M}n", [&] { ASSERT_TRUE(shows("Morix - Rename")) << screen(); }},
      {"Hello{Enter}",
       [&] {
         EXPECT_FALSE(shows("Morix - Rename")) << screen();
         EXPECT_TRUE(shows("Hello")) << screen();
       }},
      // Macro > Key: F5 pressed in its box.
      {"{Alt+M}k{F5}{Enter}", [&] { EXPECT_TRUE(shows("{F5}")) << screen(); }},
      // Enter plays the chosen macro into the editor, which had the focus before.
      {"{Enter}",
       [&] {
         EXPECT_EQ(editor_text(), "hi");
         EXPECT_FALSE(GetActiveWindow() == 0);
       }},
      // The window stays; Ctrl+Shift+W brings it to the front again; View > Status letters.
      {"{Ctrl+Shift+W}{Alt+V}s",
       [&] { EXPECT_NE(said().find("status letters off"), std::string::npos) << said(); }},
      // Macro > Delete asks first.
      {"{Down}{Alt+M}d", [&] { ASSERT_TRUE(shows("Delete the macro \"Wide\"?")) << screen(); }},
      {"{Alt+Y}", [&] { EXPECT_FALSE(shows("Wide")) << screen(); }},
      // Help, then File > Close.
      {"{Alt+H}", [&] { EXPECT_TRUE(shows("Morix - Help")) << screen(); }},
      {"{Enter}{Alt+F}c", [&] { EXPECT_FALSE(shows("Greet")) << screen(); }},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_EQ(macros(), "Hello/NOTEPAD/{F5};");
  EXPECT_NE(said().find("deleted \"Wide\""), std::string::npos) << said();
}

TEST_F(BoxesTest, TheMorixWindowShowsARecordingAsItGoes) {
  const int rc = run(
      {
          {"",
           [&] {
             // The window opens active, with the keys its own; the editor, moved out below it,
             // takes the focus by a click.
             ASSERT_TRUE(shows("Morix - ")) << screen();
             const HWND editor = WindowFromPoint(POINT{3, 3});
             MoveWindow(editor, 0, 31, 40, 8, TRUE);
             hl::click(5, 33);
           }},
          {"{Ctrl+Shift+R}abc",
           [&] { EXPECT_TRUE(shows("Recording \"Macro 1\": 6 events")) << screen(); }},
          {"{Ctrl+Shift+S}",
           [&] { EXPECT_TRUE(shows("Recording \"Macro 1\" is suspended")) << screen(); }},
          {"{Ctrl+Shift+S}{Ctrl+Shift+R}",
           [&] { EXPECT_TRUE(shows("Recording ended: name it")) << screen(); }},
          {"{Enter}", [&] { EXPECT_TRUE(shows("Macro 1")) << screen(); }},
      },
      true);
  EXPECT_EQ(rc, 0) << said();
}

TEST_F(BoxesTest, ADisabledEngineSaysSoInABox) {
  const int rc = run({
      {"",
       [&] {
         // What the keyboard hook does when it cannot search its key table.
         MERROR(7067);
         CN_REQ_ACTION(ACT_OPEN, OPEN_DISABLED_NOTICE);
         CN_REQ_ACTION(ACT_DISABLED, 0);
       }},
      {"{Wait 1}",
       [&] {
         EXPECT_TRUE(shows("Morix - Hotkeys off")) << screen();
         EXPECT_TRUE(shows("start it again")) << screen();
         EXPECT_TRUE(shows("7067")) << screen();
       }},
      {"{Enter}", [&] { EXPECT_FALSE(shows("Morix - Hotkeys off")) << screen(); }},
  });
  EXPECT_EQ(rc, 1);
  EXPECT_NE(said().find("hotkeys are disabled"), std::string::npos) << said();
}

TEST_F(BoxesTest, ALaunchIsAskedInABoxAndThePlaybackWaitsForTheAnswer) {
  const std::string made = folder.file("made");
  ASSERT_TRUE(mc::begin_file(file, mc::Open::CreateIfMissing));
  ASSERT_NE(mc::define_macro({mc::launch(0, "touch " + made), mc::journal(WM_KEYDOWN, 'A', 1, 0),
                              mc::journal(WM_KEYUP, 'A', 1, 10)},
                             mc::key_of(0x77, 0), "NOTEPAD", "Start", false),
            MDEX_NONE);
  mc::end_file();
  const int rc = run({
      {"{F8}",
       [&] {
         ASSERT_TRUE(shows("Launch \"touch " + made + "\"?")) << screen();
         EXPECT_EQ(editor_text(), "");  // it waits
       }},
      // No (as Alt+N, with Alt held: what plays on waits until the person lets go of it).
      {"{Alt+N}", [&] { EXPECT_EQ(editor_text(), "a"); }},  // skipped, and it plays on
      {"{F8}", [&] { click_item(IDYES); }},
      {"", nullptr},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_NE(said().find("skipped the launch"), std::string::npos) << said();
  EXPECT_NE(said().find("launched \"touch " + made + "\""), std::string::npos) << said();
  EXPECT_EQ(received, "aa");
}

TEST_F(BoxesTest, AnInterruptedPlaybackAsksInABoxWhetherToResume) {
  define({{"Slow", "NOTEPAD", "abcd", 0x77}});
  const int rc = run({
      {"",
       [&] {
         // Escape held down as the macro starts.
         hl::key(VK_F8);
         hl::key_down(VK_ESCAPE);
       }},
      {"",
       [&] {
         ASSERT_TRUE(shows("Playback interrupted. Resume it?")) << screen();
         EXPECT_EQ(letters(), " P ");
         hl::key_up(VK_ESCAPE);
       }},
      {"{Alt+Y}", nullptr},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_NE(said().find("interrupted"), std::string::npos) << said();
  EXPECT_NE(said().find("played \"Slow\""), std::string::npos) << said();
  EXPECT_EQ(received, "abcd");
}

}  // namespace boxtest

namespace boxtest {

TEST_F(BoxesTest, TheMorixWindowExportsImportsAndChangesTheFile) {
  define({{"Greet", "NOTEPAD", "hi", 0x77}});
  const std::string text = folder.file("greet.txt"), other = folder.file("other.mxm");
  const int rc = run({
      {"{Ctrl+Shift+W}{Alt+M}e",
       [&] {
         ASSERT_TRUE(shows("Morix - Export \"Greet\"")) << screen();
         EXPECT_TRUE(shows("Greet.txt")) << screen();
       }},
      {text + "{Enter}",
       [&] {
         EXPECT_NE(testsupport::read_text(text).find("morix-macro 1\nname \"Greet\""),
                   std::string::npos);
       }},
      // The same text again: its key and name are taken, and the person is asked.
      {"{Alt+M}i" + text + "{Enter}",
       [&] { ASSERT_TRUE(shows("Macro key already defined, replace?")) << screen(); }},
      {"{Alt+Y}",
       [&] { EXPECT_NE(said().find("imported \"Greet\" (entry "), std::string::npos) << said(); }},
      // Application: universal.
      {"{Alt+M}a{Alt+U}{Enter}", [&] { EXPECT_TRUE(shows("Universal")) << screen(); }},
      // File > New: another file, empty; File > Open: back to the first.
      {"{Alt+F}n" + other + "{Enter}",
       [&] {
         EXPECT_TRUE(shows("Morix - " + other)) << screen();
         EXPECT_TRUE(shows("No macros yet")) << screen();
       }},
      {"{Alt+F}o" + file + "{Enter}", [&] { EXPECT_TRUE(shows("Greet")) << screen(); }},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_EQ(macros(), "Greet/*/{F8};");
  struct stat st {};
  EXPECT_EQ(stat(other.c_str(), &st), 0);
}

}  // namespace boxtest
