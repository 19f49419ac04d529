// Finding a name in the list as less and tig do: "/" or Ctrl+F asks on the bottom row, Enter goes
// to the next entry whose name holds the text, "n" and F3 go on, "N" and Shift+F3 go back, round
// the end of the list; while a text is typed its keys are text, not commands; and "q" quits.
#include "viewer_fixture.h"

namespace fvtest {
namespace {

class FindTest : public ViewerTest {
 protected:
  // Sixty macros M100 .. M159 of one application, in that order, and a few others.
  void SetUp() override {
    ViewerTest::SetUp();
    create_file();
    for (int i = 0; i < 60; ++i) define_padded("APP", "M" + std::to_string(100 + i));
    define_simple("ZED", "Needle in the hay");
    start();
    ASSERT_EQ(state().entry_count, 61);
  }

  int bottom() { return state().window_rows - 1; }
  std::string current_name() {
    const int shown = state().current_line - state().top_line;
    return rtrim(row(3 + shown).substr(28, 30));
  }
  void type(const std::string &text) {
    hl::type(text);
    pump();
  }
};

TEST_F(FindTest, SlashAsksAndEnterGoesToTheNextNameThatHoldsIt) {
  const int rows = state().list_rows;
  type("/");
  EXPECT_TRUE(state().typing);
  EXPECT_EQ(state().list_rows, rows - 1);  // the bottom row is the prompt's
  type("m15");
  EXPECT_EQ(rtrim(row(bottom())), "Find: m15");
  // The caret stands after the text.
  const auto caret = hl::caret();
  EXPECT_EQ(caret.owner, window_);
  EXPECT_TRUE(caret.visible);
  EXPECT_EQ(caret.x, client_origin().x + 9);
  EXPECT_EQ(caret.y, client_origin().y + bottom());
  key(VK_RETURN);
  EXPECT_FALSE(state().typing);
  EXPECT_EQ(state().list_rows, rows);
  EXPECT_EQ(fv::macro_views_open(), 0);  // Enter found, it did not examine
  // M150, far below: brought up towards the middle of the list (as far as the list goes), the
  // case of the letters aside.
  EXPECT_EQ(state().current_line, 50);
  const int top = std::min(50 - rows / 2, 61 - rows);
  EXPECT_EQ(state().top_line, top);
  EXPECT_EQ(current_name(), "M150");
  EXPECT_EQ(hl::cell(client_origin().x + 28, client_origin().y + 3 + 50 - top).bg,
            GetSysColor(COLOR_WINDOWTEXT));  // highlighted

  // Again and again, forwards then backwards, round the end of the list.
  struct Step {
    const char *what;
    uint16_t vk;
    unsigned modifiers;
    const char *name;
  };
  const Step steps[] = {
      {"n", 'N', 0, "M151"},
      {"F3", VK_F3, 0, "M152"},
      {"N", 'N', hl::SHIFT, "M151"},
      {"Shift+F3", VK_F3, hl::SHIFT, "M150"},
      {"N at the first one", 'N', hl::SHIFT, "M159"},  // round the top
      {"n at the last one", 'N', 0, "M150"},           // round the end
  };
  for (const Step &s : steps) {
    key(s.vk, s.modifiers);
    EXPECT_EQ(current_name(), s.name) << s.what;
  }

  // Ctrl+F asks too; Enter with nothing typed finds the last text again.
  key('F', hl::CTRL);
  EXPECT_TRUE(state().typing);
  key(VK_RETURN);
  EXPECT_EQ(current_name(), "M151");
  // A text in the middle of a name, found from where the list is.
  type("/hay\r");
  EXPECT_EQ(current_name(), "Needle in the hay");
}

TEST_F(FindTest, WhatIsTypedIsTextNotCommands) {
  key(VK_DOWN);
  // q, n, / and Backspace (which is also Ctrl+H, Show) are typed, not done.
  bool dialog = false;
  script({[&] {
    dialog = true;
    hl::key(VK_ESCAPE);
  }});
  type("/qn/x");
  key(VK_BACK);
  hl::set_idle(nullptr);
  EXPECT_EQ(rtrim(row(bottom())), "Find: qn/");
  EXPECT_NE(state().main_window, 0);
  EXPECT_FALSE(dialog);
  EXPECT_EQ(state().current_line, 1);
  // Escape gives up: nothing is looked for and the row goes.
  key(VK_ESCAPE);
  EXPECT_FALSE(state().typing);
  EXPECT_EQ(state().current_line, 1);
  EXPECT_EQ(rtrim(row(bottom())).find("Find:"), std::string::npos);
  EXPECT_EQ(hl::caret().owner, 0);
  // Backspace on nothing typed gives up too.
  type("/");
  key(VK_BACK);
  EXPECT_FALSE(state().typing);
  EXPECT_EQ(GetActiveWindow(), window_);
  // The focus going to another window ends the typing.
  key(VK_RETURN);
  HWND view = fv::macro_view_window(0);
  ASSERT_NE(view, 0);
  SetActiveWindow(window_);
  type("/M1");
  ASSERT_TRUE(state().typing);
  SetActiveWindow(view);
  pump();
  EXPECT_FALSE(state().typing);
  EXPECT_NE(hl::caret().owner, window_);
}

TEST_F(FindTest, NothingFoundIsSaidUntilTheNextKey) {
  key(VK_DOWN);
  key(VK_DOWN);
  type("/zzz\r");
  EXPECT_EQ(state().current_line, 2);
  EXPECT_EQ(rtrim(row(bottom())), "Not found: zzz");
  key('N');  // n finds nothing again, and says so again
  EXPECT_EQ(rtrim(row(bottom())), "Not found: zzz");
  key(VK_DOWN);
  EXPECT_EQ(state().current_line, 3);
  EXPECT_EQ(rtrim(row(bottom())).find("Not found"), std::string::npos);
  EXPECT_EQ(state().list_rows, state().window_rows - 3);
}

TEST_F(FindTest, WithoutAnEarlierTextNAsksForOne) {
  key(VK_F3);
  EXPECT_TRUE(state().typing);
  key(VK_ESCAPE);
  type("n");
  EXPECT_TRUE(state().typing);
  key(VK_ESCAPE);
  // The header page has no names to find: a beep, nothing else.
  type("/M\r");
  SendMessage(window_, WM_COMMAND, fv::CMD_HEADER, 0);
  pump();
  type("/");
  EXPECT_FALSE(state().typing);
  type("n");
  EXPECT_FALSE(fv::bottom_row_shown());
}

// The window sized while a text is typed: the prompt and its caret are on the new bottom row.
TEST_F(FindTest, ThePromptFollowsTheWindowsSize) {
  type("/ab");
  hl::resize(60, 20);
  pump();
  EXPECT_EQ(rtrim(row(bottom(), 40)), "Find: ab");
  const auto caret = hl::caret();
  EXPECT_EQ(caret.x, client_origin().x + 8);
  EXPECT_EQ(caret.y, client_origin().y + bottom());
  EXPECT_EQ(state().list_rows, state().window_rows - 4);
}

TEST_F(FindTest, QQuitsAsCtrlQDoes) {
  // Typed into the prompt it is text; else the program closes, saving as it closes.
  type("/q");
  EXPECT_NE(state().main_window, 0);
  key(VK_ESCAPE);
  key(VK_RETURN);
  ASSERT_EQ(fv::macro_views_open(), 1);
  SetActiveWindow(window_);
  type("q");
  EXPECT_EQ(state().main_window, 0);
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_EQ(fv::macro_views_open(), 0);
}

}  // namespace
}  // namespace fvtest
