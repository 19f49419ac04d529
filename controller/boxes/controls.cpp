/*
 * Implements two window classes for the boxes: a field that holds one key combination and a
 * scrolling list of text rows. Their state lives in g_keys and g_rows by window handle, is created
 * on first use and is erased at WM_NCDESTROY. Input changes the state, asks for a repaint and then
 * notifies the parent; the setter functions change the same state without notifying. Painting
 * fills whole rows with blanks, which is why both procedures skip the background erase.
 */
#include "controller/boxes/controls.h"

#include <algorithm>
#include <map>

#include "controller/key_names.h"
#include "platform/keystate.h"

namespace morix::controller {

namespace {

// Sent, not posted: the parent's handler has run by the time this returns, so the state it may
// read must be stored first. The code travels in the high word of lParam, where Box::proc takes it
// from.
void notify(HWND control, uint16_t code) {
  SendMessage(GetParent(control), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)),
              MAKELPARAM(control, code));
}

bool held(uint16_t vk) {
  return (GetKeyState(vk) & 0x8000) != 0;
}

// Draws a row of cells: text cut or filled with blanks to the width.
void row(HDC dc, int y, std::string text, int width, COLORREF fg, COLORREF bg) {
  // A negative width would turn into a huge size_t, hence the floor of 0.
  text.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  SetTextColor(dc, fg);
  SetBkColor(dc, bg);
  TextOut(dc, 0, y, text.data(), static_cast<int>(text.size()));
}

// ---- The key field ----

std::map<HWND, KEY> g_keys;

bool passes_by(WPARAM vk) {
  return vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE;
}

LRESULT key_field_proc(HWND h, uint16_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE: {
      const auto *m = reinterpret_cast<const MSG *>(lParam);
      // Returning 0 leaves the key to the dialog. Shift is not tested, so Shift+Tab still moves
      // the focus back, while Ctrl+Enter becomes the field's key.
      if (m && (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) && passes_by(m->wParam) &&
          !held(VK_CONTROL) && !held(VK_MENU))
        return 0;
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    }
    case WM_KEYDOWN:
    // Combinations with Alt arrive as WM_SYSKEYDOWN; they are answered here and not by
    // DefWindowProc, which would treat them as menu keys.
    case WM_SYSKEYDOWN: {
      const auto vk = static_cast<uint16_t>(wParam);
      if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) return 0;
      unsigned mods = 0;
      if (held(VK_SHIFT)) mods |= MOD_KEY_SHIFT;
      if (held(VK_CONTROL)) mods |= MOD_KEY_CTRL;
      if (held(VK_MENU)) mods |= MOD_KEY_ALT;
      g_keys[h] = key_of(vk, mods);
      InvalidateRect(h, nullptr, FALSE);
      notify(h, KEYN_CHANGE);
      return 0;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      const bool focus = GetFocus() == h;
      // A field that was never set gets an empty KEY here, whose vk of 0 shows as "(none)".
      const KEY k = g_keys[h];
      std::string shown = k.vk ? key_text(k) : "(none)";
      if (focus) shown += "  <- press a key";
      const int16_t fg = focus ? COLOR_HIGHLIGHTTEXT : int16_t{COLOR_WINDOWTEXT};
      const int16_t bg = focus ? COLOR_HIGHLIGHT : int16_t{COLOR_WINDOW};
      row(dc, 0, " " + shown, r.right, GetSysColor(fg), GetSysColor(bg));
      EndPaint(h, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      g_keys.erase(h);
      return DefWindowProc(h, message, wParam, lParam);
    default:
      return DefWindowProc(h, message, wParam, lParam);
  }
}

// ---- The rows ----

struct Rows {
  std::vector<std::string> lines;
  // -1 exactly while lines is empty, otherwise a valid index: rows_set() and select() both clamp
  // it.
  int selection = -1;
  int top = 0;
  bool choose_on_click = false;
};
std::map<HWND, Rows> g_rows;

int visible_rows(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  // At least 1, so that the scrolling sums hold for a window without height.
  return std::max<int>(r.bottom, 1);
}

void keep_in_sight(HWND h, Rows &rows) {
  const int shown = visible_rows(h);
  const int count = static_cast<int>(rows.lines.size());
  if (rows.selection >= 0) {
    if (rows.selection < rows.top) rows.top = rows.selection;
    if (rows.selection >= rows.top + shown) rows.top = rows.selection - shown + 1;
  }
  // Allows no blank rows below the last line while there are enough lines: 10 lines in 5 rows stop
  // at top 5. The inner max keeps the upper bound from falling below 0 when the lines are fewer
  // than the rows.
  rows.top = std::clamp(rows.top, 0, std::max(0, count - shown));
  InvalidateRect(h, nullptr, FALSE);
}

void select(HWND h, Rows &rows, int index, bool by_person) {
  const int count = static_cast<int>(rows.lines.size());
  if (count == 0) return;
  // Callers pass plain sums such as at - 1 or a whole page further; the clamp stops them at the
  // ends, where an unmoved choice sends no notice.
  index = std::clamp(index, 0, count - 1);
  const bool moved = index != rows.selection;
  rows.selection = index;
  keep_in_sight(h, rows);
  if (moved && by_person) notify(h, ROWSN_SELECT);
}

LRESULT rows_proc(HWND h, uint16_t message, WPARAM wParam, LPARAM lParam) {
  Rows &rows = g_rows[h];
  switch (message) {
    case WM_GETDLGCODE:
      // Without this the dialog would use the arrow keys to move the focus between controls.
      return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      const int shown = visible_rows(h), at = rows.selection;
      switch (wParam) {
        case VK_UP:
          select(h, rows, at - 1, true);
          return 0;
        case VK_DOWN:
          select(h, rows, at + 1, true);
          return 0;
        case VK_PRIOR:
          select(h, rows, at - (shown - 1), true);
          return 0;
        case VK_NEXT:
          select(h, rows, at + (shown - 1), true);
          return 0;
        case VK_HOME:
          select(h, rows, 0, true);
          return 0;
        case VK_END:
          select(h, rows, static_cast<int>(rows.lines.size()) - 1, true);
          return 0;
        case VK_RETURN:  // outside a dialog, whose Enter is its default button's
          if (at >= 0) notify(h, ROWSN_CHOOSE);
          return 0;
        default:
          return DefWindowProc(h, message, wParam, lParam);
      }
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      const int at = rows.top + static_cast<int16_t>(HIWORD(static_cast<uint32_t>(lParam)));
      if (at < 0 || at >= static_cast<int>(rows.lines.size())) return 0;
      select(h, rows, at, true);
      if (rows.choose_on_click || message == WM_LBUTTONDBLCLK) notify(h, ROWSN_CHOOSE);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      const auto turn = static_cast<int16_t>(wParam);
      // Multiplied before dividing, so that part of a notch counts: a turn of 40 with a
      // WHEEL_DELTA of 120 scrolls one line. keep_in_sight() then holds the chosen line in view,
      // which limits how far the wheel can scroll.
      rows.top -= 3 * turn / WHEEL_DELTA;
      keep_in_sight(h, rows);
      return 0;
    }
    case WM_SIZE:
      keep_in_sight(h, rows);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      // Runs over the rows past the last line too, since nothing else clears them.
      for (int y = 0; y < r.bottom; ++y) {
        const int i = rows.top + y;
        const bool chosen = i == rows.selection;
        const std::string text =
            i < static_cast<int>(rows.lines.size()) ? rows.lines[static_cast<size_t>(i)] : "";
        const int16_t fg = chosen ? COLOR_HIGHLIGHTTEXT : int16_t{COLOR_WINDOWTEXT};
        const int16_t bg = chosen ? COLOR_HIGHLIGHT : int16_t{COLOR_WINDOW};
        row(dc, y, text, r.right, GetSysColor(fg), GetSysColor(bg));
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      g_rows.erase(h);
      return DefWindowProc(h, message, wParam, lParam);
    default:
      return DefWindowProc(h, message, wParam, lParam);
  }
}

}  // namespace

void register_box_controls(HINSTANCE instance) {
  WNDCLASS wc{};
  wc.hInstance = instance;
  wc.lpfnWndProc = key_field_proc;
  wc.lpszClassName = "morixkey";
  RegisterClass(&wc);
  // Without CS_DBLCLKS the rows would get a second WM_LBUTTONDOWN in place of WM_LBUTTONDBLCLK.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = rows_proc;
  wc.lpszClassName = "morixrows";
  RegisterClass(&wc);
}

void key_field_set(HWND field, KEY key) {
  g_keys[field] = key;
  InvalidateRect(field, nullptr, FALSE);
}

KEY key_field_get(HWND field) {
  auto it = g_keys.find(field);
  return it == g_keys.end() ? KEY{} : it->second;
}

void rows_set(HWND h, const std::vector<std::string> &lines) {
  Rows &rows = g_rows[h];
  rows.lines = lines;
  const int count = static_cast<int>(lines.size());
  rows.selection = count == 0 ? -1 : std::clamp(rows.selection, 0, count - 1);
  keep_in_sight(h, rows);
}

int rows_selection(HWND h) {
  auto it = g_rows.find(h);
  return it == g_rows.end() ? -1 : it->second.selection;
}

void rows_select(HWND h, int index) {
  select(h, g_rows[h], index, false);
}

void rows_choose_on_click(HWND h, bool on_click) {
  g_rows[h].choose_on_click = on_click;
}

}  // namespace morix::controller
