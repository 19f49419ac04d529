// Typing into the desktop's editor while recording, and playing the recording back into it, through
// the shared libraries as a controller program uses them.
#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <morix/morixwh.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages.h"
#include "platform/vk.h"
#include "platform/window/headless.h"
#include "platform/window/test_desktop.h"
#include "platform/window/window.h"
#include "tests/hooks/controller_desktop.h"
#include "tests/support/temp_folder.h"

namespace {

class RecordAndPlay : public ::testing::Test, public ControllerDesktop {
 protected:
  void SetUp() override {
    setenv("MORIX_INSTANCE", "private", 1);
    plat::desktop::reset();
    ASSERT_TRUE(folder.made());
    path = folder.file("desk.mxm");
    ASSERT_EQ(DB_SET_FNAME(path.c_str()), 1);
    ASSERT_EQ(DB_BEGIN(0, 0, 1024), 1);
    ASSERT_EQ(CN_BEGIN(), 1);
    add_controller();
    WRC_BEGIN();
    WPL_BEGIN();
    HOOK_KEYS();
    SET_STATE(STATE_IDLE);
    add_notepad();
    drain();
  }
  void TearDown() override {
    UNHOOK_KEYS();
    WPL_END();
    DB_END();
  }
  static std::vector<std::pair<uint16_t, WPARAM>> keys_of(
      const std::vector<plat::desktop::Logged> &log) {
    std::vector<std::pair<uint16_t, WPARAM>> out;
    for (const auto &l : log) out.emplace_back(l.message, l.wParam);
    return out;
  }
  int16_t define(const char *name, uint16_t vk) {
    MACRO_REC rec{};
    rec.key = KEY{vk, KEY_DOWN};
    std::strcpy(rec.appl, "NOTEPAD");
    std::strcpy(rec.name, name);
    return DB_DEFINE_MACRO(&rec);
  }

  testsupport::TempFolder folder{"morix-hooks"};
  std::string path;
};

}  // namespace

TEST_F(RecordAndPlay, PlaybackRepeatsWhatWasTyped) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  SET_STATE(STATE_REC_ACTIVE);
  plat::headless::type("Hi there!");
  plat::desktop::pump();
  const auto typed = plat::desktop::input_log(editor);
  ASSERT_EQ(plat::desktop::text(editor), "Hi there!");
  ASSERT_EQ(WRC_STOP(), 1);
  SET_STATE(STATE_IDLE);
  int16_t mdex = define("Greeting", VK_F9);
  ASSERT_GE(mdex, 0);

  plat::desktop::clear_log(editor);
  ASSERT_EQ(WPL_START(mdex, 50, 1, 0), 1);
  plat::desktop::pump();
  EXPECT_EQ(drain(), (Requests{{ACT_PLAY_ENDED, 0}}));
  EXPECT_EQ(WPL_STOP(), 1);
  EXPECT_EQ(plat::desktop::text(editor), "Hi there!");
  EXPECT_EQ(keys_of(plat::desktop::input_log(editor)), keys_of(typed));
}

TEST_F(RecordAndPlay, MacroKeyAndRecordHotkeyDriveTheRoads) {
  ASSERT_EQ(WRC_START(0, 0), 1);
  SET_STATE(STATE_REC_ACTIVE);
  plat::headless::type("ok");
  plat::headless::key('R', plat::headless::CTRL | plat::headless::SHIFT);  // the stop hotkey
  plat::desktop::pump();
  EXPECT_EQ(drain(), (Requests{{ACT_REC_SUSPENDED, 0}, {ACT_OPEN, OPEN_DEFINE_RECORDING}}));
  ASSERT_EQ(WRC_STOP(), 1);
  SET_STATE(STATE_IDLE);
  int16_t mdex = define("Ok", VK_F9);
  ASSERT_GE(mdex, 0);
  ENTRY entry{};
  ASSERT_EQ(DB_GET_ENTRY(mdex, &entry), 1);
  EXPECT_EQ(static_cast<int>(entry.evts),
            1 + 4 + 1);  // mouse mode, o and k down and up, end: the hotkey was cut

  plat::desktop::clear_log(editor);
  plat::headless::key(VK_F9);
  plat::desktop::pump();
  EXPECT_EQ(drain(), (Requests{{ACT_BEFORE_PLAY, 1}, {ACT_PLAY_MACRO, mdex}}));
  ASSERT_EQ(WPL_START(mdex, 100, 2, 0), 1);
  plat::desktop::pump();
  EXPECT_EQ(drain(), (Requests{{ACT_PLAY_ENDED, 0}}));
  EXPECT_EQ(WPL_STOP(), 1);
  EXPECT_EQ(plat::desktop::text(editor), "okok");
  // The press was swallowed; its release is never looked up and passes on.
  for (const auto &l : plat::desktop::input_log(editor))
    if (l.wParam == VK_F9) {
      EXPECT_EQ(l.message, WM_KEYUP);
    }
}

TEST_F(RecordAndPlay, ClicksRecordedRelativeLandAtTheSamePlaceInAnotherWindow) {
  ASSERT_EQ(WRC_START(1, 0), 1);
  SET_STATE(STATE_REC_ACTIVE);
  plat::headless::click(130, 70);  // client (30, 20) of the editor at (100, 50)
  plat::desktop::pump();
  ASSERT_EQ(WRC_STOP(), 1);
  SET_STATE(STATE_IDLE);
  int16_t mdex = define("Click", VK_F8);
  ASSERT_GE(mdex, 0);

  HWND other = plat::desktop::add_editor(notepad, 10, 5, 60, 30);
  ASSERT_EQ(WPL_START(mdex, 100, 1, 0), 1);
  plat::desktop::pump();
  EXPECT_EQ(drain(), (Requests{{ACT_PLAY_ENDED, 0}}));
  WPL_STOP();
  std::vector<std::pair<uint16_t, LPARAM>> clicks;
  for (const auto &l : plat::desktop::input_log(other))
    if (l.message == WM_LBUTTONDOWN || l.message == WM_LBUTTONUP)
      clicks.emplace_back(l.message, l.lParam);
  EXPECT_EQ(clicks, (std::vector<std::pair<uint16_t, LPARAM>>{{WM_LBUTTONDOWN, MAKELPARAM(30, 20)},
                                                              {WM_LBUTTONUP, MAKELPARAM(30, 20)}}));
}
