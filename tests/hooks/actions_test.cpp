// The action queue and the settings.
#include "hooks_fixture.h"

using ActionQueue = HooksTest;

TEST_F(ActionQueue, IdenticalRequestInARowIsQueuedAndPostedOnce) {
  EXPECT_EQ(CN_REQ_ACTION(14, 6028), 1);
  EXPECT_EQ(CN_REQ_ACTION(14, 6028), 1);
  EXPECT_EQ(notifications(), 1);
  EXPECT_EQ(drain(), (Requests{{14, 6028}}));
}

TEST_F(ActionQueue, SeventhRequestIsLostWith7023AndStillPosts) {
  for (int16_t i = 1; i <= 6; ++i) EXPECT_EQ(CN_REQ_ACTION(i, static_cast<int16_t>(i * 10)), 1);
  EXPECT_EQ(CN_REQ_ACTION(7, 70), 0);
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7023}));
  EXPECT_EQ(notifications(), 7);
  EXPECT_EQ(drain(), (Requests{{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}}));
}

TEST_F(ActionQueue, EmptyQueueLeavesTargetsAlone) {
  int16_t a = 77, v = 88;
  EXPECT_EQ(CN_GET_ACTION(&a, &v), 0);
  EXPECT_EQ(a, 77);
  EXPECT_EQ(v, 88);
}

TEST_F(ActionQueue, OnlyQueuedRequestsAreComparedForDuplicates) {
  CN_REQ_ACTION(3, 0);
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
  CN_REQ_ACTION(3, 0);
  CN_REQ_ACTION(3, 1);  // same action, other value: a request of its own
  EXPECT_EQ(drain(), (Requests{{3, 0}, {3, 1}}));
  EXPECT_EQ(notifications(), 3);
}

TEST_F(ActionQueue, SettingsReturnTheirValueAndVersionIsConstant) {
  EXPECT_EQ(SET_STATE(4), 4);
  EXPECT_EQ(SET_STATE(-7), -7);
  EXPECT_EQ(SET_POPUP(12), 12);
  EXPECT_EQ(SET_WINDOW(controller), controller);
  EXPECT_EQ(SET_INSTANCE(controller_app), controller_app);
  EXPECT_EQ(WH_VERSION(), 65792);
  EXPECT_EQ(WH_VERSION(), 65792);
}

TEST_F(ActionQueue, BeginLoadsTheLibraryNames) {
  wh::reset_state();
  EXPECT_STREQ(wh::state().msdos_name, "");
  EXPECT_EQ(CN_BEGIN(), 1);
  EXPECT_STREQ(wh::state().msdos_name, "MSDOS");
  EXPECT_STREQ(wh::state().oldap_name, "WINOLDAP");
}
