// What the boxes decide, without a box: the free name and key of a new macro and who has one that
// is taken, the options kept in the profile, the recording's state and progress in a line, and
// where the recovery files go.
#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "controller/boxes/macro_naming.h"
#include "controller/boxes/recovery_file.h"
#include "controller/boxes/saved_options.h"
#include "controller/boxes/state_line.h"
#include "controller/key_names.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/fault.h"
#include "platform/vk.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace mc = morix::controller;

// Each test gets a macro file of its own, open from SetUp to TearDown. The naming functions take
// no file argument and look in the one that is open, so define() and the checks must run between
// the two.
class MacroNaming : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("MORIX_INSTANCE", "private", 1);
    ASSERT_TRUE(folder.made());
    ASSERT_TRUE(mc::begin_file(folder.file("n.mxm"), mc::Open::CreateIfMissing));
  }
  void TearDown() override { mc::end_file(); }
  // Adds a macro whose body is just a mouse mode event, since only its name, key and scope matter
  // here. With vk 0 it gets the empty key, and mods is then ignored.
  void define(const std::string &name, const std::string &appl, uint16_t vk, unsigned mods = 0,
              bool universal = false) {
    ASSERT_NE(mc::define_macro({mc::mouse_mode(1)}, vk ? mc::key_of(vk, mods) : KEY{}, appl, name,
                               universal),
              MDEX_NONE);
  }
  testsupport::TempFolder folder{"morix-naming"};
};

}  // namespace

// Names are counted over the whole file, whatever the scope, and gaps are filled first: with 1, 2
// and 4 in use the answer is 3, and once 3 is in use it is 5.
TEST_F(MacroNaming, TheFreeNameIsTheFirstMacroNNoMacroOfAnyApplicationHas) {
  EXPECT_EQ(mc::free_macro_name(), "Macro 1");
  define("Macro 1", "NOTEPAD", 0);
  define("Macro 2", "CALC", 0);  // another application's name counts too
  define("Macro 4", "", 0, 0, true);
  EXPECT_EQ(mc::free_macro_name(), "Macro 3");
  define("Macro 3", "NOTEPAD", 0);
  EXPECT_EQ(mc::free_macro_name(), "Macro 5");
}

// Keys, unlike free names, are judged within one scope. The search passes over the keys NOTEPAD
// has and wraps from F24 to F1, and the empty key is the answer when all 24 are in use.
TEST_F(MacroNaming, TheSuggestedKeyIsTheGivenOneElseTheNextFreeFunctionKeyFromF9) {
  const mc::MacroScope notepad{"NOTEPAD", false};
  const KEY f9 = mc::key_of(VK_F9, 0);
  EXPECT_EQ(mc::key_text(mc::free_key(f9, notepad)), "{F9}");
  define("A", "NOTEPAD", VK_F9);
  define("B", "NOTEPAD", VK_F10);
  define("C", "CALC", VK_F11);  // another application's: free here
  // F9 and F10 are NOTEPAD's, so the search stops at F11, which only CALC has.
  EXPECT_EQ(mc::key_text(mc::free_key(f9, notepad)), "{F11}");
  // A suggested key that is free comes back unchanged, even when it is no function key.
  EXPECT_EQ(mc::key_text(mc::free_key(mc::key_of('Q', mc::MOD_KEY_CTRL), notepad)), "{Ctrl-Q}");
  // VK_F1 + 23 is F24. With F9 and F10 from above, this fills F9 to F24 for NOTEPAD and leaves F1
  // to F8. The code in each name keeps the names distinct.
  for (uint16_t vk = VK_F11; vk <= VK_F1 + 23; ++vk)
    define("F" + std::to_string(vk), "NOTEPAD", vk);
  EXPECT_EQ(mc::key_text(mc::free_key(f9, notepad)), "{F1}");  // round to F1 after F24
  // Fills the last eight, F1 to F8, so that the search comes round without finding a free key.
  for (uint16_t vk = VK_F1; vk < VK_F9; ++vk) define("G" + std::to_string(vk), "NOTEPAD", vk);
  EXPECT_EQ(mc::free_key(f9, notepad).vk, 0);  // every function key is taken
}

// A macro blocks a key only in its own scope: a universal macro and one of NOTEPAD may share F10,
// as the application's scope and the universal one are checked apart. The program's own hotkeys
// block their keys in both kinds of scope.
TEST_F(MacroNaming, AKeyOrNameIsTakenWithinOneScopeAndByTheHotkeysEverywhere) {
  define("Old", "NOTEPAD", VK_F9);
  define("Wide", "", VK_F10, 0, true);
  const mc::MacroScope notepad{"NOTEPAD", false}, calc{"CALC", false}, universal{"", true};
  struct Case {
    KEY key;
    mc::MacroScope scope;
    const char *taken_by;  // nullptr: free
  };
  // The Shift+F9 row shows that the modifiers are part of the key: plain F9 is Old's, yet Shift+F9
  // is free in the same scope.
  const Case cases[] = {
      {mc::key_of(VK_F9, 0), notepad, "\"Old\" of NOTEPAD"},
      {mc::key_of(VK_F9, 0), calc, nullptr},
      {mc::key_of(VK_F9, 0), universal, nullptr},
      {mc::key_of(VK_F9, mc::MOD_KEY_SHIFT), notepad, nullptr},
      {mc::key_of(VK_F10, 0), notepad, nullptr},
      {mc::key_of(VK_F10, 0), universal, "\"Wide\" (universal)"},
      {mc::key_of('R', mc::MOD_KEY_CTRL | mc::MOD_KEY_SHIFT), notepad,
       "the hotkey \"Start/stop recording\""},
      {mc::key_of('M', mc::MOD_KEY_CTRL | mc::MOD_KEY_SHIFT), universal,
       "the hotkey \"Popup macro list\""},
  };
  for (const Case &c : cases) {
    const std::optional<std::string> who = mc::key_taken(c.key, c.scope);
    // Names the row in a failure message, with * for the universal scope, as the loop's checks
    // share the same lines.
    SCOPED_TRACE(mc::key_text(c.key) + " in " + (c.scope.universal ? "*" : c.scope.appl));
    if (c.taken_by)
      EXPECT_EQ(who.value_or("(free)"), c.taken_by);
    else
      EXPECT_FALSE(who) << *who;
  }
  EXPECT_EQ(mc::name_taken("Old", notepad).value_or(""), "\"Old\" of NOTEPAD");
  EXPECT_FALSE(mc::name_taken("Old", calc));
  EXPECT_FALSE(mc::name_taken("old", notepad));  // names are told apart by their case
  EXPECT_EQ(mc::name_taken("Wide", universal).value_or(""), "\"Wide\" (universal)");
  // The macro being changed does not stand in its own way.
  const int16_t old = mc::find_macro("Old");
  EXPECT_FALSE(mc::key_taken(mc::key_of(VK_F9, 0), notepad, old));
  EXPECT_FALSE(mc::name_taken("Old", notepad, old));
}

namespace {

// Points the profile at a file in a new temporary folder, so a test starts with no saved options
// and leaves the person's own profile alone.
class SavedOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.made());
    setenv("MORIX_PROFILE", folder.file("win.ini").c_str(), 1);
  }
  testsupport::TempFolder folder{"morix-options"};
};

}  // namespace

// The two save functions each keep their own half of the options, and one load reads both back.
// Every value set here is meant to differ from a fresh LiveOptions, so that a field that was not
// saved shows up.
TEST_F(SavedOptions, WhatTheBoxesKeepTheNextSessionStartsWith) {
  mc::LiveOptions kept;
  kept.pace = 2.0;
  kept.repeat = 3;
  kept.play_moves = true;
  kept.interrupt = mc::Interrupt::Resume;
  kept.record_moves = true;
  kept.client_coords = true;
  kept.appl = "CALC";
  kept.universal = true;
  kept.key = mc::key_of(VK_F12, mc::MOD_KEY_SHIFT);
  ASSERT_TRUE(mc::save_playback_options(kept));
  ASSERT_TRUE(mc::save_recording_options(kept));
  mc::LiveOptions read;
  mc::load_saved_options(&read);
  EXPECT_EQ(read.pace.value_or(0), 2.0);
  EXPECT_EQ(read.repeat, 3);
  EXPECT_TRUE(read.play_moves);
  EXPECT_EQ(read.interrupt, mc::Interrupt::Resume);
  EXPECT_TRUE(read.record_moves);
  EXPECT_TRUE(read.client_coords);
  EXPECT_EQ(read.appl, "CALC");
  EXPECT_TRUE(read.universal);
  EXPECT_EQ(mc::key_text(read.key), mc::key_text(kept.key));
  // A speed number takes the pace away again.
  kept.pace.reset();
  kept.speed = 25;
  ASSERT_TRUE(mc::save_playback_options(kept));
  mc::LiveOptions again;
  // Set before the load on purpose: the check below passes only if loading a plain speed clears a
  // pace that is already there, not merely leaves an empty one empty.
  again.pace = 5.0;
  mc::load_saved_options(&again);
  EXPECT_FALSE(again.pace);
  EXPECT_EQ(again.speed, 25);
}

// A value that cannot be read must leave the field as it was before the load. Speed and key
// therefore start at 40 and F9 and must keep these, while the other fields are compared with a
// fresh LiveOptions.
TEST_F(SavedOptions, ValuesThatDoNotReadAreLeftOutAndNothingIsInventedForMissingOnes) {
  std::ofstream(folder.file("win.ini"))
      << "[Morix]\nPlaySpeed=fast\nPlayRepeat=0\nPlayMoves=yes\nPlayEscape=later\n"
         "RecordPositions=window\nRecordKey=Hyper+Q\nRecordApplication=ABCDEFGHIJKLMNOPQRSTU\n";
  mc::LiveOptions o;
  o.speed = 40;
  o.key = mc::key_of(VK_F9, 0);
  mc::load_saved_options(&o);
  const mc::LiveOptions fresh;
  EXPECT_EQ(o.speed, 40);
  EXPECT_FALSE(o.pace);
  EXPECT_EQ(o.repeat, fresh.repeat);
  EXPECT_EQ(o.play_moves, fresh.play_moves);
  EXPECT_EQ(o.interrupt, fresh.interrupt);
  EXPECT_EQ(o.client_coords, fresh.client_coords);
  EXPECT_EQ(mc::key_text(o.key), "{F9}");
  EXPECT_EQ(o.appl, "");
}

// Every row plays a recording of 2.0 seconds. The pace divides that time and the repeat multiplies
// it: pace 0.5 with repeat 2 gives 2000 / 0.5 * 2 = 8000 ms. At speed 100 nothing is waited for,
// so the repeat of 3 still gives 0.
TEST(PlaybackProgress, TheExpectedLengthFollowsTheSpeedPaceAndRepeat) {
  struct Case {
    int16_t speed;
    std::optional<double> pace;
    int16_t repeat;
    uint32_t ms;
  };
  const Case cases[] = {
      {50, std::nullopt, 1, 2000},  // the recorded pace
      {25, std::nullopt, 1, 6000},  // a third of it
      {100, std::nullopt, 3, 0},    // no waiting
      {50, 2.0, 1, 1000},           // twice as fast
      {50, 0.5, 2, 8000},           // half as fast, twice
      {1, std::nullopt, 1, 40000},  // the slowest the player plays
  };
  for (const Case &c : cases) {
    mc::LiveOptions o;
    o.speed = c.speed;
    o.pace = c.pace;
    o.repeat = c.repeat;
    EXPECT_EQ(mc::expected_playing_ms(2.0, o), c.ms) << c.speed << " " << c.pace.value_or(0);
  }
}

// HOME is replaced for the whole process and put back at the end. The checks are EXPECT and not
// ASSERT, so a failing one does not return before that last step.
TEST(RecoveryFolder, ItIsUnderTheStateHomeWhenThatIsAbsoluteElseUnderHome) {
  const char *home = getenv("HOME");
  const std::string saved_home = home ? home : "";
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_STATE_HOME", "/tmp/state", 1);
  EXPECT_EQ(mc::recovery_folder(), "/tmp/state/morix");
  setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored, as the standard says
  EXPECT_EQ(mc::recovery_folder(), "/home/someone/.local/state/morix");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(mc::recovery_folder(), "/home/someone/.local/state/morix");
  setenv("HOME", saved_home.c_str(), 1);
}

TEST(RecoveryFile, AFileOfItsOwnEachTimeAndAFailedWriteLeavesNone) {
  testsupport::TempFolder folder{"morix-recovery"};
  ASSERT_TRUE(folder.made());
  // Neither deep nor state exists yet, so the first call has to make the whole chain of folders
  // before it can write.
  setenv("XDG_STATE_HOME", folder.file("deep/state").c_str(), 1);
  std::string error;
  const std::string first = mc::keep_in_recovery_file("one\n", &error);
  const std::string second = mc::keep_in_recovery_file("two\n", &error);
  ASSERT_FALSE(first.empty()) << error;
  ASSERT_FALSE(second.empty()) << error;
  EXPECT_NE(first, second);
  EXPECT_EQ(testsupport::read_text(first), "one\n");
  EXPECT_EQ(testsupport::read_text(second), "two\n");
  struct stat st {};
  ASSERT_EQ(stat(folder.file("deep").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // the folders made on the way are the user's alone too
  // Makes the next sync fail, when the text may already be written but is not yet known to be on
  // the disk. The call must then return an empty path and fill in error.
  plat::fault::arm(plat::fault::Op::Sync, 1, plat::fault::Mode::Fail, EIO);
  EXPECT_EQ(mc::keep_in_recovery_file("three\n", &error), "");
  plat::fault::reset();
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  // Counts what is left in the folder: the first two files and no remains of the third, whose sync
  // failed.
  int files = 0;
  for (const auto &e : std::filesystem::directory_iterator(folder.file("deep/state/morix"))) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2);
  // The environment outlives the test, and later ones in this process should not be sent to this
  // test's folder.
  unsetenv("XDG_STATE_HOME");
}
