// FILE_VIEW_PROC, the main window: commands, painting, selection, the line keys, scrolling, Examine
// and the window's placement.
#include <morix/morixdb.h>
#include <morix/morixfv.h>

#include <algorithm>

#include "platform/keystate.h"
#include "platform/memory.h"
#include "platform/window/api.h"
#include "viewer/viewer.h"

namespace fv {
namespace {

int16_t clamp16(int v) {
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

void paint(HDC dc) {
  MainState &s = main_state();
  paint_grid() = PaintGrid{dc, s.left_column, 0, s.window_columns, s.window_rows};
  if (s.header_mode) {
    draw_header_page();
  } else {
    draw_heading_rows();
    for (int i = 0; i < s.list_rows; ++i) draw_list_row(i);
    select_line(s.current_line);
    paint_grid() = PaintGrid{dc, s.left_column, 0, s.window_columns, s.window_rows};
    draw_bottom_row();
  }
  ValidateRect(s.main_window, nullptr);
}

void line_key(uint16_t vk) {
  MainState &s = main_state();
  int n = s.current_line;
  if (vk == VK_UP)
    n = s.current_line - 1;
  else if (vk == VK_DOWN)
    n = s.current_line + 1;
  if (n < 0)
    n = 0;
  else if (n >= s.entry_count)
    n = s.entry_count - 1;
  if (n != s.current_line) select_line(n);
}

void vertical_scroll(HWND window, uint16_t code, int16_t thumb) {
  MainState &s = main_state();
  int t = s.top_line;
  switch (code) {
    case SB_LINEUP:
      t -= 1;
      break;
    case SB_LINEDOWN:
      t += 1;
      break;
    case SB_PAGEUP:
      t -= s.list_rows - 2;
      break;
    case SB_PAGEDOWN:
      t += s.list_rows - 2;
      break;
    case SB_THUMBTRACK:
      t = thumb;
      break;
    case SB_TOP:
      t = 0;
      break;
    case SB_BOTTOM:
      t = s.entry_count - s.list_rows;
      break;
    default:
      break;
  }
  t = std::min(t, s.entry_count - s.list_rows);
  if (t < 0) t = 0;
  if (t == s.top_line) return;
  s.top_line = clamp16(t);
  SetScrollPos(window, SB_VERT, s.top_line, TRUE);
  InvalidateRect(window, nullptr, FALSE);
  if (s.current_line < s.top_line)
    select_line(s.top_line);
  else if (s.current_line >= s.top_line + s.list_rows)
    select_line(s.top_line + s.list_rows - 1);
}

void horizontal_scroll(HWND window, uint16_t code, int16_t thumb) {
  MainState &s = main_state();
  int c = s.left_column;
  switch (code) {
    case SB_LINEUP:
      c -= 1;
      break;
    case SB_LINEDOWN:
      c += 1;
      break;
    case SB_PAGEUP:
      c -= 10;
      break;
    case SB_PAGEDOWN:
      c += 10;
      break;
    case SB_THUMBTRACK:
      c = thumb;
      break;
    default:
      break;
  }
  if (c < 0) c = 0;
  s.left_column = clamp16(c);
  SetScrollPos(window, SB_HORZ, s.left_column, TRUE);
  InvalidateRect(window, nullptr, FALSE);
}

// Where the person is in the list: the current entry, how far down the window it stands, and the
// sideways scroll.
struct Place {
  int16_t mdex = MDEX_NONE;
  int line = 0, row = 0, left = 0;
};

Place place_now() {
  const MainState &s = main_state();
  Place p;
  p.line = s.current_line;
  p.row = s.current_line - s.top_line;
  p.left = s.left_column;
  if (s.current_line >= 0 && s.current_line < s.entry_count && s.entry_list != 0)
    if (const auto *list = static_cast<const int16_t *>(GlobalLock(s.entry_list))) {
      p.mdex = list[s.current_line];
      GlobalUnlock(s.entry_list);
    }
  return p;
}

// After the list was built again: the same entry current (else the same position), at the same
// height in the window, scrolled as far sideways as before.
void put_back(const Place &was) {
  MainState &s = main_state();
  if (s.entry_count <= 0) return;
  int line = std::min<int>(std::max(was.line, 0), s.entry_count - 1);
  if (was.mdex != MDEX_NONE && s.entry_list != 0)
    if (const auto *list = static_cast<const int16_t *>(GlobalLock(s.entry_list))) {
      for (int p = 0; p < s.entry_count; ++p)
        if (list[p] == was.mdex) line = p;
      GlobalUnlock(s.entry_list);
    }
  const int last_top = std::max(0, s.entry_count - std::max<int>(s.list_rows, 1));
  s.current_line = clamp16(line);
  s.top_line = clamp16(std::clamp(line - std::max(was.row, 0), 0, last_top));
  s.left_column = clamp16(was.left);
  update_scroll_bars();
}

void examine() {
  MainState &s = main_state();
  if (s.current_line < 0 || s.current_line >= s.entry_count || s.entry_list == 0) return;
  auto *list = static_cast<const int16_t *>(GlobalLock(s.entry_list));
  if (list == nullptr) return;
  int16_t m = list[s.current_line];
  GlobalUnlock(s.entry_list);
  ENTRY entry{};
  if (DB_GET_ENTRY(m, &entry) && entry.type == ENTRY_MACRO)
    open_macro_view(m);
  else
    WARN_BOX(MSG_7858, MB_ICONEXCLAMATION);
}

void create(HWND window) {
  MainState &s = main_state();
  s.main_window = window;
  HDC dc = GetDC(window);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  s.char_width = std::max<int16_t>(tm.tmAveCharWidth, 1);
  s.line_height = std::max<int16_t>(static_cast<int16_t>(tm.tmHeight + tm.tmExternalLeading), 1);
  ReleaseDC(window, dc);
  // Values missing from a short profile entry keep the start-up geometry: its place, and its size
  // from wherever the window now starts.
  RECT r{};
  GetWindowRect(window, &r);
  int16_t placement[4] = {r.left, r.top, r.right, r.bottom};
  int count = read_placement(STR_POS_FLVIEW, placement, 2);
  if (count > 0) {
    if (count < 3) placement[2] = static_cast<int16_t>(placement[0] + (r.right - r.left));
    if (count < 4) placement[3] = static_cast<int16_t>(placement[1] + (r.bottom - r.top));
    std::copy(placement, placement + 4, s.main_placement);
  }
  SET_POSITION(window, s.main_placement, 2);
  // A placement saved on a larger terminal is fitted to this one.
  plat::keep_on_screen(window);
  s.placement_dirty = 0;
  s.entry_list = 0;
  s.file_header = s.index_header = s.name_header = 0;
  s.entry_capacity = 0;
  s.entry_count = 0;
  s.headers_loaded = 0;
  s.list_built = 0;
}

void destroy() {
  MainState &s = main_state();
  free_listing();
  if (s.main_placement[0] != -1) write_placement(STR_POS_FLVIEW, s.main_placement, 2);
  s.main_window = 0;
  PostQuitMessage(0);
}

bool command(HWND window, uint16_t id) {
  MainState &s = main_state();
  switch (id) {
    case CMD_HELP:
      help_request(window, kHelpMainWindow);
      return true;
    case CMD_SORT:
    case CMD_SELECT:
    case CMD_SHOW: {
      Criteria kind = id == CMD_SORT     ? Criteria::Sort
                      : id == CMD_SELECT ? Criteria::Select
                                         : Criteria::Show;
      if (run_criteria_dialog(kind, window) == 1) {
        s.list_built = 0;
        s.keep_place = 0;
      }
      InvalidateRect(window, nullptr, TRUE);
      return true;
    }
    case CMD_HEADER:
      end_typing();
      clear_note();
      s.header_mode = s.header_mode ? 0 : 1;
      CheckMenuItem(GetMenu(window), CMD_HEADER,
                    MF_BYCOMMAND | (s.header_mode ? MF_CHECKED : MF_UNCHECKED));
      s.left_column = 0;
      s.top_line = 0;
      update_scroll_bars();
      InvalidateRect(window, nullptr, TRUE);
      return true;
    case CMD_UPDATE:
      s.headers_loaded = 0;
      s.list_built = 0;
      s.keep_place = 0;
      InvalidateRect(window, nullptr, TRUE);
      return true;
    case CMD_FIND:
      begin_typing();
      return true;
    case CMD_FIND_NEXT:
    case CMD_FIND_PREVIOUS:
      find_again(id == CMD_FIND_NEXT);
      return true;
    case CMD_EXAMINE:
      examine();
      return true;
    case CMD_QUIT:
      plat::ui_request_close();
      return true;
    default:
      return false;
  }
}

}  // namespace

void select_line(int n) {
  MainState &s = main_state();
  if (s.header_mode) return;
  // Both bounds apply, so that an empty list always gives -1 and no row is highlighted.
  if (n < 0) n = 0;
  if (n >= s.entry_count) n = s.entry_count - 1;
  HDC dc = GetDC(s.main_window);
  paint_grid() = PaintGrid{dc, s.left_column, 0, s.window_columns, s.window_rows};
  int shown = s.current_line - s.top_line;
  if (shown >= 0 && shown < s.list_rows) draw_list_row(shown);
  s.current_line = static_cast<int16_t>(n);
  if (s.list_rows <= 0) {
    // No entry row fits: scrolling could never bring the entry into view.
  } else if (s.current_line < s.top_line) {
    SendMessage(s.main_window, WM_VSCROLL, SB_LINEUP, 0);
  } else if (s.current_line >= s.top_line + s.list_rows) {
    SendMessage(s.main_window, WM_VSCROLL, SB_LINEDOWN, 0);
  } else {
    paint_grid() = PaintGrid{dc, s.left_column, 0, s.window_columns, s.window_rows};
    COLORREF bk = SetBkColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    COLORREF fg = SetTextColor(dc, GetSysColor(COLOR_WINDOW));
    draw_list_row(s.current_line - s.top_line);
    SetBkColor(dc, bk);
    SetTextColor(dc, fg);
  }
  ReleaseDC(s.main_window, dc);
}

}  // namespace fv

using namespace fv;

extern "C" LRESULT FILE_VIEW_PROC(HWND window, uint16_t message, WPARAM wparam, LPARAM lparam) {
  MainState &s = main_state();
  bool handled = false;
  if (window == s.main_window) follow_held_file();
  switch (message) {
    case WM_CREATE:
      create(window);
      break;
    case WM_DESTROY:
      destroy();
      break;
    // Only what the person places is saved: not where the program put the window, nor where a
    // smaller terminal fitted it.
    case WM_ENTERSIZEMOVE:
      s.sizing = 1;
      s.placement_dirty = 0;
      GetWindowRect(window, &s.sizing_from);
      break;
    case WM_EXITSIZEMOVE: {
      s.sizing = 0;
      RECT now{};
      GetWindowRect(window, &now);
      const RECT &was = s.sizing_from;
      if (s.placement_dirty && (now.left != was.left || now.top != was.top ||
                                now.right != was.right || now.bottom != was.bottom))
        SAVE_POSITION(window, s.main_placement, 2);
      s.placement_dirty = 0;
      break;
    }
    case WM_MOVE:
      if (s.sizing && !IsIconic(window)) s.placement_dirty = 1;
      break;
    case WM_SIZE:
      s.window_columns = static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lparam)) /
                                              static_cast<uint16_t>(s.char_width));
      s.window_rows = static_cast<int16_t>(HIWORD(static_cast<uint32_t>(lparam)) /
                                           static_cast<uint16_t>(s.line_height));
      fit_list_rows();
      if (s.sizing && wparam == SIZENORMAL) s.placement_dirty = 1;
      break;
    case WM_HELD_FILE_CHANGED:
      // Another program changed the file: read again, as Update does, but keep the place.
      if (s.file_held) {
        s.headers_loaded = 0;
        s.list_built = 0;
        s.keep_place = 1;
        InvalidateRect(window, nullptr, TRUE);
      }
      handled = true;
      break;
    case WM_KILLFOCUS:
      end_typing();
      break;
    case WM_PAINT: {
      // Without a file held there is nothing to read: the page says so, and no report comes up.
      if (s.header_mode) {
        if (!s.headers_loaded) {
          if (s.file_held) read_header_blocks();
          s.headers_loaded = 1;
        }
      } else if (!s.list_built) {
        const Place was = place_now();
        if (s.file_held) build_list(s.select_mask, s.sort_mask);
        s.list_built = 1;
        if (s.keep_place) put_back(was);
      }
      s.keep_place = 0;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      paint(dc);
      EndPaint(window, &ps);
      handled = true;
      break;
    }
    case WM_ENDSESSION:
      if (wparam != 0) free_listing();
      break;
    case WM_KEYDOWN:
      if (typing_key(wparam)) break;
      clear_note();
      if (wparam == VK_F6)
        activate_next_window(window, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      else if (!scroll_key_message(window, wparam))
        line_key(wparam);
      break;
    case WM_CHAR:
      if (typing_char(wparam)) break;
      switch (wparam) {
        case 13:
          SendMessage(window, WM_COMMAND, CMD_EXAMINE, 0);
          break;
        case '/':
          SendMessage(window, WM_COMMAND, CMD_FIND, 0);
          break;
        case 'n':
          SendMessage(window, WM_COMMAND, CMD_FIND_NEXT, 0);
          break;
        case 'N':
          SendMessage(window, WM_COMMAND, CMD_FIND_PREVIOUS, 0);
          break;
        case 'q':
        case 'Q':
          // As in less and tig; Ctrl+Q closes from anywhere.
          plat::ui_request_close();
          break;
        default:
          break;
      }
      break;
    case WM_COMMAND:
      handled = command(window, wparam);
      break;
    case WM_HSCROLL:
      horizontal_scroll(window, wparam,
                        static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lparam))));
      break;
    case WM_VSCROLL:
      vertical_scroll(window, wparam, static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lparam))));
      break;
    case WM_LBUTTONUP:
      select_line(HIWORD(static_cast<uint32_t>(lparam)) / static_cast<uint16_t>(s.line_height) +
                  s.top_line - 3);
      break;
    case WM_LBUTTONDBLCLK:
      SendMessage(window, WM_COMMAND, CMD_EXAMINE, 0);
      break;
    default:
      break;
  }
  MERR_UP(0, 0);
  if (handled) return 0;
  return DefWindowProc(window, message, wparam, lparam);
}
