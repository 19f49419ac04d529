// Branches, loops and clipboard conditions of a playing macro.
#include <cstring>
#include <string>

#include "hooks_fixture.h"
#include "platform/clock.h"
#include "tests/support/play_loop.h"

namespace {

uint32_t text4(const char *t) {
  uint32_t v = 0;
  std::memcpy(&v, t, std::min<size_t>(4, std::strlen(t)));
  return v;
}
uint32_t real(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

class Flow : public HooksTest {
 protected:
  void SetUp() override {
    HooksTest::SetUp();
    WPL_BEGIN();
    plat::clock::set(50000);
  }
  static bool holds(const std::string &clip, unsigned cond, unsigned type, uint32_t operand,
                    const char *text = nullptr) {
    plat::input::set_clipboard_text(clip);
    uint8_t op[4];
    std::memcpy(op, &operand, 4);
    return wh::evaluate_condition(cond, type, op, text);
  }
  // Plays to the end (or max events) as the system would; returns the keys pressed and when.
  // after(keys pressed so far) runs each time the hook has moved on.
  static std::vector<std::pair<uint16_t, uint32_t>> play(
      size_t max = 1000, const std::function<void(size_t)> &after = {}) {
    std::vector<std::pair<uint16_t, uint32_t>> out;
    testsupport::play_back(
        max,
        [&](const EVENTMSG &e) {
          if (e.message == WM_KEYDOWN) out.emplace_back(e.paramL, GetCurrentTime());
        },
        [&] {
          if (after) after(out.size());
        });
    return out;
  }
  static std::string keys(const std::vector<std::pair<uint16_t, uint32_t>> &p) {
    std::string s;
    for (auto &k : p) s.push_back(static_cast<char>(k.first));
    return s;
  }
};

}  // namespace

TEST_F(Flow, ConditionsCompareTheClipboardWithTheOperand) {
  struct Case {
    const char *clip;
    unsigned cond, type;
    uint32_t operand;
    const char *text;
    bool holds;
  };
  const Case cases[] = {
      {"70000", COND_EQ, OPND_LONG, 70000, nullptr, true},
      {"99999", COND_LT, OPND_LONG, 100000, nullptr, true},
      {"99999", COND_GE, OPND_LONG, 100000, nullptr, false},
      {"7.5", COND_GT, OPND_LONG, 5, nullptr, true},
      {"$1,234", COND_EQ, OPND_LONG, 1234, nullptr, true},
      {"hello", COND_NE, OPND_LONG, 5, nullptr, true},
      {"hello", COND_EQ, OPND_LONG, 5, nullptr, false},
      {"hello", COND_NE, OPND_REAL, real(1.5f), nullptr, true},
      {"2.5", COND_EQ, OPND_REAL, real(2.5f), nullptr, true},
      {"3", COND_LE, OPND_REAL, real(2.5f), nullptr, false},
      {"", COND_EQ, OPND_LONG, 0, nullptr, true},  // no text on the clipboard counts as 0
      {"Hello", COND_EQ, OPND_STRING_EVENT, 0, "hello", false},
      {"hello", COND_EQ, OPND_STRING_EVENT, 0, "hello", true},
      {"abc\r\n", COND_EQ, OPND_STRING_EVENT, 0, "abc", true},
      {"abd", COND_GT, OPND_STRING_EVENT, 0, "abc", true},
      {"ab", COND_LT, OPND_STRING_EVENT, 0, "abc", true},
      {"\xE9", COND_GT, OPND_STRING_EVENT, 0, "z", true},  // bytes compare unsigned
      {"ok", COND_EQ, OPND_TEXT4, text4("ok"), nullptr, true},
      {"okay", COND_GT, OPND_TEXT4, text4("ok"), nullptr, true},
      {"okay", COND_EQ, OPND_TEXT4, text4("okay"), nullptr, true},
      {"1", COND_NE, 6, 1, nullptr, true},  // unknown operand type: not comparable
      {"1", COND_EQ, 6, 1, nullptr, false},
      {"1", 0, OPND_LONG, 1, nullptr, false},
      {"1", 8, OPND_LONG, 1, nullptr, false},
      {"anything", COND_ALWAYS, OPND_LONG, 0, nullptr, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(holds(c.clip, c.cond, c.type, c.operand, c.text), c.holds)
        << '"' << c.clip << "\" cond " << c.cond << " type " << c.type;
}

TEST_F(Flow, OnlyAlwaysLeavesTheClipboardAlone) {
  plat::input::set_clipboard_text("5");
  uint8_t op[4] = {5, 0, 0, 0};
  plat::fault::arm(plat::fault::Op::Lock, 1);
  EXPECT_TRUE(wh::evaluate_condition(COND_ALWAYS, OPND_LONG, op, nullptr));
  EXPECT_EQ(plat::fault::fired(plat::fault::Op::Lock), 0u);
  wh::evaluate_condition(8, OPND_LONG, op, nullptr);  // never holds, but reads the clipboard
  EXPECT_EQ(plat::fault::fired(plat::fault::Op::Lock), 1u);
  EXPECT_FALSE(plat::input::clipboard_open());
}

TEST_F(Flow, ClipboardTextIsCutAt179Characters) {
  plat::input::set_clipboard_text(std::string(300, 'x'));
  char buf[180];
  wh::read_clipboard_text(buf);
  EXPECT_EQ(std::string(buf), std::string(179, 'x'));
  plat::input::set_clipboard_text("line\r\n\r\n");
  wh::read_clipboard_text(buf);
  EXPECT_STREQ(buf, "line");
}

TEST_F(Flow, ClipboardHeldOpenElsewhereReadsAsEmpty) {
  plat::input::set_clipboard_text("42");
  ASSERT_TRUE(OpenClipboard(editor));
  char buf[180];
  wh::read_clipboard_text(buf);
  EXPECT_STREQ(buf, "");
  CloseClipboard();
}

TEST_F(Flow, LoopCountThreePlaysThreePassesEachStartingAtOnce) {
  fake::add_macro(1, "", "Thrice", true,
                  {fake::flow(0, FLOW_LOOP_COUNT, OPND_LONG, 0x00070003), fake::key_down('A', 0),
                   fake::key_down('B', 100)});
  uint32_t start = GetCurrentTime();
  ASSERT_EQ(WPL_START(1, 50, 1, 0), 1);
  auto p = play();
  EXPECT_EQ(keys(p), "ABABAB");
  std::vector<uint32_t> at;
  for (auto &k : p) at.push_back(k.second - start);
  EXPECT_EQ(at, (std::vector<uint32_t>{0, 100, 100, 200, 200, 300}));
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
}

TEST_F(Flow, RepeatCountOfTheStartWinsOverTheMacros) {
  fake::add_macro(1, "", "Loop", true,
                  {fake::flow(0, FLOW_LOOP_COUNT, OPND_LONG, 5), fake::key_down('A', 0)});
  ASSERT_EQ(WPL_START(1, 100, 2, 0), 1);
  EXPECT_EQ(keys(play()), "AA");
  ASSERT_EQ(WPL_START(1, 100, 0, 0), 1);
  EXPECT_EQ(keys(play()), "AAAAA");
}

TEST_F(Flow, BranchReturnsAndBranchEndLeavesNothingToReturnTo) {
  fake::add_macro(3, "", "Third", true, {fake::key_down('C', 0)});
  fake::add_macro(2, "", "Second", true,
                  {fake::key_down('B', 0), fake::flow(COND_ALWAYS, FLOW_BRANCH_END, 0, 0),
                   fake::macro_name(3, "", "Third", true), fake::key_down('Y', 10)});
  fake::add_macro(1, "", "First", true,
                  {fake::key_down('A', 0), fake::flow(COND_ALWAYS, FLOW_BRANCH_RETURN, 0, 0),
                   fake::macro_name(2, "", "Second", true), fake::key_down('Z', 10)});
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  EXPECT_EQ(keys(play()), "ABC");
  EXPECT_EQ(wh::state().depth, 0);
  EXPECT_EQ(fake::db().levels.size(), 1u);  // every level popped
  EXPECT_EQ(WPL_STOP(), 1);
}

TEST_F(Flow, BranchReturnComesBackAfterTheBranch) {
  fake::add_macro(2, "NOTEPAD", "Sub", false, {fake::key_down('S', 0)});
  fake::add_macro(
      1, "", "Main", true,
      {fake::key_down('A', 0), fake::flow(COND_EQ, FLOW_BRANCH_RETURN, OPND_STRING_EVENT, 0),
       fake::string("go"), fake::macro_name(9, "NOTEPAD", "Sub", false), fake::key_down('Z', 10)});
  plat::input::set_clipboard_text("go");
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  EXPECT_EQ(keys(play()), "ASZ");
  plat::input::set_clipboard_text("stop");
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  EXPECT_EQ(keys(play()), "AZ");  // the string and name events are consumed all the same
}

TEST_F(Flow, LoopIfRepeatsUntilTheConditionFails) {
  fake::add_macro(
      1, "", "While", true,
      {fake::key_down('A', 0), fake::flow(COND_EQ, FLOW_LOOP_IF, OPND_TEXT4, text4("yes")),
       fake::key_down('B', 10)});
  plat::input::set_clipboard_text("no");
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  EXPECT_EQ(keys(play()), "A");  // level 0 ends at the failed condition
  EXPECT_EQ(drain(), (Requests{{3, 0}}));

  plat::input::set_clipboard_text("yes");
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  auto p = play(100, [](size_t n) {
    if (n == 4) plat::input::set_clipboard_text("no");
  });
  EXPECT_EQ(keys(p), "ABABA");
}

TEST_F(Flow, EndFinishesOnlyWhenItsConditionHolds) {
  fake::add_macro(1, "", "Stop", true,
                  {fake::key_down('A', 0), fake::flow(COND_GT, FLOW_END, OPND_LONG, 10),
                   fake::key_down('B', 10), fake::flow(COND_EQ, FLOW_END, OPND_STRING_EVENT, 0),
                   fake::string("11"), fake::key_down('C', 20)});
  plat::input::set_clipboard_text("5");
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  EXPECT_EQ(keys(play()), "ABC");
  plat::input::set_clipboard_text("11");
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  EXPECT_EQ(keys(play()), "A");
}

TEST_F(Flow, UndefinedFlowTypesAndStrayEventsAreReadOver) {
  fake::add_macro(
      1, "", "Odd", true,
      {fake::flow(COND_ALWAYS, 5, 0, 0), fake::key_down('A', 0), fake::flow(COND_ALWAYS, 15, 0, 0),
       fake::string("stray"), fake::macro_name(0, "", "x", true), fake::key_down('B', 10)});
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  EXPECT_EQ(keys(play()), "AB");
  EXPECT_EQ(WPL_STOP(), 1);
}

TEST_F(Flow, MalformedBranchesEndWithAnError) {
  struct Case {
    std::vector<fake::Event> body;
    std::vector<int16_t> errors;
    std::string detail;
  };
  const Case cases[] = {
      {{fake::flow(COND_ALWAYS, FLOW_BRANCH_RETURN, 0, 0), fake::key_down('A', 0)}, {7032}, ""},
      {{fake::flow(COND_ALWAYS, FLOW_BRANCH_END, OPND_STRING_EVENT, 0),
        fake::macro_name(0, "", "x", true)},
       {7032},
       ""},
      {{fake::flow(COND_ALWAYS, FLOW_LOOP_IF, OPND_STRING_EVENT, 0), fake::key_down('A', 0)},
       {7032},
       ""},
      {{fake::flow(COND_ALWAYS, FLOW_BRANCH_RETURN, 0, 0),
        fake::macro_name(4, "", "Nowhere", true)},
       {7045},
       "Nowhere"},
  };
  for (const Case &c : cases) {
    fake::add_macro(1, "", "Bad", true, c.body);
    fake::db().errors.clear();
    ASSERT_EQ(WPL_START(1, 100, 1, 0), 0);
    EXPECT_EQ(fake::db().errors, c.errors);
    EXPECT_EQ(fake::db().detail, c.detail);
    EXPECT_EQ(drain(), (Requests{{3, 0}}));
    EXPECT_EQ(WPL_STOP(), 0);
  }
}

TEST_F(Flow, BranchingDeeperThanEightLevelsFails) {
  fake::add_macro(1, "", "Self", true,
                  {fake::key_down('A', 0), fake::flow(COND_ALWAYS, FLOW_BRANCH_RETURN, 0, 0),
                   fake::macro_name(1, "", "Self", true)});
  ASSERT_EQ(WPL_START(1, 100, 1, 0), 1);
  EXPECT_EQ(keys(play()), "AAAAAAAA");
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7061}));
  EXPECT_EQ(wh::state().depth, 7);
  EXPECT_EQ(WPL_STOP(), 0);
}

TEST_F(Flow, LoopThatNeverYieldsAnEventEndsAsBadData) {
  fake::add_macro(1, "", "Spin", true, {fake::flow(COND_ALWAYS, FLOW_LOOP_IF, 0, 0)});
  EXPECT_EQ(WPL_START(1, 100, 1, 0), 0);
  EXPECT_EQ(fake::db().errors, (std::vector<int16_t>{7075}));
  EXPECT_EQ(drain(), (Requests{{3, 0}}));
  EXPECT_FALSE(plat::input::hook_installed(WH_JOURNALPLAYBACK));
}
