// Dialogs from templates, the dialog manager, list boxes and message boxes on the headless backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/resources.h"
#include "platform/window/api.h"
#include "platform/window/headless.h"
#include "tests/support/idle_script.h"

namespace hl = plat::headless;

namespace {

// An error dialog shaped like the data base's: "More..." steps through entries and disables itself.
const plat::DialogItemTemplate kErrItems[] = {
    {"static", "*", 6008, 5, 5, 25, 25, SS_ICON},
    {"static", "", 6023, 35, 5, 110, 24, SS_LEFT},
    {"static", "", 6002, 5, 30, 130, 8, SS_RIGHT},
    {"button", "More...", 6025, 80, 50, 30, 15, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", "OK", 1, 115, 50, 30, 15, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
// There is no item with id 2 here, so the dialog has no Cancel button. The Escape test depends on
// that.
const plat::DialogTemplate kErr{
    WS_POPUP | WS_CAPTION | WS_BORDER, 10, 10, 150, 70, "Morix Error", kErrItems};

// A criteria dialog: plain (not self-toggling) check boxes in a group box, OK, Cancel, disabled
// Help.
const plat::DialogItemTemplate kSelItems[] = {
    {"button", "Select types", -1, 5, 5, 70, 62, BS_GROUPBOX},
    {"button", "&Macro", 6132, 10, 18, 60, 10, BS_CHECKBOX | WS_TABSTOP | WS_GROUP},
    {"button", "&Hotkey", 6131, 10, 30, 60, 10, BS_CHECKBOX},
    {"button", "&Free", 6130, 10, 42, 60, 10, BS_CHECKBOX},
    {"button", "&Unused", 6133, 10, 54, 60, 10, BS_CHECKBOX},
    {"button", "&OK", 1, 80, 10, 30, 15, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
    {"button", "&Cancel", 2, 80, 30, 30, 15, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", "&Help", 6003, 80, 50, 30, 15, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED},
};
// WS_GROUP on Macro and OK splits the controls into two groups for the arrow keys. Of the check
// boxes, Macro alone carries WS_TABSTOP, so Tab reaches the boxes there and the arrows do the
// rest.
const plat::DialogTemplate kSel{WS_POPUP | WS_CAPTION, 10,       10, 115, 70,
                                "Selection criteria",  kSelItems};

// A help dialog: a notifying list box and three buttons.
const plat::DialogItemTemplate kHelpItems[] = {
    {"listbox", "", 6075, 2, 2, 250, 140, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
    {"button", "&Index", 6073, 145, 145, 30, 15, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", "&Topic", 6071, 180, 145, 30, 15, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", "&Cancel", 2, 215, 145, 30, 15, BS_PUSHBUTTON | WS_TABSTOP},
};
// LBS_NOTIFY is what makes the list box report selections and double clicks to the dialog. Without
// it help_proc would see button commands only.
const plat::DialogTemplate kHelp{WS_POPUP | WS_CAPTION, 10, 10, 254, 163, "Morix Help", kHelpItems};

struct Command {
  int16_t id;
  uint16_t code;
};
// Shared by the dialog procedures and the tests, in order of arrival. SetUp() clears it, so a test
// sees its own commands.
std::vector<Command> g_commands;
// The criteria ticked at the moment, one bit per check box. SetUp() does not touch it, so a test
// using sel_proc sets it first.
uint16_t g_mask;
// Index of the entry on show in err_proc, counting down from the newest to 0, the oldest.
int g_shown;

BOOL err_proc(HWND d, uint16_t msg, WPARAM wp, LPARAM) {
  static const char *entries[] = {"oldest entry", "middle entry", "newest entry"};
  if (msg == WM_INITDIALOG) {
    SendDlgItemMessage(d, 6008, STM_SETICON, LoadIcon(0, IDI_HAND), 0);
    SetFocus(GetDlgItem(d, 1));
    // 3 is one past the last index, so the first "More..." command brings it to 2, the newest
    // entry.
    g_shown = 3;
    // Posted, not sent, so the first entry is filled in by the ordinary command path once the
    // initialisation is over. It also shows up in g_commands like a real press.
    PostMessage(d, WM_COMMAND, 6025, 0);
    // FALSE tells the dialog manager that the focus has been set here and must be left alone.
    return FALSE;
  }
  if (msg == WM_COMMAND) {
    g_commands.push_back({static_cast<int16_t>(wp), 0});
    if (wp == 1) {
      EndDialog(d, 1);
      return TRUE;
    }
    if (wp == 6025) {
      // The values run 3, 2, 1, 0. At 0 the button is disabled, because one more press would make
      // the index -1 and read before the start of entries. The focus moves to OK since a disabled
      // button should not keep it.
      if (--g_shown == 0) {
        EnableWindow(GetDlgItem(d, 6025), FALSE);
        SetFocus(GetDlgItem(d, 1));
      }
      SetDlgItemText(d, 6023, entries[g_shown]);
      SetDlgItemText(d, 6002, "C:\\MORIX\\MACROS.MXM");
      return TRUE;
    }
  }
  return FALSE;
}

// Pairs a check box id with its bit in g_mask. Both the initial ticks and the toggling go through
// this table, so a new box needs just a row here.
const struct {
  int16_t id;
  uint16_t bit;
} kSelBits[] = {{6132, 0x0020}, {6131, 0x0010}, {6130, 0x0800}, {6133, 0x0040}};

// The boxes are plain BS_CHECKBOX and do not change by themselves. The procedure flips the bit in
// g_mask and then sets the tick from it, so g_mask leads and the screen follows.
BOOL sel_proc(HWND d, uint16_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    for (auto &b : kSelBits)
      if (g_mask & b.bit) SendMessage(GetDlgItem(d, b.id), BM_SETCHECK, 1, 0);
    SetFocus(GetDlgItem(d, 2));
    return FALSE;
  }
  if (msg == WM_COMMAND) {
    g_commands.push_back({static_cast<int16_t>(wp), HIWORD(static_cast<uint32_t>(lp))});
    if (wp == 1) EndDialog(d, 1);
    if (wp == 2) EndDialog(d, 0);
    for (auto &b : kSelBits)
      if (wp == static_cast<WPARAM>(b.id) && HIWORD(static_cast<uint32_t>(lp)) == 0) {
        // Reached for a notification code of 0 only, which is BN_CLICKED. Any other notification
        // from a box must not toggle it.
        g_mask ^= b.bit;
        SendMessage(GetDlgItem(d, b.id), BM_SETCHECK, (g_mask & b.bit) ? 1 : 0, 0);
      }
  }
  return FALSE;
}

// Gives each test a fresh headless screen of 80 by 25 cells, a clock that does not follow real
// time, and the three templates registered under one module.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::clock::use_virtual(1000);
    plat::ui_start_headless(80, 25);
    g_commands.clear();
    module = plat::RegisterModule("DLGTEST");
    plat::RegisterResource(module, plat::ResourceKind::Dialog, "DLG_ERR", &kErr);
    plat::RegisterResource(module, plat::ResourceKind::Dialog, "DLG_FV_SEL", &kSel);
    plat::RegisterResource(module, plat::ResourceKind::Dialog, "DLG_HELP", &kHelp);
  }
  // Runs the script step by step from the idle hook, each step with the dialog on the screen.
  void script(std::vector<std::function<void()>> steps) {
    // DialogBox() does not return while its dialog is open, so the script has to be in place
    // before that call and its steps act from inside it.
    testsupport::script_idle(std::move(steps));
  }
  HINSTANCE module = 0;
};

TEST_F(DialogTest, ErrorDialogStepsToTheOldestEntryDisablesMoreAndEndsWithEnter) {
  std::string first, last;
  bool more_enabled_at_end = true;
  HWND focus_at_end = 0;
  // Press "More..." twice by its position, then Enter (the default button, OK).
  script({
      [&] {
        // By the first idle moment the command posted in WM_INITDIALOG has been handled, so the
        // newest entry is already on the screen.
        first = plat::screen_text();
        POINT more = hl::find("More...");
        hl::click(more.x, more.y);
      },
      [&] {
        POINT more = hl::find("More...");
        hl::click(more.x, more.y);
      },
      [&] {
        last = plat::screen_text();
        HWND d = GetActiveWindow();
        more_enabled_at_end = IsWindowEnabled(GetDlgItem(d, 6025));
        // Keeps a nonzero value only when OK has the focus, which the check after the dialog
        // relies on.
        focus_at_end = GetDlgItem(d, 1) == GetFocus() ? GetFocus() : 0;
        hl::key(VK_RETURN);
      },
  });
  // The name is given in lower case although it was registered as "DLG_ERR", so this also covers
  // lookup without regard to case.
  int16_t r = DialogBox(module, "dlg_err", 0, MakeProcInstance(err_proc, module));
  EXPECT_EQ(r, 1);
  EXPECT_NE(first.find("newest entry"), std::string::npos) << first;
  EXPECT_NE(first.find("Morix Error"), std::string::npos);
  EXPECT_NE(first.find(" X "), std::string::npos);  // the stop icon
  EXPECT_NE(first.find("C:\\MORIX\\MACROS.MXM"), std::string::npos);
  EXPECT_NE(last.find("oldest entry"), std::string::npos) << last;
  EXPECT_FALSE(more_enabled_at_end);
  EXPECT_NE(focus_at_end, 0);
  std::vector<int16_t> ids;
  for (auto &c : g_commands) ids.push_back(c.id);
  // The first 6025 is the one posted at initialisation, the next two are the clicks, and 1 is OK
  // pressed through Enter.
  std::vector<int16_t> want{6025, 6025, 6025, 1};
  EXPECT_EQ(ids, want);
}

TEST_F(DialogTest, EscapeSendsCancelWhichADialogWithoutCancelMayIgnore) {
  script({[] { hl::key(VK_ESCAPE); }, [] { hl::key(VK_RETURN); }});
  EXPECT_EQ(DialogBox(module, "DLG_ERR", 0, err_proc), 1);
  ASSERT_GE(g_commands.size(), 2u);
  // The command before last is the Escape. err_proc has no branch for it, so the dialog stays open
  // until Enter sends IDOK.
  EXPECT_EQ(g_commands[g_commands.size() - 2].id, IDCANCEL);
  EXPECT_EQ(g_commands.back().id, IDOK);
}

TEST_F(DialogTest, CriteriaDialogTogglesWithMnemonicsClicksAndSpaceAndCancelReturnsZero) {
  // Macro starts ticked. The script then takes the mask from 0x0020 to 0x0030 with Hotkey, 0x0830
  // with Free, 0x0810 when Macro goes off, and back to 0x0830.
  g_mask = 0x0020;
  std::string initial;
  HWND focus_at_start = 0, cancel = 0;
  script({
      [&] {
        initial = plat::screen_text();
        focus_at_start = GetFocus();
        cancel = GetDlgItem(GetActiveWindow(), 2);
        hl::key('H', hl::ALT);  // Hotkey on
      },
      [] { hl::type("f"); },  // plain letter while a button has the focus: Free on
      [] {
        POINT macro = hl::find("Macro");
        hl::click(macro.x, macro.y);  // Macro off
      },
      [] { hl::key(VK_SPACE); },  // the clicked box has the focus now: Macro on again
      [] { hl::key(VK_ESCAPE); },
  });
  int16_t r = DialogBox(module, "DLG_FV_SEL", 0, sel_proc);
  EXPECT_EQ(r, 0);
  EXPECT_NE(initial.find("[X] Macro"), std::string::npos) << initial;
  EXPECT_NE(initial.find("[ ] Hotkey"), std::string::npos);
  EXPECT_EQ(focus_at_start, cancel);  // WM_INITDIALOG returned FALSE after setting the focus
  EXPECT_EQ(g_mask, 0x0020 | 0x0010 | 0x0800);
  std::vector<int16_t> ids;
  for (auto &c : g_commands) {
    ids.push_back(c.id);
    EXPECT_EQ(c.code, BN_CLICKED);
  }
  // 6132 appears twice, once for the click and once for Space. The final 2 is the Escape,
  // delivered as a press of Cancel.
  std::vector<int16_t> want{6131, 6130, 6132, 6132, 2};
  EXPECT_EQ(ids, want);
}

TEST_F(DialogTest, TabSkipsDisabledAndNonTabStopControlsAndEnterPressesTheFocusedButton) {
  g_mask = 0;
  std::vector<int16_t> focus_ids;
  // Each step notes the focus before it presses its key, so a noted id shows the effect of the key
  // in the step before.
  auto note = [&] { focus_ids.push_back(GetDlgCtrlID(GetFocus())); };
  script({
      [&] {
        note();
        hl::key(VK_TAB);
      },
      [&] {
        note();
        hl::key(VK_TAB);
      },
      [&] {
        note();
        hl::key(VK_TAB);
      },
      [&] {
        note();
        hl::key(VK_TAB, hl::SHIFT);
      },
      [&] {
        note();
        hl::key(VK_DOWN);
      },  // arrows stay inside the group of OK, Cancel and Help
      [&] {
        note();
        hl::key(VK_RETURN);
      },
  });
  EXPECT_EQ(DialogBox(module, "DLG_FV_SEL", 0, sel_proc), 0);
  // Tab stops: Macro, OK, Cancel (Help is disabled, the other check boxes are no tab stops).
  std::vector<int16_t> want{2, 6132, 1, 2, 1, 2};
  // Starting on Cancel, Tab passes the disabled Help and wraps to Macro, then goes to OK and
  // Cancel. Shift+Tab steps back to OK, and Down moves on to Cancel within the group.
  EXPECT_EQ(focus_ids, want);
  EXPECT_EQ(g_commands.back().id, IDCANCEL);  // Enter pressed the focused Cancel button
}

TEST_F(DialogTest, ArrowsMoveThroughTheCheckBoxesOfAGroup) {
  g_mask = 0;
  std::vector<int16_t> focus_ids;
  auto note = [&] { focus_ids.push_back(GetDlgCtrlID(GetFocus())); };
  script({
      [&] { hl::key(VK_TAB); },
      [&] {
        note();
        hl::key(VK_DOWN);
      },
      [&] {
        note();
        hl::key(VK_DOWN);
      },
      [&] {
        note();
        // From Free, three steps up go to Hotkey, to Macro and then round to Unused, the last box
        // of the group. The focus does not leave for the buttons.
        hl::key(VK_UP);
        hl::key(VK_UP);
        hl::key(VK_UP);
      },
      [&] {
        note();
        hl::key(VK_ESCAPE);
      },
  });
  DialogBox(module, "DLG_FV_SEL", 0, sel_proc);
  std::vector<int16_t> want{6132, 6131, 6130, 6133};
  EXPECT_EQ(focus_ids, want);
}

// A check box does not take Enter for itself, so the key goes to OK, the default button. In the
// Tab test above, the focused push button took it instead.
TEST_F(DialogTest, EnterWithFocusOnACheckBoxPressesTheDefaultButton) {
  g_mask = 0;
  script({[] { hl::key(VK_TAB); }, [] { hl::key(VK_RETURN); }});
  EXPECT_EQ(DialogBox(module, "DLG_FV_SEL", 0, sel_proc), 1);
  EXPECT_EQ(g_commands.back().id, IDOK);
}

TEST_F(DialogTest, OwnerIsDisabledWhileTheDialogRunsAndGetsTheFocusBack) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "owner";
  RegisterClass(&wc);
  HWND owner = CreateWindow("owner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 60, 20, 0, 0,
                            0, nullptr);
  // The visible owner has the focus before the dialog opens. This is the state that has to be
  // restored at the end.
  ASSERT_EQ(GetFocus(), owner);
  bool enabled_during = true;
  RECT dlg_rect{};
  // These values exist only while the dialog is up, so they are collected from the idle step.
  script({[&] {
    enabled_during = IsWindowEnabled(owner);
    GetWindowRect(GetActiveWindow(), &dlg_rect);
    hl::key(VK_RETURN);
  }});
  EXPECT_EQ(DialogBox(module, "DLG_ERR", owner, err_proc), 1);
  EXPECT_FALSE(enabled_during);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetFocus(), owner);
  EXPECT_EQ(GetActiveWindow(), owner);
  // At 10,10 dialog units of the owner's client area (1,1): cell 1 + 2, 1 + 1; 150 by 70 units is
  // 38 by 9 cells of client area (rounded up), framed.
  EXPECT_EQ(dlg_rect.left, 3);
  EXPECT_EQ(dlg_rect.top, 2);
  // A cell is 4 units wide and 8 high: 150 / 4 = 37.5 rounds up to 38, and 70 / 8 = 8.75 to 9. One
  // frame cell on either side makes 40 and 11.
  EXPECT_EQ(dlg_rect.right - dlg_rect.left, 40);
  EXPECT_EQ(dlg_rect.bottom - dlg_rect.top, 11);
}

// -1 means that no dialog was opened, either for want of the template or because 4321 is no
// window. It differs from 0, which a dialog can end with.
TEST_F(DialogTest, MissingTemplateOrBadOwnerGivesMinusOne) {
  EXPECT_EQ(DialogBox(module, "DLG_NONE", 0, err_proc), -1);
  EXPECT_EQ(DialogBox(module, "DLG_ERR", 4321, err_proc), -1);
}

TEST_F(DialogTest, ExhaustedInputEndsTheDialogWithZeroAndTheQuitReachesTheProgramLoop) {
  // No script is set, so the headless input runs dry and that counts as a quit. DialogBox() must
  // not swallow it: the GetMessage() below still has to see WM_QUIT.
  EXPECT_EQ(DialogBox(module, "DLG_ERR", 0, err_proc), 0);
  MSG m;
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  // A program that quits while a dialog is open: the dialog ends and the quit is passed on.
  plat::ui_start_headless(80, 25);
  script({[] { PostQuitMessage(9); }});
  EXPECT_EQ(DialogBox(module, "DLG_ERR", 0, err_proc), 0);
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  // The exit code given to PostQuitMessage() has to survive the dialog's own message loop.
  EXPECT_EQ(m.wParam, 9);
}

// ---- List boxes ----

std::vector<std::pair<int16_t, uint16_t>> g_list_events;
// How many titles help_proc adds at WM_INITDIALOG. It is not reset between tests, so a list test
// sets it before opening the dialog.
int g_fill_at_init = 3;

BOOL help_proc(HWND d, uint16_t msg, WPARAM wp, LPARAM lp) {
  HWND list = GetDlgItem(d, 6075);
  if (msg == WM_INITDIALOG) {
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // Drawing is off while the list is filled. What changes in that time is not drawn, hence the
    // InvalidateRect() once it is on again.
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < g_fill_at_init; ++i) {
      std::string t = "Title " + std::to_string(i);
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, FALSE);
    EnableWindow(GetDlgItem(d, 6071), FALSE);
    SetFocus(GetDlgItem(d, 2));
    return FALSE;
  }
  if (msg == WM_COMMAND) {
    // The high word of lParam tells a button press from the list box's notifications, so both can
    // share one log.
    g_list_events.emplace_back(static_cast<int16_t>(wp), HIWORD(static_cast<uint32_t>(lp)));
    if (wp == 2) EndDialog(d, 1);
  }
  return FALSE;
}

TEST_F(DialogTest, ListBoxNotifiesSelectionAndDoubleClickAndAnswersItsMessages) {
  g_list_events.clear();
  g_fill_at_init = 30;
  // The starting values differ from the expected ones, so a step that did not run shows up as a
  // failure.
  int16_t sel_after_click = -5, count = 0, none = 0, bad = 0;
  std::string screen;
  script({
      [&] {
        HWND list = GetDlgItem(GetActiveWindow(), 6075);
        none = static_cast<int16_t>(SendMessage(list, LB_GETCURSEL, 0, 0));
        // With 30 entries the last index is 29, so 40 is refused. No selection is made by it, and
        // the event log stays empty.
        bad = static_cast<int16_t>(SendMessage(list, LB_SETCURSEL, 40, 0));
        count = static_cast<int16_t>(SendMessage(list, LB_GETCOUNT, 0, 0));
        screen = plat::screen_text();
        POINT t = hl::find("Title 2");
        hl::double_click(t.x, t.y);
      },
      [&] {
        HWND list = GetDlgItem(GetActiveWindow(), 6075);
        sel_after_click = static_cast<int16_t>(SendMessage(list, LB_GETCURSEL, 0, 0));
        hl::key(VK_DOWN);  // the list has the focus after the click
      },
      [] { hl::key(VK_ESCAPE); },
  });
  EXPECT_EQ(DialogBox(module, "DLG_HELP", 0, help_proc), 1);
  EXPECT_EQ(none, LB_ERR);
  EXPECT_EQ(bad, LB_ERR);
  EXPECT_EQ(count, 30);
  EXPECT_NE(screen.find("Title 0"), std::string::npos) << screen;
  EXPECT_EQ(sel_after_click, 2);
  std::vector<std::pair<int16_t, uint16_t>> want{
      {6075, LBN_SELCHANGE}, {6075, LBN_DBLCLK}, {6075, LBN_SELCHANGE}, {2, BN_CLICKED}};
  // The double click reports its first press as a selection change and then the double click
  // itself. Down moves the selection once more, and Escape arrives as Cancel.
  EXPECT_EQ(g_list_events, want);
}

TEST_F(DialogTest, ListBoxReportsNoRoomAndDefersDrawingWhileRedrawIsOff) {
  g_list_events.clear();
  g_fill_at_init = 0;
  // Leaves room for two strings, so the third LB_ADDSTRING below must answer LB_ERRSPACE, not an
  // index.
  hl::listbox_capacity(2);
  std::vector<int16_t> results;
  std::string while_off, after_on;
  script({
      [&] {
        HWND list = GetDlgItem(GetActiveWindow(), 6075);
        SendMessage(list, WM_SETREDRAW, FALSE, 0);
        for (const char *t : {"alpha", "beta", "gamma"})
          results.push_back(static_cast<int16_t>(
              SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t))));
      },
      [&] {
        // This is a later idle step than the one that added the strings, so the screen had its
        // chance to be redrawn and must still not show them.
        while_off = plat::screen_text();
        HWND list = GetDlgItem(GetActiveWindow(), 6075);
        SendMessage(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, FALSE);
      },
      [&] {
        after_on = plat::screen_text();
        hl::key(VK_ESCAPE);
      },
  });
  DialogBox(module, "DLG_HELP", 0, help_proc);
  std::vector<int16_t> want{0, 1, LB_ERRSPACE};
  EXPECT_EQ(results, want);
  EXPECT_EQ(while_off.find("alpha"), std::string::npos);
  EXPECT_NE(after_on.find("alpha"), std::string::npos);
  // The refused string must not turn up once drawing is on again.
  EXPECT_EQ(after_on.find("gamma"), std::string::npos);
}

// ---- Message boxes ----

TEST_F(DialogTest, MessageBoxResultsByStyleAndKey) {
  struct Case {
    uint16_t style;
    // Key code and modifier state of each key, in the order pressed.
    std::vector<std::pair<uint16_t, unsigned>> keys;
    int16_t result;
  };
  // Escape answers a box with a lone OK, but does nothing in a Yes/No box, which has no Cancel.
  // That row therefore needs the N to end. The MB_DEFBUTTON rows show Enter taking the second or
  // third button.
  const Case cases[] = {
      {MB_OK, {{VK_RETURN, 0}}, IDOK},
      {MB_OK | MB_ICONEXCLAMATION, {{VK_ESCAPE, 0}}, IDOK},
      {MB_OKCANCEL, {{VK_ESCAPE, 0}}, IDCANCEL},
      {MB_OKCANCEL, {{VK_TAB, 0}, {VK_RETURN, 0}}, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, {{VK_ESCAPE, 0}, {'N', 0}}, IDNO},
      {MB_YESNO, {{'Y', hl::ALT}}, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, {{VK_RETURN, 0}}, IDNO},
      {MB_RETRYCANCEL, {{'R', 0}}, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {{VK_RETURN, 0}}, IDIGNORE},
  };
  for (const Case &c : cases) {
    // A fresh screen and input for each case, so that a key left over from one box cannot answer
    // the next.
    plat::ui_start_headless(80, 25);
    for (auto &k : c.keys) hl::key(k.first, k.second);
    EXPECT_EQ(MessageBox(0, "Question?", "Caption", c.style), c.result) << "style " << c.style;
  }
}

TEST_F(DialogTest, MessageBoxShowsTextCaptionAndIconAndSystemModalKeepsOtherWindowsOut) {
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, uint16_t m, WPARAM w, LPARAM l) -> LRESULT {
    // Any press that gets through leaves a mark with id -1, so an empty log afterwards proves that
    // the window saw nothing.
    if (m == WM_LBUTTONDOWN) g_commands.push_back({-1, 0});
    return DefWindowProc(h, m, w, l);
  };
  wc.lpszClassName = "behind";
  RegisterClass(&wc);
  // The window covers rows 20 to 24 across the full width, so the click at 10,22 below lands on
  // it.
  ASSERT_NE(CreateWindow("behind", "Other", WS_POPUP | WS_VISIBLE, 0, 20, 80, 5, 0, 0, 0, nullptr),
            0);
  std::string screen;
  HWND modal = 0;
  script({[&] {
            screen = plat::screen_text();
            // Read while the box is open, because the system modal window is expected to be 0
            // again once it has closed.
            modal = GetSysModalWindow();
            hl::click(10, 22);  // on the other window: ignored
          },
          [] { hl::key(VK_RETURN); }});
  EXPECT_EQ(MessageBox(0, "Picked entry is not a macro", "Morix Warning!",
                       MB_ICONEXCLAMATION | MB_SYSTEMMODAL),
            IDOK);
  EXPECT_NE(screen.find("Picked entry is not a macro"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Morix Warning!"), std::string::npos);
  EXPECT_NE(screen.find(" ! "), std::string::npos);
  EXPECT_NE(modal, 0);
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(GetSysModalWindow(), 0);  // gone with the box
}

// System modal windows nest: setting one returns the one it replaces, and 0 means there was none.
TEST_F(DialogTest, SetSysModalWindowReturnsThePreviousOne) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "modal";
  RegisterClass(&wc);
  HWND a = CreateWindow("modal", "A", WS_POPUP | WS_VISIBLE, 0, 0, 10, 5, 0, 0, 0, nullptr);
  HWND b = CreateWindow("modal", "B", WS_POPUP | WS_VISIBLE, 20, 0, 10, 5, 0, 0, 0, nullptr);
  EXPECT_EQ(SetSysModalWindow(a), 0);
  EXPECT_EQ(SetSysModalWindow(b), a);
  EXPECT_EQ(GetSysModalWindow(), b);
  DestroyWindow(b);
  EXPECT_EQ(GetSysModalWindow(), a);  // the one before comes back
  // With both windows destroyed nothing is left to come back, so the answer is 0 again.
  DestroyWindow(a);
  EXPECT_EQ(GetSysModalWindow(), 0);
}

}  // namespace
