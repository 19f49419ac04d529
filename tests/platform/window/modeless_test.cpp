// Modeless dialogs in the program's own loop, the edit field, and windows that stay on top, let
// the mouse through or never take the focus, on the headless backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/resources.h"
#include "platform/window/api.h"
#include "platform/window/headless.h"

namespace hl = plat::headless;

namespace {

const plat::DialogItemTemplate kAskItems[] = {
    {"static", "&Name:", -1, 4, 4, 24, 8, SS_LEFT},
    {"edit", "Macro 1", 10, 30, 4, 60, 8, WS_TABSTOP},
    {"button", "&Define", IDOK, 10, 20, 36, 10, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", "D&iscard", 11, 50, 20, 36, 10, BS_PUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kAsk{
    WS_POPUP | WS_CAPTION | WS_VISIBLE, 8, 8, 100, 34, "Ask", kAskItems};

struct Seen {
  std::vector<int16_t> commands;
  std::vector<uint16_t> edit_codes;
  LPARAM init = 0;
};
Seen g_seen;

BOOL ask_proc(HWND d, uint16_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    g_seen.init = lp;
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    if (wp == 10)
      g_seen.edit_codes.push_back(HIWORD(static_cast<uint32_t>(lp)));
    else
      g_seen.commands.push_back(static_cast<int16_t>(wp));
    if (wp == IDOK || wp == 11) DestroyWindow(d);
    return TRUE;
  }
  return FALSE;
}

// The program's loop as a program with modeless dialogs runs it.
void run_loop(HWND dialog) {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) break;
    if (IsWindow(dialog) && IsDialogMessage(dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

std::string field_text(HWND dialog) {
  char text[64] = "";
  GetDlgItemText(dialog, 10, text, sizeof text);
  return text;
}

class ModelessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::clock::use_virtual(1000);
    plat::ui_start_headless(80, 25);
    g_seen = Seen{};
    module = plat::RegisterModule("MODELESS");
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = module;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "plain";
    RegisterClass(&wc);
  }
  HWND plain(int x, int y, int w, int h, DWORD ex = 0) {
    HWND hwnd = CreateWindowEx(ex, "plain", "", WS_POPUP, x, y, w, h, 0, 0, module, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
  }
  HINSTANCE module = 0;
};

}  // namespace

TEST_F(ModelessTest, ADialogRunsInTheProgramsLoopAndEndsWhenDestroyed) {
  HWND d = CreateDialogIndirectParam(module, &kAsk, 0, ask_proc, 1234);
  ASSERT_NE(d, 0);
  EXPECT_EQ(g_seen.init, 1234);
  EXPECT_TRUE(IsWindowVisible(d));
  hl::pump();
  EXPECT_NE(hl::find("Ask").x, -1) << plat::screen_text();
  // The field has the focus with its text selected: typing replaces it.
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 10));
  hl::type("Hi");
  run_loop(d);
  EXPECT_EQ(field_text(d), "Hi");
  // Tab goes on to the buttons, Enter presses the focused one.
  hl::key(VK_TAB);
  hl::key(VK_TAB);
  hl::key(VK_RETURN);
  run_loop(d);
  EXPECT_FALSE(IsWindow(d));
  EXPECT_EQ(g_seen.commands, (std::vector<int16_t>{11}));
  EXPECT_EQ(hl::find("Ask").x, -1);
}

TEST_F(ModelessTest, AHiddenTemplateMakesAHiddenDialogAndEnterIsTheDefaultButton) {
  plat::DialogTemplate hidden = kAsk;
  hidden.style &= ~WS_VISIBLE;
  HWND d = CreateDialogIndirect(module, &hidden, 0, ask_proc);
  ASSERT_NE(d, 0);
  EXPECT_FALSE(IsWindowVisible(d));
  ShowWindow(d, SW_SHOWNORMAL);
  hl::key(VK_RETURN);
  run_loop(d);
  EXPECT_EQ(g_seen.commands, (std::vector<int16_t>{IDOK}));
}

TEST_F(ModelessTest, TheEditFieldEditsItsLineAndTellsItsParent) {
  HWND d = CreateDialogIndirect(module, &kAsk, 0, ask_proc);
  HWND field = GetDlgItem(d, 10);
  struct Step {
    std::vector<uint16_t> keys;  // pressed in order (VK_ codes), after the text is typed
    const char *typed;
    const char *after;
  };
  const Step steps[] = {
      {{}, "abc", "abc"},                  // replaces the selected "Macro 1"
      {{VK_LEFT, VK_BACK}, "", "ac"},      // Backspace takes what is left of the caret
      {{VK_HOME, VK_DELETE}, "", "c"},     // Delete what is right of it
      {{VK_END}, "de", "cde"},             // End, then typing appends
      {{VK_HOME, VK_RIGHT}, "X", "cXde"},  // typing inserts at the caret
  };
  for (const Step &s : steps) {
    for (uint16_t k : s.keys) hl::key(k);
    hl::type(s.typed);
    run_loop(d);
    EXPECT_EQ(field_text(d), s.after);
  }
  EXPECT_FALSE(g_seen.edit_codes.empty());
  for (uint16_t code : g_seen.edit_codes)
    EXPECT_TRUE(code == EN_CHANGE || code == EN_SETFOCUS || code == EN_KILLFOCUS) << code;
  // The caret stands in the field at the text's end.
  hl::key(VK_END);
  run_loop(d);
  RECT r;
  GetWindowRect(field, &r);
  EXPECT_EQ(hl::caret().owner, field);
  EXPECT_EQ(hl::caret().x, r.left + 4);
  // A limit cuts what is typed beyond it, and what is set.
  SendMessage(field, EM_LIMITTEXT, 5, 0);
  hl::type("xyz");
  run_loop(d);
  EXPECT_EQ(field_text(d), "cXdex");
  SetDlgItemText(d, 10, "a longer text");
  EXPECT_EQ(field_text(d), "a lon");
  // Shift with an arrow selects; typing replaces the selection.
  hl::key(VK_HOME);
  hl::key(VK_RIGHT, hl::SHIFT);
  hl::key(VK_RIGHT, hl::SHIFT);
  hl::type("Z");
  run_loop(d);
  EXPECT_EQ(field_text(d), "Zlon");
  EXPECT_EQ(SendMessage(field, EM_GETSEL, 0, 0), MAKELONG(1, 1));
}

TEST_F(ModelessTest, ALongTextScrollsUnderTheCaretAndAClickPlacesIt) {
  HWND d = CreateDialogIndirect(module, &kAsk, 0, ask_proc);
  HWND field = GetDlgItem(d, 10);
  RECT r;
  GetWindowRect(field, &r);
  const int width = r.right - r.left;
  const std::string text(static_cast<size_t>(width) + 5, 'a');
  hl::type(text + "Z");
  run_loop(d);
  hl::pump();
  // The end shows, the caret just after it.
  EXPECT_EQ(hl::text_at(r.left + width - 2, r.top, 1), "Z") << plat::screen_text();
  EXPECT_EQ(hl::caret().x, r.right - 1);
  hl::key(VK_HOME);
  hl::click(r.left + 2, r.top);
  hl::type("-");
  run_loop(d);
  EXPECT_EQ(field_text(d), "aa-" + text.substr(2) + "Z");
}

TEST_F(ModelessTest, ATopmostWindowStaysAboveTheActiveOne) {
  HWND top = plain(0, 0, 10, 3, WS_EX_TOPMOST);
  HWND other = plain(0, 0, 20, 5);
  SetActiveWindow(other);
  hl::pump();
  EXPECT_EQ(WindowFromPoint(POINT{1, 1}), top);
  EXPECT_EQ(GetActiveWindow(), other);
  HWND later = plain(0, 0, 20, 5);
  EXPECT_EQ(WindowFromPoint(POINT{1, 1}), top);
  EXPECT_EQ(GetActiveWindow(), later);
}

TEST_F(ModelessTest, AWindowThatDoesNotActivateNeverTakesTheFocusOrAClick) {
  HWND below = plain(0, 0, 30, 10);
  HWND letters = plain(2, 2, 3, 1, WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE);
  EXPECT_TRUE(IsWindowVisible(letters));
  EXPECT_EQ(GetActiveWindow(), below);
  EXPECT_EQ(GetFocus(), below);
  SetFocus(letters);
  SetActiveWindow(letters);
  EXPECT_EQ(GetFocus(), below);
  EXPECT_EQ(GetActiveWindow(), below);
  // A click on it reaches the window below.
  EXPECT_EQ(WindowFromPoint(POINT{3, 2}), below);
  // When the last window goes, it does not become the active one either.
  DestroyWindow(below);
  EXPECT_EQ(GetActiveWindow(), 0);
  EXPECT_EQ(GetFocus(), 0);
}

TEST_F(ModelessTest, TheHeadlessScreenShowsTheWindows) {
  EXPECT_TRUE(plat::ui_shows_windows());
}
