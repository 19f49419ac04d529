// The keyboard hook: the dispatch of every lookup result in every engine state, ignore-next, and
// the Escape that interrupted a playback.
#include "hooks_fixture.h"

namespace {

constexpr uint32_t kPress = 0x001E0001u;    // repeat 1, scan code 0x1E
constexpr uint32_t kRelease = 0xC01E0001u;  // transition and previous-state bits

LRESULT press(uint16_t vk) {
  return KEY_HOOK(HC_ACTION, vk, static_cast<LPARAM>(kPress));
}
LRESULT release(uint16_t vk) {
  return KEY_HOOK(HC_ACTION, vk, static_cast<LPARAM>(kRelease));
}

class KeyboardHook : public HooksTest {
 protected:
  void SetUp() override {
    HooksTest::SetUp();
    HOOK_KEYS();
    fake::db().hotkey = [this](KEY key, const char *) {
      looked_up.push_back(key);
      return key.vk == 'M' ? bound : MDEX_NONE;
    };
  }
  int16_t bound = MDEX_NONE;
  std::vector<KEY> looked_up;
};

}  // namespace

struct DispatchRow {
  int16_t hk;
  int16_t state;
  bool swallowed;
  bool suspends;
  Requests requests;
};

TEST_F(KeyboardHook, DispatchTableInEveryState) {
  const Requests none;
  const Requests idle_err{{14, 6023}, {1, 0}};
  std::vector<DispatchRow> rows;
  auto all = [&](int16_t hk, bool swallowed, Requests r) {
    for (int16_t st : {2, 8, 9, 10}) rows.push_back({hk, st, swallowed, false, r});
  };
  all(MDEX_NONE, false, none);
  all(MDEX_ERROR, false, idle_err);
  all(HK_OVERRIDE, false, none);
  all(HK_IGNORE_NEXT, true, none);
  all(HK_DEBUG, true, {{17, 0}});
  all(HK_STATUS_LETTERS, true, {{19, 0}});
  rows.insert(
      rows.end(),
      {
          {HK_POPUP_WINDOW, 2, true, false, {{15, 0}}},
          {HK_POPUP_WINDOW, 8, true, true, {{10, 0}, {15, 0}}},
          {HK_POPUP_WINDOW, 9, true, false, {{10, 0}, {15, 0}}},
          {HK_POPUP_WINDOW, 10, true, false, {{15, 0}}},
          {HK_RECORD, 2, true, false, {{8, 0}}},
          {HK_RECORD, 8, true, true, {{10, 0}, {14, 6030}}},
          {HK_RECORD, 9, true, true, {{10, 0}, {14, 6030}}},
          {HK_RECORD, 10, true, false, {{14, 6030}}},
          {HK_SUSPEND, 2, true, false, {}},
          {HK_SUSPEND, 8, true, true, {{10, 0}}},
          {HK_SUSPEND, 9, true, false, {}},
          {HK_SUSPEND, 10, true, false, {{8, 0}}},
          {HK_MACRO_LIST, 2, true, false, {{14, 6028}}},
          {HK_MACRO_LIST, 8, true, false, {}},
          {HK_MACRO_LIST, 9, true, false, {}},
          {HK_MACRO_LIST, 10, true, false, {}},
          {HK_CONTROL_BOX, 2, true, false, {}},
          {HK_CONTROL_BOX, 8, true, true, {{10, 0}, {14, 6061}}},
          {HK_CONTROL_BOX, 9, true, false, {{10, 0}, {14, 6061}}},
          {HK_CONTROL_BOX, 10, true, false, {{14, 6061}}},
          {HK_DISCARD, 2, true, false, {}},
          {HK_DISCARD, 8, true, false, {{7, 1}}},
          {HK_DISCARD, 9, true, false, {{7, 1}}},
          {HK_DISCARD, 10, true, false, {{7, 1}}},
          {HK_PLAYBACK_OPTIONS, 2, true, false, {{14, 6055}}},
          {HK_PLAYBACK_OPTIONS, 8, true, false, {}},
          {HK_PLAYBACK_OPTIONS, 10, true, false, {}},
          {HK_RECORD_OPTIONS, 2, true, false, {{14, 6058}}},
          {HK_RECORD_OPTIONS, 9, true, false, {}},
          {HK_RECORD_OPTIONS, 10, true, false, {}},
          {5, 2, true, false, {{18, 1}, {4, 5}}},
          {0, 7, true, false, {{18, 1}, {4, 0}}},
          {-2, 2, true, false, {{18, 1}, {4, -2}}},  // any other value counts as a macro key
          {5, 8, false, false, {}},
          {5, 9, false, false, {}},
          {5, 10, false, false, {}},
      });
  // In state 4 nothing is looked up.
  for (int16_t hk : std::vector<int16_t>{MDEX_ERROR, HK_RECORD, HK_DEBUG, 5})
    rows.push_back({hk, 4, false, false, {}});

  for (const DispatchRow &row : rows) {
    SCOPED_TRACE(testing::Message() << "hk " << row.hk << " state " << row.state);
    wh::State &s = wh::state();
    s.disabled = false;
    s.ignore_next = false;
    s.rec_state = wh::REC_RECORDING;  // empty ring: a suspension only changes the state
    fake::db().errors.clear();
    bound = row.hk;
    SET_STATE(row.state);
    EXPECT_EQ(press('M') != 0, row.swallowed);
    EXPECT_EQ(s.rec_state == wh::REC_SUSPENDED, row.suspends);
    EXPECT_EQ(drain(), row.requests);
    EXPECT_EQ(s.ignore_next, row.hk == HK_IGNORE_NEXT && row.state != 4);
    EXPECT_EQ(s.disabled, row.hk == MDEX_ERROR && row.state != 4);
    if (row.hk == MDEX_ERROR && row.state != 4) {
      EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7067}));
    }
  }
}

TEST_F(KeyboardHook, KeyIsBuiltFromTheLiveStateWithTheCurrentApplication) {
  plat::keystate::set_down(VK_CONTROL, true);
  plat::keystate::set_down(VK_SHIFT, true);
  press('C');
  ASSERT_EQ(looked_up.size(), 1u);
  EXPECT_EQ(looked_up[0].vk, 'C');
  EXPECT_EQ(looked_up[0].flags, KEY_DOWN | KEY_SHIFT | KEY_CTRL);
  EXPECT_EQ(fake::db().hotkey_appls.back(), "NOTEPAD");
}

TEST_F(KeyboardHook, ReleasesPopupsAndOtherCodesAreNeverLookedUp) {
  bound = HK_DEBUG;
  EXPECT_EQ(release('M'), 0);
  EXPECT_EQ(KEY_HOOK(3, 'M', static_cast<LPARAM>(kPress)), 0);
  SET_POPUP(1);
  EXPECT_EQ(press('M'), 0);
  EXPECT_TRUE(looked_up.empty());
  EXPECT_TRUE(drain().empty());
}

TEST_F(KeyboardHook, AfterAnErrorNoKeyIsLookedUpAgain) {
  bound = MDEX_ERROR;
  EXPECT_EQ(press('M'), 0);
  bound = HK_DEBUG;
  EXPECT_EQ(press('M'), 0);
  EXPECT_EQ(press('M'), 0);
  EXPECT_EQ(looked_up.size(), 1u);
  EXPECT_EQ(drain(), (Requests{{14, 6023}, {1, 0}}));
}

TEST_F(KeyboardHook, IgnoreNextLetsOneMacroKeyThroughButNotModifiers) {
  bound = HK_IGNORE_NEXT;
  EXPECT_NE(press('M'), 0);
  bound = 3;
  plat::keystate::set_down(VK_CONTROL, true);
  EXPECT_EQ(press(VK_CONTROL), 0);  // looked up as usual, unbound, passes
  EXPECT_EQ(looked_up.back().vk, VK_CONTROL);
  size_t lookups = looked_up.size();
  EXPECT_EQ(press('M'), 0);  // reaches the application unexamined
  EXPECT_EQ(looked_up.size(), lookups);
  EXPECT_TRUE(drain().empty());
  EXPECT_NE(press('M'), 0);  // the next press plays the macro again
  EXPECT_EQ(drain(), (Requests{{18, 1}, {4, 3}}));
}

TEST_F(KeyboardHook, EscapeAfterAnInterruptionIsSwallowedUntilReleased) {
  wh::state().swallow_escape = true;
  SET_POPUP(1);  // even with a popup open
  EXPECT_NE(press(VK_ESCAPE), 0);
  EXPECT_NE(press(VK_ESCAPE), 0);  // auto-repeat
  EXPECT_NE(release(VK_ESCAPE), 0);
  EXPECT_FALSE(wh::state().swallow_escape);
  EXPECT_EQ(press(VK_ESCAPE), 0);
  EXPECT_EQ(release(VK_ESCAPE), 0);
}

TEST_F(KeyboardHook, SwallowedEscapeIsStillLookedUpAndHookKeysClearsTheFlag) {
  wh::state().swallow_escape = true;
  EXPECT_NE(press(VK_ESCAPE), 0);
  EXPECT_EQ(looked_up.size(), 1u);
  HOOK_KEYS();
  EXPECT_FALSE(wh::state().swallow_escape);
}

TEST_F(KeyboardHook, HookKeysInstallsOnceAndUnhookKeepsTheFlagWhenRemovalFails) {
  EXPECT_TRUE(wh::state().keys_hooked);
  HOOK_KEYS();
  plat::input::fail_unhook(1);
  UNHOOK_KEYS();
  EXPECT_TRUE(wh::state().keys_hooked);
  EXPECT_TRUE(plat::input::hook_installed(WH_KEYBOARD));
  UNHOOK_KEYS();
  EXPECT_FALSE(wh::state().keys_hooked);
  EXPECT_FALSE(plat::input::hook_installed(WH_KEYBOARD));  // installed only once
}

TEST_F(KeyboardHook, MacroKeyTypedOnTheDesktopNeverReachesTheEditor) {
  bound = 9;
  plat::desktop::clear_log(editor);
  plat::headless::type("amb");
  plat::desktop::pump();
  EXPECT_EQ(plat::desktop::text(editor), "ab");
  EXPECT_EQ(drain(), (Requests{{18, 1}, {4, 9}}));
  SET_STATE(STATE_REC_ACTIVE);
  plat::headless::type("m");
  plat::desktop::pump();
  EXPECT_EQ(plat::desktop::text(editor), "abm");
}

TEST_F(KeyboardHook, HotkeyThatLeavesARecordingDropsItsOwnKeystrokes) {
  WRC_BEGIN();
  ASSERT_EQ(WRC_START(0, 0), 1);
  SET_STATE(STATE_REC_ACTIVE);
  bound = HK_RECORD;
  plat::headless::type("a");
  plat::headless::key_down(VK_CONTROL);
  plat::headless::key_down('M');
  plat::headless::key_up('M');
  plat::headless::key_up(VK_CONTROL);
  plat::desktop::pump();
  EXPECT_EQ(drain(), (Requests{{10, 0}, {14, 6030}}));
  ASSERT_EQ(WRC_STOP(), 1);
  std::vector<uint16_t> keys;
  for (const fake::Event &e : fake::db().put)
    if (e.type == EVT_JOURNAL) keys.push_back(e.data[2]);
  EXPECT_EQ(keys, (std::vector<uint16_t>{'A', 'A'}));
}
