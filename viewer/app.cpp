// Start-up of the viewer: the version check, the two window classes, the main window and the
// message loop.
#include <morix/morixdb.h>
#include <morix/morixfv.h>

#include <algorithm>

#include "platform/resources.h"
#include "platform/window/api.h"
#include "viewer/viewer.h"

namespace fv {

bool version_too_new(int32_t version) {
  auto high = static_cast<int16_t>(static_cast<uint32_t>(version) >> 16);
  auto low = static_cast<uint16_t>(version & 0xFFFF);
  constexpr int16_t kHigh = 0x0001;
  constexpr uint16_t kLow = 0x0100;
  return high > kHigh || (high == kHigh && low > kLow);
}

namespace {
HACCEL g_accel = 0;
}  // namespace

HWND start_up(HINSTANCE instance) {
  if (version_too_new(DB_VERSION())) {
    MessageBox(0, "Data base dynamic link library is wrong version", "MORIX", MB_ICONHAND);
    return 0;
  }
  MainState &s = main_state();
  s.instance = instance;
  LoadString(instance, STR_SECTION, s.section_name, sizeof s.section_name);
  s.screen_width = GetSystemMetrics(SM_CXSCREEN);
  s.screen_height = GetSystemMetrics(SM_CYSCREEN);

  g_accel = LoadAccelerators(instance, s.section_name);

  WNDCLASS wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = FILE_VIEW_PROC;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(instance, "MORIXFV");
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = "fileview";
  if (!RegisterClass(&wc)) {
    finish(0);
    return 0;
  }
  wc.lpfnWndProc = MACRO_EDIT_PROC;
  wc.hIcon = 0;
  wc.lpszClassName = "macroedit";
  if (!RegisterClass(&wc)) {
    finish(0);
    return 0;
  }

  choose_help_file();
  // Ctrl+Q closes the program wherever the focus is, as Ctrl+C does in a terminal; many desktops
  // keep Alt+F4 for the terminal's own window.
  plat::ui_set_close_key('Q', plat::MOD_CTRL);

  HMENU menu = LoadMenu(instance, "MENU_FVIEW");
  // Placed as on a terminal of at least 80 by 24, so that the window is never smaller than it is
  // there; on a smaller terminal it is then fitted, filling it where the terminal is smaller (and
  // it takes that place and size back when the terminal grows).
  auto w = static_cast<int16_t>(std::max<int16_t>(s.screen_width, 80));
  auto h = static_cast<int16_t>(std::max<int16_t>(s.screen_height, 24));
  HWND window = CreateWindow(
      "fileview", "Morix - File View", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, w / 10, h / 8,
      static_cast<int16_t>(w * 4) / 5, static_cast<int16_t>(h * 3) / 4, 0, menu, instance, nullptr);
  if (window == 0) {
    finish(0);
    return 0;
  }
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return window;
}

bool dispatch(const MSG &msg) {
  MainState &s = main_state();
  if (msg.hwnd == s.main_window && s.main_window != 0 && g_accel && accelerators_apply() &&
      TranslateAccelerator(s.main_window, g_accel, &msg))
    return true;
  TranslateMessage(&msg);
  DispatchMessage(&msg);
  return true;
}

void finish(HWND window) {
  MainState &s = main_state();
  // Input can run out before the window is closed (a script, a lost terminal): close it as Close
  // would.
  close_macro_views();
  if (window != 0 && IsWindow(window) && s.main_window == window) DestroyWindow(window);
  if (g_accel) FreeResource(g_accel);
  g_accel = 0;
}

int program_entry(HINSTANCE instance) {
  HWND window = start_up(instance);
  if (window == 0) return 0;
  MSG msg{};
  while (GetMessage(&msg, 0, 0, 0)) dispatch(msg);
  finish(window);
  return msg.wParam;
}

}  // namespace fv
