// A small program on the terminal backend for the end-to-end test: a main window with a menu, a
// command on the menu bar, a dialog with a check box, and a message box.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/resources.h"
#include "platform/window/api.h"

namespace {

// Runs a small window on the terminal whose state lives in a few globals, and writes that state to
// a file once the terminal has been given back. main registers the menu, accelerator and dialog
// templates by name, creates the window and pumps messages. Menu commands, Ctrl+O, the vertical
// scroll bar and typed characters all reach main_proc, which changes the globals and invalidates
// the window so that WM_PAINT draws the new values. options_proc copies g_verbose into the dialog
// and back out on OK.
enum : uint16_t {
  CMD_HEADER = 100,
  CMD_OPTIONS = 101,
  CMD_COUNT = 102,
  CMD_ABOUT = 103,
  CMD_HELP = 104
};

const plat::MenuItemTemplate kView[] = {
    {"&Header", CMD_HEADER, 0},
    {"&Options...\bCtrl+O", CMD_OPTIONS, 0},
    {"&About...", CMD_ABOUT, 0},
};
const plat::MenuItemTemplate kBar[] = {
    {"&View", 0, MF_POPUP, kView},
    {"&Count", CMD_COUNT, 0},
    {"\bF1=Help", CMD_HELP, MF_GRAYED},
};
const plat::MenuTemplate kMenu{kBar};
// Flags of 0 match a character code instead of a virtual key: O is the 15th letter, so Ctrl+O
// types character 15. The "Ctrl+O" in kView is just text, so a change to one needs the same change
// to the other.
const plat::AccelEntry kAccels[] = {{0, 15, CMD_OPTIONS}};
const plat::AccelTemplate kAccel{kAccels};
const plat::DialogItemTemplate kOptionItems[] = {
    {"button", "Settings", -1, 5, 5, 90, 30, BS_GROUPBOX},
    {"button", "&Verbose", 10, 10, 16, 70, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"button", "&OK", IDOK, 100, 8, 30, 15, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", "&Cancel", IDCANCEL, 100, 28, 30, 15, BS_PUSHBUTTON | WS_TABSTOP},
};
const plat::DialogTemplate kOptions{WS_POPUP | WS_CAPTION, 20, 20, 140, 50, "Options",
                                    kOptionItems};

HINSTANCE g_module;
HWND g_main;
bool g_header = false, g_verbose = false;
int g_count = 0;
int g_vscroll = 0;

BOOL options_proc(HWND d, uint16_t msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    // The box starts from g_verbose, and nothing is written back until OK, so Cancel leaves the
    // old value standing.
    CheckDlgButton(d, 10, g_verbose ? 1 : 0);
    return TRUE;
  }
  if (msg == WM_COMMAND && (wp == IDOK || wp == IDCANCEL)) {
    if (wp == IDOK) g_verbose = IsDlgButtonChecked(d, 10) != 0;
    EndDialog(d, static_cast<int16_t>(wp));
    return TRUE;
  }
  return FALSE;
}

LRESULT main_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      std::string lines[] = {"Morix Demo",
                             std::string("Header: ") + (g_header ? "on" : "off"),
                             std::string("Verbose: ") + (g_verbose ? "yes" : "no"),
                             "Count: " + std::to_string(g_count),
                             "Press q to quit",
                             "VScroll: " + std::to_string(g_vscroll)};
      for (int i = 0; i < 6; ++i) {
        // Repaints are requested without erasing, so the padding to 30 cells wipes what a longer
        // text left behind: "Header: on" drawn over "Header: off" would otherwise keep the last f.
        lines[i].resize(30, ' ');
        TextOut(dc, 2, 1 + i, lines[i].c_str(), static_cast<int>(lines[i].size()));
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_COMMAND:
      switch (wp) {
        case CMD_HEADER:
          g_header = !g_header;
          CheckMenuItem(GetMenu(h), CMD_HEADER,
                        MF_BYCOMMAND | (g_header ? MF_CHECKED : MF_UNCHECKED));
          break;
        case CMD_OPTIONS:
          DialogBox(g_module, "DLG_OPTIONS", h, options_proc);
          break;
        case CMD_COUNT:
          ++g_count;
          break;
        case CMD_ABOUT:
          MessageBox(h, "Morix window layer demo", "About", MB_OK | MB_ICONASTERISK);
          break;
        default:
          // Returning here skips the InvalidateRect below, so a command this window does not know
          // causes no repaint.
          return DefWindowProc(h, msg, wp, lp);
      }
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_VSCROLL:
      if (wp == SB_LINEDOWN) ++g_vscroll;
      if (wp == SB_LINEUP) --g_vscroll;
      if (wp == SB_THUMBTRACK) g_vscroll = static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lp)));
      // SB_ENDSCROLL closes a scroll action without naming a new position, so there is nothing to
      // set or redraw for it.
      if (wp != SB_ENDSCROLL) {
        SetScrollPos(h, SB_VERT, static_cast<int16_t>(g_vscroll), TRUE);
        // Reading the position back keeps g_vscroll inside the bar's range: at 100 a line down
        // makes 101, and the bar, limited to 0..100 in main, gives 100 again.
        g_vscroll = GetScrollPos(h, SB_VERT);
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_CHAR:
      if (wp == 'q') DestroyWindow(h);
      if (wp == 'b') {
        // Long work inside one message under the busy cursor: no loop shows the screen meanwhile.
        HCURSOR before = SetCursor(LoadCursor(0, IDC_WAIT));
        ShowCursor(TRUE);
        usleep(1500 * 1000);
        ShowCursor(FALSE);
        SetCursor(before);
      }
      if (wp == 'w') {
        // The busy cursor on and off, as the data base's hour glass does it.
        static HCURSOR before = 0;
        // A zero handle means the busy cursor is off, so the first w saves the old cursor and the
        // second puts it back.
        if (!before) {
          before = SetCursor(LoadCursor(0, IDC_WAIT));
          ShowCursor(TRUE);
        } else {
          ShowCursor(FALSE);
          SetCursor(before);
          before = 0;
        }
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (!plat::ui_start_terminal()) {
    std::fprintf(stderr, "window_demo: not a terminal\n");
    return 1;
  }
  g_module = plat::RegisterModule("WINDEMO");
  plat::RegisterResource(g_module, plat::ResourceKind::Menu, "MENU_DEMO", &kMenu);
  plat::RegisterResource(g_module, plat::ResourceKind::Accelerator, "DEMO", &kAccel);
  plat::RegisterResource(g_module, plat::ResourceKind::Dialog, "DLG_OPTIONS", &kOptions);
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = main_proc;
  wc.hInstance = g_module;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = "demo";
  RegisterClass(&wc);
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  // On an 80 by 25 screen this gives a window at 8, 3 that is 64 wide and 18 high. The menu was
  // registered as "MENU_DEMO"; names match without regard to case.
  g_main = CreateWindow("demo", "Morix - Demo", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL,
                        cx / 10, cy / 8, cx * 4 / 5, cy * 3 / 4, 0, LoadMenu(g_module, "menu_demo"),
                        g_module, nullptr);
  HACCEL accel = LoadAccelerators(g_module, "demo");
  // The range goes first because the position is held within it; just the second call redraws the
  // bar.
  SetScrollRange(g_main, SB_VERT, 0, 100, FALSE);
  SetScrollPos(g_main, SB_VERT, 0, TRUE);
  ShowWindow(g_main, SW_SHOWNORMAL);
  UpdateWindow(g_main);
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    // A key taken as an accelerator must not go on to TranslateMessage, or Ctrl+O would also
    // arrive as a character.
    if (m.hwnd == g_main && TranslateAccelerator(g_main, accel, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  FreeResource(accel);
  plat::ui_stop();
  // The test reads the outcome from a file: the screen is gone once the terminal is given back.
  if (argc > 1)
    if (std::FILE *f = std::fopen(argv[1], "w")) {
      std::fprintf(f, "header=%d verbose=%d count=%d\n", g_header, g_verbose, g_count);
      std::fclose(f);
    }
  // After the loop m holds WM_QUIT, whose wParam is the code given to PostQuitMessage.
  return static_cast<int>(m.wParam);
}
