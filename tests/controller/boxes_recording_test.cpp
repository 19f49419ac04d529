// The end of a recording in its box, on the headless desktop: the key pressed in it, a key or name
// that is taken, discarding, and the recovery file when a definition fails or the session ends
// first.
#include <sys/stat.h>

#include <filesystem>

#include "controller/macro_text.h"
#include "tests/controller/boxes_fixture.h"

namespace boxtest {
namespace {

using namespace std::string_literals;

std::vector<std::string> recovery_files(const std::string &state) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto &e : std::filesystem::directory_iterator(state + "/morix", error))
    files.push_back(e.path().string());
  return files;
}

}  // namespace

TEST_F(BoxesTest, TheEndOfARecordingDefinesUnderTheKeyPressedInItsBox) {
  const int rc = run({
      {"{Ctrl+Shift+R}abc{Ctrl+Shift+R}",
       [&] {
         ASSERT_TRUE(shows("Morix - New macro")) << screen();
         EXPECT_TRUE(shows("Macro 1")) << screen();
         EXPECT_TRUE(shows("{F9}")) << screen();
         EXPECT_TRUE(shows("{F9} is free")) << screen();
         EXPECT_TRUE(shows("The recording has ")) << screen();
         // The popup marker keeps the hotkeys out while the box is open.
         EXPECT_EQ(said().find("defined"), std::string::npos) << said();
       }},
      {"{Enter}", nullptr},  // no key pressed: the one suggested
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_NE(said().find("defined \"Macro 1\" (entry 10) under {F9}"), std::string::npos) << said();

  // The next one: a key pressed in the box (Shift and Ctrl with it), and a name typed.
  const int again = run({
      {"{Ctrl+Shift+R}xy{Ctrl+Shift+R}{Ctrl+F8}",
       [&] {
         EXPECT_TRUE(shows("Macro 2")) << screen();  // "Macro 1" is taken
         EXPECT_TRUE(shows("{Ctrl-F8} is free")) << screen();
       }},
      {"{Shift+Tab}Typed", [&] { EXPECT_TRUE(shows("Typed")) << screen(); }},
      {"{Enter}",
       [&] {
         EXPECT_FALSE(shows("Morix - New macro")) << screen();
         EXPECT_NE(said().find("defined \"Typed\" (entry 11) under {Ctrl-F8}"), std::string::npos)
             << said();
       }},
      {"{Ctrl+F8}-{F9}", nullptr},
  });
  EXPECT_EQ(again, 0) << said();
  // The focus went back to the editor, which got the keys and the macros' typing.
  EXPECT_EQ(received, "xyxy-abc") << received;
  EXPECT_EQ(macros(), "Macro 1/NOTEPAD/{F9};Typed/NOTEPAD/{Ctrl-F8};");
}

TEST_F(BoxesTest, ATakenKeyOrNameIsSaidInTheBoxAndAnotherIsAskedFor) {
  define({{"Old", "NOTEPAD", "o", 0x78 /* F9 */}, {"Wide", "", "w", 0x79 /* F10 */, true}});
  const int rc = run({
      {"{Ctrl+Shift+R}new{Ctrl+Shift+R}",
       [&] {
         // F9 is NOTEPAD's and F10 a universal macro's: F10 still works here, F9 does not.
         EXPECT_TRUE(shows("{F10} is free")) << screen();
       }},
      {"{Ctrl+Shift+R}",  // a hotkey's key, pressed in the box
       [&] { EXPECT_TRUE(shows("taken by the hotkey")) << screen(); }},
      {"{Enter}{F9}",  // refused; then F9 in the key field
       [&] {
         EXPECT_TRUE(shows("Morix - New macro")) << screen();
         EXPECT_TRUE(shows("{F9} is taken by \"Old\" of NOTEPAD")) << screen();
       }},
      {"{F11}{Shift+Tab}Old", [&] { EXPECT_TRUE(shows("{F11} is free")) << screen(); }},
      {"{Enter}",  // the name is taken
       [&] {
         EXPECT_TRUE(shows("\"Old\" is taken by \"Old\" of NOTEPAD")) << screen();
         EXPECT_EQ(GetFocus(), GetDlgItem(GetActiveWindow(), 101));
       }},
      {"{Home}N", [&] { EXPECT_TRUE(shows("NOld")) << screen(); }},
      {"{Enter}", [&] { EXPECT_FALSE(shows("Morix - New macro")) << screen(); }},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_EQ(macros(), "Old/NOTEPAD/{F9};Wide/*/{F10};NOld/NOTEPAD/{F11};");
}

TEST_F(BoxesTest, OnlyDiscardThrowsTheRecordingAway) {
  const int rc = run({
      {"{Ctrl+Shift+R}abc{Ctrl+Shift+R}{Esc}",
       [&] {
         ASSERT_TRUE(shows("Morix - New macro")) << screen();
         EXPECT_TRUE(shows("Nothing is")) << screen();
         click_item(106);  // Discard
       }},
      {"x", [&] { EXPECT_FALSE(shows("Morix - New macro")) << screen(); }},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_NE(said().find("recording discarded"), std::string::npos) << said();
  EXPECT_EQ(macros(), "");
  EXPECT_TRUE(recovery_files(folder.file("state")).empty());
  // The "x" went to the editor, the focus given back.
  EXPECT_EQ(received, "abcx") << received;
}

TEST_F(BoxesTest, ARecordingThatCannotBeDefinedIsKeptInARecoveryFile) {
  std::string kept;
  const int rc = run({
      {"{Ctrl+Shift+R}abc{Ctrl+Shift+R}",
       [&] {
         ASSERT_TRUE(shows("Morix - New macro")) << screen();
         // The definition's first write fails.
         plat::fault::arm(plat::fault::Op::Write, 1, plat::fault::Mode::Fail, ENOSPC);
       }},
      {"{Enter}",
       [&] {
         EXPECT_EQ(plat::fault::fired(plat::fault::Op::Write), 1u);
         plat::fault::reset();
         EXPECT_TRUE(shows("Morix - New macro")) << screen();
         EXPECT_TRUE(shows("Cannot define it:")) << screen();
         EXPECT_TRUE(shows("The recording is kept in")) << screen();
         const std::vector<std::string> files = recovery_files(folder.file("state"));
         ASSERT_EQ(files.size(), 1u);
         kept = files[0];
       }},
      {"{Enter}",  // Define tries again
       [&] { EXPECT_FALSE(shows("Morix - New macro")) << screen(); }},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_NE(said().find("cannot define \"Macro 1\""), std::string::npos) << said();
  EXPECT_NE(said().find("the recording is kept in " + kept), std::string::npos) << said();
  EXPECT_NE(said().find("defined \"Macro 1\" (entry 10) under {F9}"), std::string::npos) << said();
  // The file and its folder are the user's alone, and the text is the macro's.
  struct stat st {};
  ASSERT_EQ(stat(kept.c_str(), &st), 0) << kept;
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(folder.file("state/morix").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  mc::Macro m;
  mc::TextError e;
  ASSERT_TRUE(mc::macro_from_text(testsupport::read_text(kept), &m, &e)) << e.message;
  EXPECT_EQ(m.name, "Macro 1");
  EXPECT_EQ(m.appl, "NOTEPAD");
  EXPECT_EQ(m.events.size(), 7u);  // the mouse mode and three keys down and up
}

// A full disk takes the recovery file too: the box says so, and the recording still waits in it.
TEST_F(BoxesTest, WhenNothingCanBeWrittenTheRecordingWaitsInItsBox) {
  const int rc = run({
      {"{Ctrl+Shift+R}abc{Ctrl+Shift+R}",
       [&] { plat::fault::arm(plat::fault::Op::Write, 1, plat::fault::Mode::Fail, ENOSPC, true); }},
      {"{Enter}",
       [&] {
         plat::fault::reset();
         EXPECT_TRUE(shows("Morix - New macro")) << screen();
         EXPECT_TRUE(shows("It could not be kept")) << screen();
         EXPECT_TRUE(recovery_files(folder.file("state")).empty());
       }},
      {"{Enter}", nullptr},
  });
  EXPECT_EQ(rc, 0) << said();
  EXPECT_NE(said().find("the recording could not be kept in a recovery file"), std::string::npos)
      << said();
  EXPECT_EQ(macros(), "Macro 1/NOTEPAD/{F9};");
}

TEST_F(BoxesTest, ARecordingTheSessionEndsOnIsKeptAndTheRunFails) {
  const int rc = run({{"{Ctrl+Shift+R}abc{Ctrl+Shift+R}{F7}{Shift+Tab}Named", nullptr}});
  EXPECT_EQ(rc, 1);
  const std::vector<std::string> files = recovery_files(folder.file("state"));
  ASSERT_EQ(files.size(), 1u) << said();
  EXPECT_NE(said().find("the session ends before the recording was defined"), std::string::npos)
      << said();
  // What the box held when the session ended: the name typed over the one it suggested.
  mc::Macro m;
  mc::TextError e;
  ASSERT_TRUE(mc::macro_from_text(testsupport::read_text(files[0]), &m, &e)) << e.message;
  EXPECT_EQ(m.name, "Named");
  EXPECT_EQ(m.key.vk, 0x76);
  EXPECT_EQ(macros(), "");
}

// A folder someone else could write in, or a link put where the file goes, is not used.
TEST_F(BoxesTest, TheRecoveryFileIsNeverWrittenThroughAnotherUsersFolder) {
  ASSERT_EQ(mkdir(folder.file("state").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(folder.file("state/morix").c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.file("state/morix").c_str(), 0777), 0);
  const int rc = run({{"{Ctrl+Shift+R}abc{Ctrl+Shift+R}", nullptr}});
  EXPECT_EQ(rc, 1);
  EXPECT_NE(said().find("could not be kept in a recovery file: the folder"), std::string::npos)
      << said();
  EXPECT_TRUE(recovery_files(folder.file("state")).empty());
}

}  // namespace boxtest
