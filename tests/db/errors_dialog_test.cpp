// The error dialog, the question box, the assertion reporter, window placement and the busy cursor,
// on the headless backend.
#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "platform/fault.h"
#include "platform/instance.h"
#include "platform/window/api.h"
#include "platform/window/headless.h"
#include "tests/support/idle_script.h"

namespace hl = plat::headless;
using dbtest::errors;

namespace {

// Adds a headless 80 by 25 screen and a scripted user to the data base fixture. The calls under
// test block until their box is closed, so a test installs its steps first, and they run from the
// idle hook inside that call. Steps copy what they see into locals of the test and press a key to
// close the box; the expectations follow once the call has returned.
class DialogFixture : public dbtest::DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    plat::ui_start_headless(80, 25);
  }
  // The hook goes first, because scripted steps hold references to locals of the test body, which
  // no longer exist here. The base class then ends the data base and zeroes the state with no
  // window left up.
  void TearDown() override {
    hl::set_idle(nullptr);
    plat::ui_stop();
    DbFixture::TearDown();
  }
  // Runs the steps one by one from the idle hook, each with the dialog or box on the screen.
  void script(std::vector<std::function<void()>> steps) {
    // Each call replaces the counter, so steps_run() speaks for the latest script only.
    steps_run_ = testsupport::script_idle(std::move(steps));
  }
  size_t steps_run() const { return steps_run_ ? *steps_run_ : 0; }
  // Whether the call put up something to wait for: a dialog or box runs the idle hook in its loop.
  template <typename Call>
  static bool waits(Call call) {
    bool waited = false;
    // This takes the place of any installed script, and is removed again below because it refers
    // to a local of this function.
    hl::set_idle([&] {
      waited = true;
      return false;
    });
    call();
    hl::set_idle(nullptr);
    return waited;
  }

  // Works only from within a step, while the dialog is the active window. Control 6023 carries the
  // message, 6002 the detail and 6025 is the More button. Text beyond 199 characters would be cut
  // here.
  static std::string item(int16_t id) {
    char text[200];
    GetDlgItemText(GetActiveWindow(), id, text, sizeof text);
    return text;
  }
  static bool more_enabled() { return IsWindowEnabled(GetDlgItem(GetActiveWindow(), 6025)) != 0; }
  static bool focus_on_ok() { return GetFocus() == GetDlgItem(GetActiveWindow(), IDOK); }
  // Finds the button by its label on the screen and clicks there, so the press takes the same
  // route as a user's mouse.
  static void press_more() {
    POINT more = hl::find("More...");
    hl::click(more.x, more.y);
  }
  // The lock is let go while the user is asked: nothing of this thread holds it.
  static int lock_depth() {
    // release_all() tells how many levels this thread held; taking the same number back leaves the
    // lock as it was found.
    int depth = plat::instance::release_all();
    plat::instance::reacquire(depth);
    return depth;
  }

  std::shared_ptr<const size_t> steps_run_;
};

class ErrorDialogTest : public DialogFixture {};

TEST_F(ErrorDialogTest, EmptyStackShowsNothing) {
  EXPECT_FALSE(waits([] { MERR_UP(0, 0); }));
  EXPECT_EQ(MERR_STATE(), 0);
}

// MERR_STATE() is 1 while a report waits, 0 while its dialog is up and 0 once the dialog has
// emptied the stack. The middle value can only be taken inside the step.
TEST_F(ErrorDialogTest, OneEntryHasMoreDisabledFromTheStart) {
  DB_SET_FNAME("C:\\MACROS\\WORK.MXM");
  MERROR(7053);
  EXPECT_EQ(MERR_STATE(), 1);
  std::string message, detail, caption;
  bool more = true, ok_focus = false;
  int16_t state_during = -1;
  int depth = -1;
  script({[&] {
    message = item(6023);
    detail = item(6002);
    char text[40];
    GetWindowText(GetActiveWindow(), text, sizeof text);
    caption = text;
    more = more_enabled();
    ok_focus = focus_on_ok();
    state_during = MERR_STATE();
    depth = lock_depth();
    hl::key(VK_RETURN);
  }});
  MERR_UP(0, 0);
  EXPECT_EQ(steps_run(), 1u);
  EXPECT_EQ(message, "Error locking index block in memory");
  EXPECT_EQ(detail, "C:\\MACROS\\WORK.MXM");
  EXPECT_EQ(caption, "Morix Error");
  EXPECT_FALSE(more);
  EXPECT_TRUE(ok_focus);
  EXPECT_EQ(state_during, 0);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(MERR_STATE(), 0);
  EXPECT_TRUE(errors().empty());
  db::Access a;
  EXPECT_EQ(a->errors.dialog_open, 0);
  // The text buffer lives only as long as the dialog.
  EXPECT_FALSE(a->errors.text.exists());
}

// The stack holds 2 and then 7111, and the dialog starts at the newest. More moves to 2, whose
// text is the system's message for that error number, and there it disables itself because nothing
// older is left. Focus has to return to OK, or the Enter key would have no usable button.
TEST_F(ErrorDialogTest, MoreStepsToTheOlderEntryAndDisablesItself) {
  DB_SET_FNAME("C:\\MACROS\\WORK.MXM");
  MERROR(2);
  MERR_PUSH(7111);
  std::string first, first_detail, second, second_detail, screen;
  bool more_first = false, more_second = true, ok_focus = false;
  script({[&] {
            first = item(6023);
            first_detail = item(6002);
            more_first = more_enabled();
            screen = plat::screen_text();
            press_more();
          },
          [&] {
            // Read in a separate step, so that the dialog has had its turn to handle the click.
            second = item(6023);
            second_detail = item(6002);
            more_second = more_enabled();
            ok_focus = focus_on_ok();
            hl::key(VK_RETURN);
          }});
  MERR_UP(0, 0);
  EXPECT_EQ(first, "Error reading from macro file");
  EXPECT_EQ(first_detail, "C:\\MACROS\\WORK.MXM");
  EXPECT_TRUE(more_first);
  EXPECT_NE(screen.find("Morix Error"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" X "), std::string::npos) << "the stop icon\n" << screen;
  EXPECT_EQ(second, "No such file or directory");
  EXPECT_EQ(second_detail, "C:\\MACROS\\WORK.MXM");
  EXPECT_FALSE(more_second);
  EXPECT_TRUE(ok_focus);
  EXPECT_TRUE(errors().empty());
}

TEST_F(ErrorDialogTest, DetailTextAndLongFileNames) {
  const std::string name = "C:\\" + std::string(120, 'D') + ".MXM";  // 127 characters
  ASSERT_EQ(DB_SET_FNAME(name.c_str()), 1);
  MERROR(7066);
  MERR_PUSH(7039);
  // Replaces the detail of the newest entry, 7039, only; 7066 below it keeps the file name.
  MERR_STRING("NEW.MXM");
  std::string top, below;
  script({[&] {
            top = item(6002);
            press_more();
          },
          [&] {
            below = item(6002);
            hl::key(VK_RETURN);
          }});
  MERR_UP(0, 0);
  EXPECT_EQ(top, "NEW.MXM");
  // The dialog shows 100 characters of the 127: the 3 of the drive prefix and 97 of the letter D.
  // The helper reads up to 199, so the cut is the library's.
  EXPECT_EQ(below, name.substr(0, 100));
}

TEST_F(ErrorDialogTest, NumbersWithoutTextShowTheGeneralMessage) {
  for (int16_t n : {0, -1, -32768, 37, 5012, 6999, 7000}) {
    MERROR(n);
    // Declared inside the loop, so a dialog that fails to open leaves it empty and cannot pass on
    // the text of the previous number.
    std::string text;
    script({[&] {
      text = item(6023);
      hl::key(VK_RETURN);
    }});
    MERR_UP(0, 0);
    EXPECT_EQ(text, "An error has occurred in Morix") << n;
  }
}

// The entries are 7053 and 7010, and the dialog opens on 7010. Pushing 7005 meanwhile must not
// move its position: More still goes down to 7053, not from 7005 to 7010. Closing empties the
// whole stack, the unseen 7005 included.
TEST_F(ErrorDialogTest, SystemModalAndEntriesPushedMeanwhile) {
  MERROR(7053);
  MERR_PUSH(7010);
  HWND modal = 0, dialog = 0;
  std::string shown;
  bool more_after = true;
  script({[&] {
            modal = GetSysModalWindow();
            dialog = GetActiveWindow();
            // Another caller reports while the dialog is open: not shown, dropped on closing.
            MERR_PUSH(7005);
            MERR_UP(0, 0);  // a second dialog does not open
            press_more();
          },
          [&] {
            shown = item(6023);
            more_after = more_enabled();
            hl::key(VK_RETURN);
          }});
  MERR_UP(0, 1);
  // Checked apart from the comparison below, which would also hold if both handles were 0.
  EXPECT_NE(modal, 0);
  EXPECT_EQ(modal, dialog);
  EXPECT_EQ(shown, "Error locking index block in memory");
  EXPECT_FALSE(more_after);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(GetSysModalWindow(), 0);
}

TEST_F(ErrorDialogTest, NoTextBufferShowsTheFallbackAndKeepsTheReport) {
  MERROR(7053);
  MERR_PUSH(7010);
  std::string screen;
  int16_t state_during = -1;
  // Armed after the reports are made, so that the failing allocation is the first one MERR_UP
  // makes and not one of theirs.
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  script({[&] {
    screen = plat::screen_text();
    state_during = MERR_STATE();  // still "showing" while the box is up
    hl::key(VK_RETURN);
  }});
  MERR_UP(0, 0);
  EXPECT_NE(screen.find("memory problems likely"), std::string::npos) << screen;
  EXPECT_EQ(state_during, 0);
  EXPECT_NE(screen.find("Morix Error"), std::string::npos) << screen;
  // Nothing was shown from the stack, so it is kept whole and MERR_STATE() offers it again.
  EXPECT_EQ(errors(), (std::vector<int16_t>{7053, 7010}));
  EXPECT_EQ(MERR_STATE(), 1);
  // A later try shows it.
  std::string text;
  // No disarming is needed: the fault was used up by the first try, and this one gets its buffer.
  script({[&] {
    text = item(6023);
    hl::key(VK_RETURN);
  }});
  MERR_UP(0, 0);
  EXPECT_EQ(text, "Error allocating memory for macro index");
  EXPECT_TRUE(errors().empty());
}

// Unlike a missing text buffer, a dialog that cannot be created costs the report: the stack is
// emptied after the fallback box, and the open flag must not stay set, or no later dialog could
// open.
TEST_F(ErrorDialogTest, DialogNotCreatedShowsTheFallbackAndEmptiesTheStack) {
  MERROR(7053);
  std::string screen;
  script({[&] {
    screen = plat::screen_text();
    hl::key(VK_RETURN);
  }});
  MERR_UP(HWND(4000), 0);  // no such owner window
  EXPECT_NE(screen.find("memory problems likely"), std::string::npos) << screen;
  EXPECT_TRUE(errors().empty());
  db::Access a;
  EXPECT_EQ(a->errors.dialog_open, 0);
}

TEST_F(ErrorDialogTest, StrayMoreOnTheOldestEntryStaysInRange) {
  MERROR(7053);
  std::string text;
  script({[&] {
            // Sending the command directly gets past the disabled button. SendMessage returns
            // after the command is handled, so both have run before the next step; the cursor has
            // to stay at 0, the oldest entry, and not go to -1.
            SendMessage(GetActiveWindow(), WM_COMMAND, 6025, 0);
            SendMessage(GetActiveWindow(), WM_COMMAND, 6025, 0);
          },
          [&] {
            text = item(6023);
            hl::key(VK_RETURN);
          }});
  MERR_UP(0, 0);
  EXPECT_EQ(text, "Error locking index block in memory");
  db::Access a;
  EXPECT_EQ(a->errors.cursor, 0);
}

// The pid of a process that has ended (and been reaped).
pid_t ended_process() {
  const pid_t child = fork();
  // _exit leaves without running the exit handlers and buffered output copied from the test
  // process.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is reaped, an ended child keeps its pid and would still look alive to a check by pid.
  waitpid(child, &status, 0);
  return child;
}

TEST_F(ErrorDialogTest, OpenFlagOfAnEndedProcessIsClear) {
  MERROR(7053);
  {
    // Sets the flag by hand, with this process standing in for a live owner.
    db::Access a;
    a->errors.dialog_open = 1;
    a->errors.dialog_pid = int32_t(getpid());
  }
  // A live process showing its dialog keeps others out.
  EXPECT_EQ(MERR_STATE(), 0);
  EXPECT_FALSE(waits([] { MERR_UP(0, 0); }));
  EXPECT_EQ(errors(), (std::vector<int16_t>{7053}));

  {
    db::Access a;
    // Only the pid changes and the flag stays 1, so it is the owner's end alone that makes the
    // flag count as clear.
    a->errors.dialog_pid = int32_t(ended_process());
  }
  EXPECT_EQ(MERR_STATE(), 1);
  std::string text;
  int32_t pid_during = 0;
  script({[&] {
    text = item(6023);
    db::Access a;
    // The new dialog has taken the flag over under its own pid; closing it resets both fields.
    pid_during = a->errors.dialog_pid;
    hl::key(VK_RETURN);
  }});
  MERR_UP(0, 0);
  EXPECT_EQ(text, "Error locking index block in memory");
  EXPECT_EQ(pid_during, int32_t(getpid()));
  EXPECT_TRUE(errors().empty());
  db::Access a;
  EXPECT_EQ(a->errors.dialog_open, 0);
  EXPECT_EQ(a->errors.dialog_pid, 0);
}

class WarnBoxTest : public DialogFixture {};

TEST_F(WarnBoxTest, AsksTheNumberedQuestion) {
  std::string screen;
  int depth = -1;
  script({[&] {
    screen = plat::screen_text();
    depth = lock_depth();
    hl::key(VK_RETURN);
  }});
  EXPECT_EQ(WARN_BOX(7856, 0x0030), IDOK);
  EXPECT_NE(screen.find("The maximum number of windows of this type already exist"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Morix Warning!"), std::string::npos);
  EXPECT_NE(screen.find(" ! "), std::string::npos) << "the exclamation icon\n" << screen;
  EXPECT_EQ(depth, 0);

  // The second argument decides the buttons and the result: with MB_YESNO the key N answers IDNO.
  script({[&] { hl::key('N'); }});
  EXPECT_EQ(WARN_BOX(5012, MB_YESNO), IDNO);
}

// Two numbers have no string, and 7856 has one but loses its first or second allocation. The
// fallback box answers IDOK even when MB_YESNO was asked for, so callers can get a result that is
// neither IDYES nor IDNO.
TEST_F(WarnBoxTest, MissingStringOrMemoryShowsTheFallback) {
  struct Case {
    int16_t number;
    unsigned alloc_fault;  // 0: none
  } cases[] = {{7000, 0}, {-3, 0}, {7856, 1}, {7856, 2}};
  for (const Case &c : cases) {
    if (c.alloc_fault) plat::fault::arm(plat::fault::Op::Alloc, c.alloc_fault);
    std::string screen;
    script({[&] {
      screen = plat::screen_text();
      hl::key(VK_RETURN);
    }});
    EXPECT_EQ(WARN_BOX(c.number, MB_YESNO), IDOK) << c.number;
    EXPECT_NE(screen.find("memory problems likely"), std::string::npos) << c.number << "\n"
                                                                        << screen;
    // Keeps a fault that was not reached from striking in the next case.
    plat::fault::reset();
  }
}

class AssertTest : public DialogFixture {};

TEST_F(AssertTest, ReportsOnTheStackAndIgnoresANestedCall) {
  MERROR(7053);
  std::string screen;
  std::vector<int16_t> during;
  script({[&] {
    screen = plat::screen_text();
    MASSERT("other.c", 7);  // returns at once: one box at a time
    // Still only 7053: the entry 7021 is pushed after the box closes, and the nested call adds
    // none.
    during = errors();
    hl::key(VK_RETURN);
  }});
  MASSERT("file.c", 42);
  EXPECT_EQ(steps_run(), 1u);
  EXPECT_NE(screen.find("Assertion failure!"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Morix"), std::string::npos);
  EXPECT_EQ(during, (std::vector<int16_t>{7053}));
  EXPECT_EQ(errors(), (std::vector<int16_t>{7053, 7021}));
  // MERR_TEXT lists the newest entry first, the reverse of errors(). A detail follows after two
  // dashes; 7053 has none, as no file was named in this test.
  char report[200];
  MERR_TEXT(report, sizeof report);
  EXPECT_STREQ(
      report,
      "7021 Assertion failure -- Line 42 in file.c\n7053 Error locking index block in memory\n");
  db::Access a;
  EXPECT_EQ(a->errors.assertion_guard, 0);
}

// The guard follows the same rule as the dialog's open flag: it holds only while the process in
// assertion_pid lives. A call that is kept out pushes no entry either.
TEST_F(AssertTest, GuardOfAnEndedProcessIsClear) {
  {
    db::Access a;
    a->errors.assertion_guard = 1;
    a->errors.assertion_pid = int32_t(getpid());
  }
  EXPECT_FALSE(waits([] { MASSERT("file.c", 1); }));  // held by a live process: nothing
  EXPECT_TRUE(errors().empty());

  {
    db::Access a;
    a->errors.assertion_pid = int32_t(ended_process());
  }
  std::string screen;
  script({[&] {
    screen = plat::screen_text();
    hl::key(VK_RETURN);
  }});
  MASSERT("file.c", 2);
  EXPECT_NE(screen.find("Assertion failure!"), std::string::npos) << screen;
  EXPECT_EQ(errors(), (std::vector<int16_t>{7021}));
  db::Access a;
  EXPECT_EQ(a->errors.assertion_guard, 0);
  EXPECT_EQ(a->errors.assertion_pid, 0);
}

TEST_F(AssertTest, LongFileNameIsCutToTheScratchText) {
  const std::string file(80, 'f');
  script({[&] { hl::key(VK_RETURN); }});
  MASSERT(file.c_str(), -12);
  char report[200];
  MERR_TEXT(report, sizeof report);
  const std::string detail = "Line -12 in " + file;
  // The detail keeps 49 characters: the 12 of "Line -12 in " and 37 of the 80 letters.
  EXPECT_EQ(std::string(report), "7021 Assertion failure -- " + detail.substr(0, 49) + "\n");
}

TEST_F(AssertTest, NoScratchTextLeavesTheEntryWithoutDetail) {
  script({[&] {
    // Armed while the box is up, so the failure hits the scratch text made afterwards and not the
    // box itself. The entry is still pushed, only without its detail.
    plat::fault::arm(plat::fault::Op::Alloc, 1);
    hl::key(VK_RETURN);
  }});
  MASSERT("file.c", 1);
  char report[200];
  MERR_TEXT(report, sizeof report);
  EXPECT_STREQ(report, "7021 Assertion failure\n");
}

class PlacementTest : public DialogFixture {
 protected:
  HWND make_window(int x, int y, int w, int h) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "placed";
    RegisterClass(&wc);
    // A popup without a frame, so its rectangle is exactly what was passed: 2, 3, 30, 10 gives
    // right 32 and bottom 13.
    return CreateWindow("placed", "Placed", WS_POPUP | WS_VISIBLE, x, y, w, h, 0, 0, 0, nullptr);
  }
  static RECT rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
};

TEST_F(PlacementTest, SaveAndSet) {
  HWND w = make_window(2, 3, 30, 10);
  ASSERT_NE(w, 0);
  // The value -5 marks elements that were not written. Mode 1 stores left and top, mode 2 also
  // right and bottom; these are edges, not a width and height.
  int16_t saved[4] = {-5, -5, -5, -5};
  SAVE_POSITION(w, saved, 1);
  EXPECT_EQ(saved[0], 2);
  EXPECT_EQ(saved[1], 3);
  EXPECT_EQ(saved[2], -5);  // position only
  EXPECT_EQ(saved[3], -5);
  SAVE_POSITION(w, saved, 2);
  EXPECT_EQ(saved[2], 32);
  EXPECT_EQ(saved[3], 13);

  // A left edge of -1 means that no placement was saved: the whole call is ignored, although the
  // other three values could be used.
  const int16_t none[4] = {-1, 7, 50, 20};
  SET_POSITION(w, none, 2);
  RECT r = rect(w);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 32);

  // Edges become a size: 110 - 10 = 100 wide and 220 - 20 = 200 high.
  const int16_t both[4] = {10, 20, 110, 220};
  SET_POSITION(w, both, 2);
  r = rect(w);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 200);

  const int16_t position[4] = {4, 5, 0, 0};
  SET_POSITION(w, position, 1);
  r = rect(w);
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right - r.left, 100);  // size kept
  EXPECT_EQ(r.bottom - r.top, 200);
}

// Calls are counted: after two "on" calls, the first "off" leaves the busy cursor up and the
// second takes it down.
TEST_F(PlacementTest, HourGlassNests) {
  const HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  SetCursor(arrow);
  EXPECT_FALSE(hl::busy_cursor_shown());
  HOUR_GLASS(1);
  HOUR_GLASS(1);
  EXPECT_TRUE(hl::busy_cursor_shown());
  HOUR_GLASS(0);
  EXPECT_TRUE(hl::busy_cursor_shown());
  HOUR_GLASS(0);
  EXPECT_FALSE(hl::busy_cursor_shown());
  EXPECT_EQ(SetCursor(arrow), arrow);  // the cursor it replaced is back
  HOUR_GLASS(0);                       // extra "off": nothing
  EXPECT_FALSE(hl::busy_cursor_shown());
  // Shows that the extra "off" did not take the count to -1; from there this call would only reach
  // 0 and show nothing.
  HOUR_GLASS(1);
  EXPECT_TRUE(hl::busy_cursor_shown());
  HOUR_GLASS(0);
  EXPECT_FALSE(hl::busy_cursor_shown());
  db::Access a;
  EXPECT_EQ(a->busy.count, 0);
}

// Beyond returning 0 where they have a result, these calls must leave a waiting report untouched.
TEST_F(PlacementTest, DebugEntryPointsDoNothing) {
  MERROR(7053);
  DBG_DUMP();
  DBG_SET(1, 2, 3);
  DBG_STR(0x12345678);
  EXPECT_EQ(DBG_STATE(), 0);
  EXPECT_EQ(MSG_NAME(0x0100, 1, 2), 0);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7053}));
}

}  // namespace
