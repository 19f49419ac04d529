// The current application and the list of previous windows.
#include <cstring>
#include <string>

#include "hooks_fixture.h"

using AppTracking = HooksTest;

namespace {
std::string fix(const char *path) {
  char buf[131] = {};
  std::strncpy(buf, path, sizeof buf - 1);
  int16_t n = AP_FIX_NAME(buf);
  EXPECT_EQ(n, static_cast<int16_t>(std::strlen(buf))) << path;
  return buf;
}
std::string current() {
  char buf[WH_APPL_BUFFER + 8];
  std::memset(buf, 0x5A, sizeof buf);
  AP_GET_CURRENT(buf);
  for (size_t i = WH_APPL_BUFFER; i < sizeof buf; ++i)
    EXPECT_EQ(buf[i], 0x5A) << "written past 18 bytes";
  return buf;
}
}  // namespace

TEST_F(AppTracking, FixNameKeepsTheBaseNameOfProgramsAndLibraries) {
  struct Case {
    const char *path, *name;
  };
  const Case cases[] = {
      {"C:\\WINDOWS\\NOTEPAD.EXE", "NOTEPAD"},
      {"C:\\TOOLS\\CALC.MOD", "CALC"},
      {"C:\\DOS\\EDIT.PIF", "WINOLDAP"},
      {"C:\\DOS\\COMMAND.COM", "MSDOS"},
      {"C:\\BIN\\RUN.BAT", "MSDOS"},
      {"C:\\BIN\\NOEXT", "MSDOS"},
      {"C:\\WIN.30\\CLOCK.EXE", "MSDOS"},  // the extension starts at the first dot
      {"c:\\windows\\write.exe", "WRITE"},
      {"PAINT.EXE", "PAINT"},
      {"C:\\X\\.EXE", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(fix(c.path), c.name) << c.path;
}

TEST_F(AppTracking, FixNameOfALinuxPathIsItsBaseNameCutTo16) {
  struct Case {
    const char *path, *name;
  };
  const Case cases[] = {
      {"/usr/bin/xterm", "XTERM"},
      {"/usr/lib/firefox-esr/firefox-esr", "FIREFOX-ESR"},
      {"/usr/bin/python3.11", "PYTHON3.11"},
      {"/opt/tools/abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOP"},  // 20 characters
      {"/opt/tools/sixteen-chars-ab", "SIXTEEN-CHARS-AB"},
      {"/opt/tools/seventeen-chars-a", "SEVENTEEN-CHARS-"},
      {"/home/ann/bin/run.pif", "RUN.PIF"},  // no DOS meaning to extensions here
      {"/home/ann/bin/edit.exe", "EDIT.EXE"},
      {"/usr.local/bin/gimp", "GIMP"},  // a dot in a folder's name does not count
      {"./a.out", "A.OUT"},
      {"/bin/sh", "SH"},
      {"C:\\WIN\\TOOLS/calc", "CALC"},
      {"/usr/local/bin/", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(fix(c.path), c.name) << c.path;
  wh::reset_state();  // without the DOS names
  for (const Case &c : cases) EXPECT_EQ(fix(c.path), c.name) << c.path;
}

TEST_F(AppTracking, WithoutBeginNonProgramsGetAnEmptyName) {
  wh::reset_state();
  EXPECT_EQ(fix("C:\\DOS\\COMMAND.COM"), "");
  EXPECT_EQ(fix("C:\\DOS\\EDIT.PIF"), "");
  EXPECT_EQ(fix("C:\\WINDOWS\\NOTEPAD.EXE"), "NOTEPAD");
}

TEST_F(AppTracking, CurrentIsTheFocusWindowsApplication) {
  EXPECT_EQ(current(), "NOTEPAD");
  HINSTANCE calc = plat::desktop::add_application("C:\\TOOLS\\CALC.EXE");
  plat::desktop::add_window(calc, 10, 10, 20, 5);
  EXPECT_EQ(current(), "CALC");
}

TEST_F(AppTracking, ControllerWindowIsLeftOut) {
  EXPECT_EQ(current(), "NOTEPAD");
  plat::desktop::focus(controller);
  EXPECT_EQ(current(), "NOTEPAD");
  EXPECT_EQ(wh::state().prev[0].window, editor);
}

TEST_F(AppTracking, NoWindowKnownGivesNone) {
  plat::desktop::focus(controller);
  EXPECT_EQ(current(), "None");
  DestroyWindow(editor);
  wh::reset_state();
  CN_BEGIN();
  SET_INSTANCE(controller_app);
  EXPECT_EQ(current(), "None");
}

TEST_F(AppTracking, ChildWindowCountsAsItsTopLevelWindow) {
  HWND child = CreateWindow("DesktopWindow", "", WS_CHILD | WS_VISIBLE, 1, 1, 5, 2, editor, 0,
                            notepad, nullptr);
  ASSERT_NE(child, 0);
  SetFocus(child);
  EXPECT_EQ(current(), "NOTEPAD");
  EXPECT_EQ(wh::state().cached_window, editor);
}

TEST_F(AppTracking, LongModuleNameIsCutToTheCallersBuffer) {
  HINSTANCE longname = plat::desktop::add_application("C:\\APPS\\AVERYLONGPROGRAMNAMEOFTHIRTY.EXE");
  plat::desktop::add_window(longname, 10, 10, 20, 5);
  EXPECT_EQ(current(), "AVERYLONGPROGRAMN");  // 17 characters and the zero
}

TEST_F(AppTracking, ModuleNameIsFetchedOnlyWhenTheInstanceChanges) {
  EXPECT_EQ(current(), "NOTEPAD");
  HWND second = plat::desktop::add_editor(notepad, 10, 10, 20, 5);
  std::strcpy(wh::state().cached_name, "MARKER");
  EXPECT_EQ(current(), "MARKER");  // another window of the cached instance changes nothing
  EXPECT_EQ(wh::state().cached_window, editor);
  (void)second;
}

TEST_F(AppTracking, FocusBackAndForthKeepsEachWindowOnce) {
  HWND a = editor;
  HWND b = plat::desktop::add_editor(notepad, 10, 10, 20, 5);
  for (int i = 0; i < 3; ++i) {
    PUSH_PREV_WIN(a, 1);
    PUSH_PREV_WIN(b, 1);
  }
  const auto &p = wh::state().prev;
  EXPECT_EQ(p[0].window, b);
  EXPECT_EQ(p[1].window, a);
  EXPECT_EQ(p[2].window, 0);
}

TEST_F(AppTracking, WindowThatHadTheFocusKeepsItWhenPushedAsActive) {
  PUSH_PREV_WIN(editor, 1);
  PUSH_PREV_WIN(editor, 0);
  EXPECT_EQ(wh::state().prev[0].window, editor);
  EXPECT_EQ(wh::state().prev[0].had_focus, 1);
  EXPECT_EQ(wh::state().prev[1].window, 0);
}

TEST_F(AppTracking, OldestEntryLeavesAFullList) {
  HWND w[6];
  for (int i = 0; i < 6; ++i) {
    w[i] = plat::desktop::add_window(notepad, i * 10, 70, 5, 2);
    PUSH_PREV_WIN(w[i], 1);
  }
  const auto &p = wh::state().prev;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i].window, w[5 - i]);
}

TEST_F(AppTracking, ReactivateFallsBackToTheNextLiveWindow) {
  HWND other = plat::desktop::add_window(notepad, 10, 10, 20, 5);
  PUSH_PREV_WIN(editor, 1);
  PUSH_PREV_WIN(other, 0);
  plat::desktop::focus(controller);
  DestroyWindow(other);
  EXPECT_EQ(REACT_PREV_WIN(), 1);
  EXPECT_EQ(GetFocus(), editor);
  DestroyWindow(editor);
  EXPECT_EQ(REACT_PREV_WIN(), 0);
}

TEST_F(AppTracking, ReactivateMakesAnOnlyActiveWindowActive) {
  HWND other = plat::desktop::add_window(notepad, 10, 10, 20, 5);
  PUSH_PREV_WIN(other, 0);
  plat::desktop::focus(controller);
  EXPECT_EQ(REACT_PREV_WIN(), 1);
  EXPECT_EQ(GetActiveWindow(), other);
}
