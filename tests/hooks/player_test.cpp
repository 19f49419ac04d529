// The player: timing, state correction, pauses and the system's repeated requests.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hooks_fixture.h"
#include "platform/clock.h"
#include "tests/support/play_loop.h"

namespace {

struct Played {
  EVENTMSG event;
  uint32_t at;  // clock when it was delivered
};

class Player : public HooksTest {
 protected:
  void SetUp() override {
    HooksTest::SetUp();
    WPL_BEGIN();
    plat::clock::set(100000);
  }
  // Acts as the system while the playback hook is installed, keeping the key state as it delivers;
  // the events played and when.
  static std::vector<Played> play(size_t max = 1000) {
    std::vector<Played> out;
    testsupport::play_back(max, [&](const EVENTMSG &e) {
      out.push_back({e, GetCurrentTime()});
      apply(e);
    });
    return out;
  }
  static void apply(const EVENTMSG &e) {
    uint16_t vk = e.paramL & 0xFF;
    switch (e.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        plat::keystate::set_down(vk, true);
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        plat::keystate::set_down(vk, false);
        break;
      case WM_LBUTTONDOWN:
        plat::keystate::set_down(VK_LBUTTON, true);
        break;
      case WM_LBUTTONUP:
        plat::keystate::set_down(VK_LBUTTON, false);
        break;
      case WM_MBUTTONDOWN:
        plat::keystate::set_down(VK_MBUTTON, true);
        break;
      case WM_MBUTTONUP:
        plat::keystate::set_down(VK_MBUTTON, false);
        break;
      case WM_RBUTTONDOWN:
        plat::keystate::set_down(VK_RBUTTON, true);
        break;
      case WM_RBUTTONUP:
        plat::keystate::set_down(VK_RBUTTON, false);
        break;
      default:
        break;
    }
  }
  static std::vector<uint32_t> offsets(const std::vector<Played> &p, uint32_t start) {
    std::vector<uint32_t> out;
    for (const Played &x : p) out.push_back(x.at - start);
    return out;
  }
  static std::vector<fake::Event> three_keys() {
    return {fake::mouse_mode(true, false), fake::key_down('A', 0), fake::key_up('A', 200),
            fake::key_down('B', 400), fake::key_up('B', 600)};
  }
};

}  // namespace

TEST_F(Player, SpeedScalesTheRecordedDelays) {
  struct Case {
    int16_t speed;
    std::vector<uint32_t> due;
  };
  const Case cases[] = {
      {50, {0, 200, 400, 600}},
      {100, {0, 0, 0, 0}},
      {200, {0, 0, 0, 0}},
      {25, {0, 600, 1200, 1800}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.speed);
    fake::add_macro(1, "", "Keys", true, three_keys());
    uint32_t start = GetCurrentTime();
    ASSERT_EQ(WPL_START(1, c.speed, 1, 0), 1);
    auto p = play();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(offsets(p, start), c.due);
    EXPECT_EQ(drain(), (Requests{{3, 0}}));
    EXPECT_EQ(WPL_STOP(), 1);
  }
}

// A scale in millionths gives paces no speed gives, twice as fast among them.
TEST_F(Player, AScaleMultipliesTheRecordedDelaysExactly) {
  struct Case {
    int32_t scale;
    std::vector<uint32_t> due;
  };
  const Case cases[] = {
      {1000000, {0, 200, 400, 600}},
      {500000, {0, 100, 200, 300}},
      {2000000, {0, 400, 800, 1200}},
      {666667, {0, 133, 267, 400}},
      {0, {0, 0, 0, 0}},
      {-5, {0, 0, 0, 0}},
      {30000000, {0, 4000, 8000, 12000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scale);
    fake::add_macro(1, "", "Keys", true, three_keys());
    uint32_t start = GetCurrentTime();
    ASSERT_EQ(WPL_START_SCALED(1, c.scale, 1, 0), 1);
    EXPECT_EQ(offsets(play(), start), c.due);
    EXPECT_EQ(drain(), (Requests{{3, 0}}));
    EXPECT_EQ(WPL_STOP(), 1);
  }
}

TEST_F(Player, SpeedFactorIsClampedAndZeroPlaysSlowest) {
  EXPECT_DOUBLE_EQ(wh::speed_factor_of(50), 1.0);
  EXPECT_DOUBLE_EQ(wh::speed_factor_of(25), 3.0);
  EXPECT_DOUBLE_EQ(wh::speed_factor_of(100), 0.0);
  EXPECT_DOUBLE_EQ(wh::speed_factor_of(500), 0.0);
  EXPECT_DOUBLE_EQ(wh::speed_factor_of(4), 20.0);
  EXPECT_DOUBLE_EQ(wh::speed_factor_of(1), 20.0);
  EXPECT_DOUBLE_EQ(wh::speed_factor_of(0), 20.0);
  EXPECT_DOUBLE_EQ(wh::speed_factor_of(-3), 0.0);
  fake::add_macro(1, "", "Keys", true, three_keys());
  uint32_t start = GetCurrentTime();
  ASSERT_EQ(WPL_START(1, 0, 1, 0), 1);
  EXPECT_EQ(offsets(play(), start), (std::vector<uint32_t>{0, 4000, 8000, 12000}));
}

TEST_F(Player, ShortDelaysAddUpToTheScaledDuration) {
  // Recorded times of one key pressed and released again and again.
  std::vector<int32_t> every_ms, mixed;
  for (int32_t t = 0; t < 1000; ++t) every_ms.push_back(t);
  const int32_t gaps[] = {1, 3, 1, 1, 7, 2, 0, 15, 1, 250, 1, 4, 1, 1, 2, 33};
  for (int32_t i = 0, t = 0; i < 640; t += gaps[i % 16], ++i) mixed.push_back(t);
  struct Case {
    int16_t speed;
    const std::vector<int32_t> &times;
  };
  const Case cases[] = {
      {40, every_ms}, {66, every_ms}, {25, every_ms}, {80, every_ms},
      {45, every_ms}, {95, every_ms}, {0, every_ms},  {100, every_ms},
      {40, mixed},    {66, mixed},    {25, mixed},    {80, mixed},
      {45, mixed},    {95, mixed},    {5, mixed},     {0, mixed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", " << c.times.size() << " events");
    std::vector<fake::Event> body{fake::mouse_mode(true, false)};
    for (size_t i = 0; i < c.times.size(); ++i)
      body.push_back(i % 2 ? fake::key_up('A', c.times[i]) : fake::key_down('A', c.times[i]));
    fake::add_macro(1, "", "Many", true, body);
    const uint32_t start = GetCurrentTime();
    ASSERT_EQ(WPL_START(1, c.speed, 1, 0), 1);
    auto p = play(5000);
    ASSERT_EQ(p.size(), c.times.size());
    EXPECT_EQ(drain(), (Requests{{3, 0}}));
    const double factor = wh::speed_factor_of(c.speed);
    double worst = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      const double scaled = (c.times[i] - c.times[0]) * factor;
      worst = std::max(worst, std::abs((p[i].at - start) - scaled));
    }
    EXPECT_LE(worst, 1.0) << "the furthest any event strays from its scaled time, in ms";
    const double scaled = (c.times.back() - c.times.front()) * factor;
    const double span = p.back().at - p.front().at;
    EXPECT_LE(std::abs(span - scaled), std::max(1.0, 0.005 * scaled))
        << span << " ms for " << scaled;
  }
}

TEST_F(Player, RoundingIsOwedNothingOnceTheTimingRestarts) {
  // At speed 40 (factor 1.5) a 1 ms delay plays as 2 ms and owes the next one half a millisecond.
  // A late event, a state correction and a resume each restart the timing: nothing is owed after.
  struct Case {
    const char *what;
    std::vector<fake::Event> body;
    uint32_t late_by;  // how late the system asks for the second event
    std::vector<uint32_t> due;
  };
  const Case cases[] = {
      {"late",
       {fake::key_down('A', 0), fake::key_up('A', 1), fake::key_down('B', 2), fake::key_up('B', 3)},
       10,
       {0, 10, 12, 13}},
      {"correction",
       {fake::key_down('A', 0), fake::key_up('A', 1), fake::keystate(KEY_SHIFT),
        fake::key_down('B', 2), fake::key_up('B', 3)},
       0,
       {0, 2, 2, 4, 5, 5}},
      {"resume",
       {fake::key_down('A', 0), fake::key_up('A', 1), fake::launch("X"), fake::key_down('B', 2),
        fake::key_up('B', 3)},
       0,
       {0, 2, 1002, 1004}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fake::add_macro(1, "", "Restart", true, c.body);
    const uint32_t start = GetCurrentTime();
    ASSERT_EQ(WPL_START(1, 40, 1, 0), 1);
    auto p = play(1);
    plat::clock::advance(c.late_by);
    for (const Played &x : play()) p.push_back(x);
    if (wh::state().play_step == wh::STEP_PAUSED) {
      plat::clock::advance(1000);
      ASSERT_EQ(WPL_RESUME(1), 1);
      for (const Played &x : play()) p.push_back(x);
    }
    EXPECT_EQ(offsets(p, start), c.due);
    drain();
    EXPECT_EQ(WPL_STOP(), 1);
  }
}

TEST_F(Player, LateEventPlaysNowAndTheNextCountsFromThere) {
  fake::add_macro(1, "", "Keys", true, three_keys());
  ASSERT_EQ(WPL_START(1, 50, 1, 0), 1);
  auto first = play(1);
  uint32_t t0 = first[0].at;
  plat::clock::advance(500);  // the system comes back late: 200 ms were due
  EVENTMSG e{};
  EXPECT_EQ(PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e)), 0);
  EXPECT_EQ(static_cast<uint32_t>(e.time), t0 + 500);
  PL_HOOK(HC_SKIP, 0, 0);
  e = EVENTMSG{};
  EXPECT_EQ(PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e)), 200);
  EXPECT_EQ(static_cast<uint32_t>(e.time), t0 + 700);
}

TEST_F(Player, ADelayTooLongForThirtyTwoBitsIsCapped) {
  fake::add_macro(1, "", "Far", true, {fake::key_down('A', 0), fake::key_up('A', 0x7FFFFFF0)});
  ASSERT_EQ(WPL_START(1, 0, 1, 0), 1);  // factor 20
  play(1);
  EVENTMSG e{};
  EXPECT_EQ(PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e)), INT32_MAX);
  EXPECT_EQ(e.message, WM_KEYUP);
}

TEST_F(Player, RepeatedRequestsForATimedEventOnlyRecomputeTheDelay) {
  fake::add_macro(1, "", "Keys", true, three_keys());
  ASSERT_EQ(WPL_START(1, 50, 1, 0), 1);
  play(1);
  EVENTMSG e{};
  EXPECT_EQ(PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e)), 200);
  plat::clock::advance(150);
  EXPECT_EQ(PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e)), 50);
  EXPECT_EQ(e.message, WM_KEYUP);
  EXPECT_EQ(wh::state().played_count, 2);
}

TEST_F(Player, FirstEventPlaysAtOnceAfterStartResumeAndBranch) {
  fake::add_macro(2, "", "Inner", true, {fake::key_down('I', 0), fake::key_up('I', 10)});
  fake::add_macro(
      1, "", "Outer", true,
      {fake::key_down('A', 5000), fake::key_up('A', 5100), fake::launch("CALC.EXE"),
       fake::key_down('B', 9000), fake::key_up('B', 9100),
       fake::flow(COND_ALWAYS, FLOW_BRANCH_RETURN, 0, 0), fake::macro_name(2, "", "Inner", true),
       fake::key_down('C', 9200), fake::key_up('C', 9300)});
  uint32_t start = GetCurrentTime();
  ASSERT_EQ(WPL_START(1, 50, 1, 0), 1);
  auto p = play();
  EXPECT_EQ(offsets(p, start), (std::vector<uint32_t>{0, 100}));
  EXPECT_EQ(drain(), (Requests{{5, 0}, {13, 0}}));
  EXPECT_FALSE(plat::input::hook_installed(WH_JOURNALPLAYBACK));
  uint8_t ev[WH_CUR_EVENT_SIZE];
  EXPECT_EQ(WPL_CUR_EVENT(ev), 1);
  EXPECT_STREQ(reinterpret_cast<const char *>(ev + 1), "CALC.EXE");
  plat::clock::advance(3000);
  uint32_t resumed = GetCurrentTime();
  ASSERT_EQ(WPL_RESUME(1), 1);
  p = play();
  // B at once after the resume; I at once as the branch's first event; C at once after the return.
  EXPECT_EQ(offsets(p, resumed), (std::vector<uint32_t>{0, 100, 100, 110, 110, 210}));
  EXPECT_EQ(p[2].event.paramL, 'I');
  EXPECT_EQ(p[4].event.paramL, 'C');
}

TEST_F(Player, MovesPlayOnlyWhenAsked) {
  auto body = std::vector<fake::Event>{
      fake::mouse_mode(true, true), fake::journal(WM_MOUSEMOVE, 5, 5, 0), fake::key_down('A', 10),
      fake::journal(WM_MOUSEMOVE, 6, 6, 20), fake::key_up('A', 30)};
  fake::add_macro(1, "", "Moves", true, body);
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  auto p = play();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].event.message, WM_KEYDOWN);
  ASSERT_EQ(WPL_START(1, 100, 1, 1), 1);
  EXPECT_EQ(play().size(), 4u);
}

TEST_F(Player, ClientCoordinatesLandInTheActiveWindow) {
  fake::add_macro(1, "", "Click", true,
                  {fake::mouse_mode(false, false), fake::journal(WM_LBUTTONDOWN, 30, 20, 0),
                   fake::journal(WM_LBUTTONUP, 30, 20, 10)});
  HWND other = plat::desktop::add_window(notepad, 10, 5, 50, 30);
  ASSERT_EQ(GetActiveWindow(), other);
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  auto p = play();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].event.paramL, 40);
  EXPECT_EQ(p[0].event.paramH, 25);

  fake::add_macro(2, "", "Screen", true,
                  {fake::mouse_mode(true, false), fake::journal(WM_LBUTTONDOWN, 30, 20, 0),
                   fake::journal(WM_LBUTTONUP, 30, 20, 10)});
  ASSERT_EQ(WPL_START(2, 100, 1, 0), 1);
  EXPECT_EQ(play().at(0).event.paramL, 30);
}

TEST_F(Player, ShiftHeldAtStartIsReleasedFirst) {
  fake::add_macro(1, "", "Keys", true, three_keys());
  plat::keystate::set_down(VK_SHIFT, true);
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  auto p = play();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].event.message, WM_KEYUP);
  EXPECT_EQ(p[0].event.paramL, 0x2A10);
  EXPECT_EQ(p[0].event.paramH, 1);
  EXPECT_EQ(p[1].event.paramL, 'A');
}

TEST_F(Player, KeyStateEventPressesAltThenCtrlAndTheEndReleasesThem) {
  fake::add_macro(1, "", "CtrlAlt", true,
                  {fake::keystate(KEY_CTRL | KEY_ALT | 0xFF00), fake::key_down('D', 0)});
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  auto p = play();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].event.message, WM_SYSKEYDOWN);
  EXPECT_EQ(p[0].event.paramL, 0x3812);
  EXPECT_EQ(p[1].event.message, WM_KEYDOWN);
  EXPECT_EQ(p[1].event.paramL, 0x1D11);
  EXPECT_EQ(p[2].event.paramL, 'D');
  // The finish releases every key: Alt first, then Ctrl (bits above the six state keys never
  // count).
  EXPECT_EQ(p[3].event.message, WM_SYSKEYUP);
  EXPECT_EQ(p[4].event.message, WM_KEYUP);
  EXPECT_EQ(p[4].event.paramL, 0x1D11);
  EXPECT_EQ(drain().back(), (std::pair<int16_t, int16_t>{3, 0}));
}

TEST_F(Player, ButtonCorrectionsUseTheCursorPosition) {
  fake::add_macro(1, "", "Drag", true, {fake::keystate(KEY_RBUTTON), fake::key_down('D', 0)});
  SetCursorPos(33, 44);
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  auto p = play();
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p[0].event.message, WM_RBUTTONDOWN);
  EXPECT_EQ(p[0].event.paramL, 33);
  EXPECT_EQ(p[0].event.paramH, 44);
  EXPECT_EQ(p.back().event.message, WM_RBUTTONUP);
}

TEST_F(Player, UniversalAndBoundMacros) {
  fake::add_macro(1, "CALC", "Bound", false, three_keys());
  fake::add_macro(2, "CALC", "Anywhere", true, three_keys());
  fake::add_macro(3, "NOTEPAD", "Here", false, three_keys());
  EXPECT_EQ(WPL_START(1, 100, 1, 0), 0);
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7071}));
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
  EXPECT_FALSE(plat::input::hook_installed(WH_JOURNALPLAYBACK));
  EXPECT_EQ(WPL_START(2, 100, 1, 0), 1);
  EXPECT_EQ(play().size(), 4u);
  EXPECT_EQ(WPL_START(3, 100, 1, 0), 1);
  EXPECT_EQ(play().size(), 4u);
}

TEST_F(Player, NoMemoryForTheMacroRecordReports7013) {
  fake::add_macro(1, "", "Keys", true, three_keys());
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  EXPECT_EQ(WPL_START(1, 100, 1, 0), 0);
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7013}));
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
  EXPECT_EQ(WPL_START(7, 100, 1, 0), 0);  // no such macro: the data base has reported
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
}

TEST_F(Player, UnreadableBodyEndsWithAnError) {
  fake::add_macro(1, "", "Broken", true, {fake::key_down('A', 0)});
  fake::db().macros[1].body.pop_back();  // no end event: the next read fails
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  auto p = play();
  EXPECT_EQ(p.size(), 1u);
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
  EXPECT_TRUE(wh::state().play_error);
  EXPECT_EQ(WPL_STOP(), 0);
}

TEST_F(Player, RepeatedRequestsGetSubstitutesAndTheEventIsGivenUp) {
  fake::add_macro(1, "", "Keys", true, three_keys());
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  play(1);  // played_count above 0 from here on
  EVENTMSG e{};
  for (int i = 1; i <= 10; ++i) {
    PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(e.message, WM_KEYUP) << i;
  }
  PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e));  // the 11th in a row
  EXPECT_EQ(e.message, WM_KEYDOWN);
  EXPECT_EQ(e.paramL, 0);
  EXPECT_EQ(e.paramH, 1);
  for (int sub = 2; sub <= 12; ++sub)
    for (int i = 0; i < 11; ++i) PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(wh::state().event_ready, 0);  // given up at the 12th substitute
  e = EVENTMSG{};
  PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e));
  EXPECT_EQ(e.paramL, 'B');
}

TEST_F(Player, WaitingForTheEndActsAfter500Requests) {
  fake::add_macro(1, "", "Keys", true, three_keys());
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  auto p = play(1);
  ASSERT_EQ(p.size(), 1u);
  wh::state().event_ready = 0;
  wh::state().play_step = wh::STEP_ENDED;  // as after a dropped event at the end
  EVENTMSG e{};
  for (int i = 0; i < 501; ++i) EXPECT_EQ(PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e)), 0);
  EXPECT_TRUE(plat::input::hook_installed(WH_JOURNALPLAYBACK));
  EXPECT_TRUE(drain().empty());
  PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e));
  EXPECT_FALSE(plat::input::hook_installed(WH_JOURNALPLAYBACK));
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
}

TEST_F(Player, ResumeOnlyWhenPausedAndResumeZeroReleasesAndEnds) {
  EXPECT_EQ(WPL_RESUME(1), 0);  // no playback yet
  fake::add_macro(1, "", "Launch", true,
                  {fake::key_down(VK_SHIFT, 0), fake::launch("X"), fake::key_down('Z', 5)});
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  EXPECT_EQ(WPL_RESUME(1), 0);  // playing, not paused
  auto p = play();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(drain(), (Requests{{5, 0}, {13, 0}}));
  ASSERT_EQ(WPL_RESUME(0), 1);
  p = play();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].event.message, WM_KEYUP);  // Shift released, Z never played
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
}
