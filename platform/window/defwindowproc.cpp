// DefWindowProc: what a window does with the messages its procedure leaves to the system.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/keystate.h"
#include "platform/window/internal.h"

using namespace plat::win;

namespace {

LRESULT erase_background(HWND hwnd, Wnd *w, WPARAM wParam) {
  bool valid = false;
  COLORREF c = brush_color(w->cls->wc.hbrBackground, &valid);
  if (!valid) return 0;
  RECT r;
  GetClientRect(hwnd, &r);
  HDC dc = static_cast<HDC>(wParam);
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
  return 1;
}

// WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH on the window's own text.
LRESULT text_message(Wnd *w, uint16_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char *>(lParam) : "";
      mark_dirty();
      return TRUE;
    case WM_GETTEXT: {
      char *buf = reinterpret_cast<char *>(lParam);
      if (!buf || wParam == 0) return 0;
      size_t n = std::min<size_t>(w->text.size(), wParam - 1u);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    default:  // WM_GETTEXTLENGTH
      return static_cast<LRESULT>(w->text.size());
  }
}

// The commands of the system menu, of the frame's boxes and of Alt alone.
void system_command(HWND hwnd, Wnd *w, WPARAM wParam) {
  switch (wParam & 0xFFF0) {
    case SC_CLOSE:
      SendMessage(hwnd, WM_CLOSE, 0, 0);
      break;
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case SC_MAXIMIZE:
      ShowWindow(hwnd, SW_SHOWMAXIMIZED);
      break;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      break;
    case SC_MOVE:
    case SC_SIZE:
      if (!is_child_style(w) && !w->iconic && !w->zoomed) {
        bool size = (wParam & 0xFFF0) == SC_SIZE;
        if (size && !(w->style & WS_THICKFRAME)) break;
        begin_frame_drag(FrameDrag{hwnd, size, 0, 0, w->rect, true});
      }
      break;
    case SC_KEYMENU:
      if (w->menu && !is_child_style(w)) menu_begin(hwnd, -1, false);
      break;
    default:
      break;
  }
}

// An activated window gives the focus back to the window inside it that had it last, else takes
// it unless a window inside it has it.
void focus_on_activate(HWND hwnd, Wnd *w, WPARAM wParam) {
  State &s = state();
  if (LOWORD(static_cast<uint32_t>(wParam)) == WA_INACTIVE || w->iconic ||
      s.suppress_activate_focus)
    return;
  HWND back = w->last_focus;
  if (back && get(back) && is_descendant(hwnd, back) && IsWindowEnabled(back))
    SetFocus(back);
  else if (!is_descendant(hwnd, s.focus))
    SetFocus(hwnd);
}

// A window with a vertical scroll bar scrolls three lines a notch; a child hands the turn on.
LRESULT mouse_wheel(HWND hwnd, Wnd *w, WPARAM wParam, LPARAM lParam) {
  if (w->style & WS_VSCROLL) {
    auto turn = static_cast<int16_t>(wParam);
    int lines = std::abs(turn) * 3 / WHEEL_DELTA;
    if (lines == 0 && turn != 0) lines = 1;
    for (int i = 0; i < lines && get(hwnd); ++i)
      SendMessage(hwnd, WM_VSCROLL, turn > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return 0;
  }
  if (is_child_style(w)) return SendMessage(w->parent, WM_MOUSEWHEEL, wParam, lParam);
  return 0;
}

// F10 opens the menu bar of the top-level window, Alt+F4 closes it. Alt alone opens the bar when
// it is released (SC_KEYMENU), Alt with a letter through WM_SYSCHAR.
void sys_key_down(HWND hwnd, WPARAM wParam) {
  HWND top = top_level(hwnd);
  Wnd *t = get(top);
  if (wParam == VK_F10) {
    if (t && t->menu) menu_begin(top, 0, false);
  } else if (wParam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)) {
    PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
}

// Alt+Space opens the system menu, Alt with a menu-bar mnemonic that item; anything else beeps.
void sys_char(HWND hwnd, WPARAM wParam) {
  HWND top = top_level(hwnd);
  Wnd *t = get(top);
  if (wParam == ' ') {
    system_menu_begin(top);
    return;
  }
  if (t && t->menu && wParam > ' ') {
    Menu *m = get_menu(t->menu);
    if (m)
      for (size_t i = 0; i < m->items.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(mnemonic_of(m->items[i].text))) ==
            std::toupper(static_cast<int>(wParam & 0xFF))) {
          menu_begin(top, static_cast<int>(i), true);
          return;
        }
  }
  MessageBeep(0);
}

void key_down(HWND hwnd, WPARAM wParam) {
  if (wParam != VK_F10) return;
  HWND top = top_level(hwnd);
  Wnd *t = get(top);
  if (t && t->menu) menu_begin(top, 0, false);
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  Wnd *w = get(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return erase_background(hwnd, w, wParam);
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return text_message(w, message, wParam, lParam);
    case WM_SETREDRAW:
      w->redraw = wParam != 0;
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      system_command(hwnd, w, wParam);
      return 0;
    case WM_ACTIVATE:
      focus_on_activate(hwnd, w, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      return mouse_wheel(hwnd, w, wParam, lParam);
    case WM_SYSKEYDOWN:
      sys_key_down(hwnd, wParam);
      return 0;
    case WM_SYSCHAR:
      sys_char(hwnd, wParam);
      return 0;
    case WM_KEYDOWN:
      key_down(hwnd, wParam);
      return 0;
    default:
      return 0;
  }
}
