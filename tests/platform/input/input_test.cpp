// Hook chains, the journal hooks at the system queue, the keyboard hook, and the clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input/clipboard.h"
#include "platform/input/route.h"
#include "platform/input/system_hooks.h"
#include "platform/keystate.h"
#include "platform/memory.h"
#include "platform/messages.h"
#include "platform/vk.h"
#include "platform/window/headless.h"
#include "platform/window/test_desktop.h"
#include "platform/window/window.h"

namespace {

// Hook procedures are plain functions with no object behind them, so what they see is collected in
// globals that SetUp clears.
std::vector<std::string> g_calls;
// Each procedure passes its own handle to DefHookProc, which uses it to find the next hook in the
// chain.
HHOOK g_first = 0, g_second = 0;
std::vector<plat::input::EventRecord> g_recorded;
LRESULT g_swallow = 0;

LRESULT first(int16_t code, WPARAM w, LPARAM l) {
  g_calls.push_back("first");
  return DefHookProc(code, w, l, &g_first);
}
LRESULT second(int16_t code, WPARAM w, LPARAM l) {
  g_calls.push_back("second");
  // The added 10 shows in the final result that this hook wrapped the one after it.
  return DefHookProc(code, w, l, &g_second) + 10;
}
LRESULT record(int16_t, WPARAM, LPARAM l) {
  g_recorded.push_back(*reinterpret_cast<const plat::input::EventRecord *>(l));
  return 0;
}
LRESULT keyboard(int16_t code, WPARAM vk, LPARAM data) {
  // Written as code, key and the top two bits of the data. Bit 30 says the key was down before and
  // bit 31 that it is being released, so a fresh press gives 0 and a release 3.
  g_calls.push_back(std::to_string(code) + ":" + std::to_string(vk) + ":" +
                    std::to_string(static_cast<uint32_t>(data) >> 30));
  return vk == 'X' ? g_swallow : 0;
}

// Plays two events, 300 ms apart, and counts the calls it gets.
struct Script {
  std::vector<plat::input::EventRecord> events;
  size_t next = 0;
  // The clock time at which events[next] is to be played.
  uint32_t due = 0;
  int getnext = 0, skip = 0;
} g_script;

// HC_GETNEXT only shows the current event and says how long to wait, so it can be asked
// repeatedly. HC_SKIP alone moves on.
LRESULT playback(int16_t code, WPARAM, LPARAM l) {
  if (code == HC_GETNEXT) {
    ++g_script.getnext;
    auto *out = reinterpret_cast<plat::input::EventRecord *>(l);
    *out = g_script.events[g_script.next];
    // Subtracting unsigned and then reading the result as signed stays right when the millisecond
    // clock wraps, and an event already due gives no positive delay.
    int32_t delay = static_cast<int32_t>(g_script.due - GetCurrentTime());
    return delay > 0 ? delay : 0;
  }
  if (code == HC_SKIP) {
    ++g_script.skip;
    g_script.due += 300;
    // The hook removes itself with the last event, since another HC_GETNEXT would read past the
    // end of the list.
    if (++g_script.next == g_script.events.size()) UnhookWindowsHook(WH_JOURNALPLAYBACK, playback);
  }
  return 0;
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock starts at 5000, and the time checks in the tests build on that.
    plat::desktop::reset(200, 100, 5000);
    g_calls.clear();
    g_recorded.clear();
    g_swallow = 0;
    app = plat::desktop::add_application("C:\\WINDOWS\\NOTEPAD.EXE");
    editor = plat::desktop::add_editor(app, 100, 50, 40, 10);
  }
  HINSTANCE app = 0;
  HWND editor = 0;
};

}  // namespace

TEST_F(Input, ChainsCallTheNewestFirstAndPassOnThroughDefHookProc) {
  g_first = SetWindowsHook(WH_KEYBOARD, first);
  g_second = SetWindowsHook(WH_KEYBOARD, second);
  ASSERT_NE(g_first, 0u);
  ASSERT_NE(g_second, g_first);
  // The newest hook runs first and calls the older one through DefHookProc: 0 from the end of the
  // chain plus 10 makes 10.
  EXPECT_EQ(plat::input::call_hook(WH_KEYBOARD, HC_ACTION, 0, 0), 10);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"second", "first"}));
  EXPECT_TRUE(UnhookWindowsHook(WH_KEYBOARD, first));
  // A second removal finds nothing in the chain and reports that.
  EXPECT_FALSE(UnhookWindowsHook(WH_KEYBOARD, first));
  g_calls.clear();
  plat::input::call_hook(WH_KEYBOARD, HC_ACTION, 0, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"second"}));  // the removed hook is not called
  EXPECT_EQ(SetWindowsHook(3, first), 0u);
  EXPECT_EQ(SetWindowsHook(WH_KEYBOARD, nullptr), 0u);
}

TEST_F(Input, JournalRecordSeesDeviceEventsWithScanCodesAndScreenCells) {
  SetWindowsHook(WH_JOURNALRECORD, record);
  plat::headless::key_down(VK_MENU);
  plat::headless::key_down('A');
  plat::clock::advance(40);
  plat::headless::key_up('A');
  plat::headless::key_up(VK_MENU);
  plat::headless::click(130, 70);
  plat::desktop::pump();
  ASSERT_EQ(g_recorded.size(), 6u);
  EXPECT_EQ(g_recorded[0].message, WM_SYSKEYDOWN);
  // The scan code is in the high byte and the virtual key in the low one: 0x38 and 0x12 for Alt,
  // 0x1E and 0x41 for A. While Alt is down the keys arrive as WM_SYSKEY messages.
  EXPECT_EQ(g_recorded[0].paramL, 0x3812);
  EXPECT_EQ(g_recorded[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(g_recorded[1].paramL, 0x1E41);
  EXPECT_EQ(g_recorded[1].paramH, 1);
  EXPECT_EQ(static_cast<int32_t>(g_recorded[1].time), 5000);
  EXPECT_EQ(g_recorded[2].message, WM_SYSKEYUP);
  // Events are stamped when the device makes them, not when they are pumped: the pump runs once at
  // the end, yet the 40 ms between press and release are kept.
  EXPECT_EQ(static_cast<int32_t>(g_recorded[2].time), 5040);
  EXPECT_EQ(g_recorded[3].message, WM_SYSKEYUP);
  EXPECT_EQ(g_recorded[4].message, WM_LBUTTONDOWN);
  // The journal gets screen positions. In the editor's client area, which starts at (100, 50), the
  // same point would be (30, 20).
  EXPECT_EQ(g_recorded[4].paramL, 130);
  EXPECT_EQ(g_recorded[4].paramH, 70);
  EXPECT_EQ(g_recorded[5].message, WM_LBUTTONUP);
}

TEST_F(Input, KeyboardHookSeesKeysBeforeTheWindowAndCanSwallowThem) {
  SetWindowsHook(WH_KEYBOARD, keyboard);
  // A result other than zero from the keyboard hook keeps the key from the window, so x is missing
  // from the text.
  g_swallow = 1;
  plat::headless::type("axb");
  plat::desktop::pump();
  EXPECT_EQ(plat::desktop::text(editor), "ab");
  EXPECT_EQ(g_calls.front(), "0:65:0");  // pressed, was up
  EXPECT_EQ(g_calls[1], "0:65:3");       // released
  EXPECT_EQ(GetKeyState('X') & 0x8000, 0);
  EXPECT_NE(GetAsyncKeyState('X') & 1, 0);  // the device saw it all the same
  EXPECT_EQ(GetAsyncKeyState('X') & 1, 0);  // once per press
}

TEST_F(Input, PlaybackHoldsDeviceInputBackAndWaitsOnTheClock) {
  g_script = Script{};
  g_script.events = {{WM_KEYDOWN, 0x1E41, 1, 0}, {WM_KEYUP, 0x1E41, 1, 0}};
  g_script.due = GetCurrentTime();
  SetWindowsHook(WH_JOURNALPLAYBACK, playback);
  // Typed before the pump, but held back until the playback hook has gone, so z comes out after
  // the played a.
  plat::headless::type("z");
  plat::desktop::pump();
  EXPECT_EQ(plat::desktop::text(editor), "az");
  EXPECT_EQ(g_script.skip, 2);
  // The first event is due at once. The second is asked for at 5000, answers 300, and is asked for
  // again at 5300, which makes three requests for two skips.
  EXPECT_EQ(g_script.getnext, 3);  // the second event was asked for again after its delay
  EXPECT_EQ(GetCurrentTime(), 5300u);
  auto log = plat::desktop::input_log(editor);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0].message, WM_KEYDOWN);
  EXPECT_EQ(log[0].time, 5000u);
  // Index 2 rather than 1, as the editor's log has another entry between the press and the
  // release.
  EXPECT_EQ(log[2].message, WM_KEYUP);
  EXPECT_EQ(log[2].time, 5300u);
}

TEST_F(Input, ClipboardIsOpenedByOneWindowAtATime) {
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(GetClipboardData(CF_TEXT), 0);  // not open
  ASSERT_TRUE(OpenClipboard(editor));
  EXPECT_FALSE(OpenClipboard(editor));
  // Five letters and the terminating zero.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(h), "hello", 6);
  GlobalUnlock(h);
  EXPECT_EQ(SetClipboardData(2, h), 0);  // only CF_TEXT
  // Once accepted, the memory belongs to the clipboard, so the test does not free it.
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
  EXPECT_EQ(GetClipboardData(CF_TEXT), h);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(plat::input::clipboard_text(), "hello");
  EXPECT_FALSE(EmptyClipboard());  // needs it open
  OpenClipboard(editor);
  EXPECT_TRUE(EmptyClipboard());
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(Input, DesktopWindowsHaveTheirClientAreaWhereAsked) {
  POINT p{130, 70};
  ScreenToClient(editor, &p);
  // The client area starts at (100, 50), as passed to add_editor, so (130, 70) becomes (30, 20).
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 20);
  char name[131];
  // Goes from the window to its instance and from there to the path given to add_application,
  // which ties the editor to its program.
  GetModuleFileName(static_cast<HINSTANCE>(GetWindowWord(editor, GWW_HINSTANCE)), name,
                    sizeof name);
  EXPECT_STREQ(name, "C:\\WINDOWS\\NOTEPAD.EXE");
  // The new editor has the focus without a click, which lets the other tests type into it straight
  // away.
  EXPECT_EQ(GetFocus(), editor);
  EXPECT_EQ(GetActiveWindow(), editor);
}
