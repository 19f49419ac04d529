// The terminal backend's decoding, through ncurses on a pseudo-terminal: what terminals send for
// modified function and cursor keys, Alt as an Escape prefix, the wheel and Ctrl+C, and the
// messages that must come of it, for a terminal description that names the modified keys
// (xterm-256color) and one that does not (screen).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/keystate.h"
#include "platform/window/api.h"
#include "tests/support/pty.h"

namespace {

using testsupport::Pty;

struct Got {
  uint16_t msg;
  uint16_t wp;
  bool shift, ctrl, alt;
};
std::vector<Got> g_got;

bool held(uint16_t vk) {
  return (GetKeyState(vk) & 0x8000) != 0;
}

LRESULT record_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (wp != VK_SHIFT && wp != VK_CONTROL && wp != VK_MENU)
        g_got.push_back({msg, wp, held(VK_SHIFT), held(VK_CONTROL), held(VK_MENU)});
      return 0;  // no Alt+F4 closing here: the table only looks
    case WM_MOUSEWHEEL:
      g_got.push_back({msg, wp, false, false, false});
      return 0;
    case WM_SYSCOMMAND:
      g_got.push_back({msg, wp, false, false, false});
      return 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

// Pumps until something other than modifier keys arrived (or two seconds went by).
void pump_until_got() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  MSG m;
  while (g_got.empty() && std::chrono::steady_clock::now() < deadline) {
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Whatever the sequence makes after its key (the releases) is taken too.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
}

struct Case {
  const char *bytes;
  const char *what;
  uint16_t msg, wp;
  bool shift, ctrl, alt;
};

const Case kKeys[] = {
    {"\033[1;3S", "Alt+F4 (xterm, VTE, tmux)", WM_SYSKEYDOWN, VK_F4, false, false, true},
    {"\033[1;5S", "Ctrl+F4", WM_KEYDOWN, VK_F4, false, true, false},
    {"\033[14;3~", "Alt+F4 as the fourteenth", WM_SYSKEYDOWN, VK_F4, false, false, true},
    {"\033[15;3~", "Alt+F5", WM_SYSKEYDOWN, VK_F5, false, false, true},
    {"\033[15;5~", "Ctrl+F5", WM_KEYDOWN, VK_F5, false, true, false},
    {"\033[24;2~", "Shift+F12", WM_KEYDOWN, VK_F12, true, false, false},
    {"\033[1;2P", "Shift+F1", WM_KEYDOWN, VK_F1, true, false, false},
    {"\033[1;3A", "Alt+Up", WM_SYSKEYDOWN, VK_UP, false, false, true},
    {"\033[1;5D", "Ctrl+Left", WM_KEYDOWN, VK_LEFT, false, true, false},
    {"\033[1;2C", "Shift+Right", WM_KEYDOWN, VK_RIGHT, true, false, false},
    {"\033[1;6H", "Ctrl+Shift+Home", WM_KEYDOWN, VK_HOME, true, true, false},
    {"\033[1;7F", "Ctrl+Alt+End", WM_KEYDOWN, VK_END, false, true, true},
    {"\033[5;5~", "Ctrl+Page Up", WM_KEYDOWN, VK_PRIOR, false, true, false},
    {"\033[3;3~", "Alt+Delete", WM_SYSKEYDOWN, VK_DELETE, false, false, true},
    {"\033OS", "F4", WM_KEYDOWN, VK_F4, false, false, false},
    {"\033[15~", "F5", WM_KEYDOWN, VK_F5, false, false, false},
    {"\033x", "Alt+X as Escape and x", WM_SYSKEYDOWN, 'X', false, false, true},
    {"\033\033[1;5A", "Escape before Ctrl+Up: Ctrl+Alt+Up", WM_KEYDOWN, VK_UP, false, true, true},
    {"\003", "Ctrl+C asks the program to close", WM_SYSCOMMAND, 0xF060, false, false, false},
};

// SGR mouse reports (the xterm description's kmous).
const Case kWheel[] = {
    {"\033[<64;11;6M", "wheel up", WM_MOUSEWHEEL, static_cast<uint16_t>(WHEEL_DELTA), false, false,
     false},
    {"\033[<65;11;6M", "wheel down", WM_MOUSEWHEEL, static_cast<uint16_t>(-WHEEL_DELTA), false,
     false, false},
};

void run_table(const char *term, bool with_wheel) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(plat::ui_start_terminal_on(term, pty.out(), pty.in())) << term;
  WNDCLASS wc{};
  wc.lpfnWndProc = record_proc;
  wc.lpszClassName = "keys";
  RegisterClass(&wc);
  HWND h = CreateWindow("keys", "Keys", WS_OVERLAPPEDWINDOW, 0, 0, 80, 25, 0, 0, 0, nullptr);
  ShowWindow(h, SW_SHOWNORMAL);
  std::vector<Case> cases(std::begin(kKeys), std::end(kKeys));
  if (with_wheel) cases.insert(cases.end(), std::begin(kWheel), std::end(kWheel));
  for (const Case &c : cases) {
    g_got.clear();
    pty.send(c.bytes);
    pump_until_got();
    ASSERT_EQ(g_got.size(), 1u) << term << ": " << c.what;
    const Got &g = g_got[0];
    EXPECT_EQ(g.msg, c.msg) << term << ": " << c.what;
    EXPECT_EQ(g.wp, c.wp) << term << ": " << c.what;
    EXPECT_EQ(g.shift, c.shift) << term << ": " << c.what;
    EXPECT_EQ(g.ctrl, c.ctrl) << term << ": " << c.what;
    EXPECT_EQ(g.alt, c.alt) << term << ": " << c.what;
    // Every key is up again afterwards.
    EXPECT_FALSE(held(VK_MENU) || held(VK_CONTROL) || held(VK_SHIFT)) << term << ": " << c.what;
  }
  plat::ui_stop();
}

TEST(TerminalKeys, ModifiedKeysWheelAndInterruptOnXterm) {
  run_table("xterm-256color", true);
}

TEST(TerminalKeys, ModifiedKeysOnATerminalDescriptionWithoutThem) {
  run_table("screen", false);
}

}  // namespace
