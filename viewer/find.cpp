// Finding a name in the list, as less and tig find a text: "/" (or Ctrl+F) asks for the text on
// the bottom row of the main window, Enter moves to the next entry whose name holds it, and "n"
// (F3) or "N" (Shift+F3) find it again forwards or backwards, round the end of the list.
#include <morix/morixdb.h>

#include <algorithm>
#include <string>

#include "platform/memory.h"
#include "platform/window/api.h"
#include "viewer/viewer.h"

namespace fv {
namespace {

constexpr const char *kPrompt = "Find: ";
constexpr size_t kMostTyped = 96;  // a name is at most 96 characters

std::string folded(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The caret stands after the typed text.
void place_caret() {
  const MainState &s = main_state();
  const auto x = static_cast<int16_t>((std::char_traits<char>::length(kPrompt) + s.typed.size()) *
                                      static_cast<size_t>(s.char_width));
  SetCaretPos(x, static_cast<int16_t>((s.window_rows - 1) * s.line_height));
}

void redraw() {
  if (HWND w = main_state().main_window) InvalidateRect(w, nullptr, FALSE);
}

// Shows the bottom row, or takes it away, and fits the list to the rows left.
void set_bottom_row(bool typing, const std::string &note) {
  MainState &s = main_state();
  const bool was = bottom_row_shown();
  s.typing = typing ? 1 : 0;
  s.note = note;
  if (was != bottom_row_shown()) {
    fit_list_rows();
    // The current entry must not hide under the row.
    if (s.list_rows > 0 && s.current_line >= s.top_line + s.list_rows)
      SendMessage(s.main_window, WM_VSCROLL, SB_LINEDOWN, 0);
  }
  redraw();
}

// Brings list position p into view (near the middle when it was out of it) and highlights it.
void show_entry(int p) {
  MainState &s = main_state();
  if (s.list_rows > 0 && (p < s.top_line || p >= s.top_line + s.list_rows)) {
    const int top = std::max(0, p - s.list_rows / 2);
    SendMessage(s.main_window, WM_VSCROLL, SB_THUMBTRACK,
                MAKELPARAM(static_cast<WORD>(std::min(top, 0x7FFF)), 0));
  }
  select_line(p);
}

// The name of the entry at list position p, folded; empty for an entry without one.
std::string name_at(const int16_t *list, int p) {
  ENTRY entry{};
  if (!DB_GET_ENTRY(list[p], &entry)) return "";
  if (entry.type != ENTRY_MACRO && entry.type != ENTRY_HOTKEY) return "";
  char name[97] = {};
  DB_GET_NAME(entry.name, name, 96);
  return folded(name);
}

void find_from_current(bool forward) {
  MainState &s = main_state();
  if (s.header_mode) {
    MessageBeep(0);  // the header page has no names
    return;
  }
  const std::string wanted = folded(s.find_text);
  int found = -1;
  if (s.entry_count > 0 && s.entry_list != 0) {
    if (const auto *list = static_cast<const int16_t *>(GlobalLock(s.entry_list))) {
      const int n = s.entry_count;
      const int from = std::clamp<int>(s.current_line, forward ? -1 : 0, n - 1);
      for (int k = 1; k <= n && found < 0; ++k) {
        const int p = ((from + (forward ? k : -k)) % n + n) % n;
        if (name_at(list, p).find(wanted) != std::string::npos) found = p;
      }
      GlobalUnlock(s.entry_list);
    }
  }
  if (found < 0) {
    MessageBeep(0);
    set_bottom_row(false, "Not found: " + s.find_text);
    return;
  }
  show_entry(found);
}

}  // namespace

bool bottom_row_shown() {
  const MainState &s = main_state();
  return s.typing || !s.note.empty();
}

void fit_list_rows() {
  MainState &s = main_state();
  s.list_rows = static_cast<int16_t>(s.window_rows - 3 - (bottom_row_shown() ? 1 : 0));
  if (s.main_window)
    SetScrollRange(s.main_window, SB_VERT, 0,
                   s.header_mode ? 10 : static_cast<int16_t>(s.entry_count - s.list_rows), FALSE);
  if (s.typing) place_caret();  // the bottom row moved with the window's size
}

void draw_bottom_row() {
  const MainState &s = main_state();
  if (!bottom_row_shown() || s.window_rows < 1) return;
  // The row stays put while the list scrolls sideways.
  PaintGrid &grid = paint_grid();
  const int16_t origin = grid.column_origin;
  grid.column_origin = 0;
  const int row = s.window_rows - 1;
  if (s.typing)
    cell_text_out(cell_text_out(0, row, kPrompt, false), row, s.typed, true);
  else
    cell_text_out(0, row, s.note, true);
  grid.column_origin = origin;
}

bool accelerators_apply() {
  return !main_state().typing;
}

void begin_typing() {
  MainState &s = main_state();
  if (s.header_mode || s.main_window == 0) {
    MessageBeep(0);
    return;
  }
  s.typed.clear();
  set_bottom_row(true, "");
  CreateCaret(s.main_window, 0, s.char_width, s.line_height);
  place_caret();
  ShowCaret(s.main_window);
}

void end_typing() {
  MainState &s = main_state();
  if (!s.typing) return;
  DestroyCaret();
  set_bottom_row(false, "");
}

void clear_note() {
  if (!main_state().note.empty()) set_bottom_row(main_state().typing != 0, "");
}

bool typing_key(uint16_t vk) {
  if (!main_state().typing) return false;
  if (vk == VK_ESCAPE) end_typing();
  return true;  // the other keys type characters, or nothing
}

bool typing_char(uint16_t ch) {
  MainState &s = main_state();
  if (!s.typing) return false;
  if (ch == 13) {
    // Enter with nothing typed finds the last text again.
    if (!s.typed.empty()) s.find_text = s.typed;
    end_typing();
    if (!s.find_text.empty()) find_from_current(true);
  } else if (ch == 8) {
    // Backspace on nothing typed gives up, as in less.
    if (s.typed.empty()) {
      end_typing();
      return true;
    }
    s.typed.pop_back();
  } else if (ch >= 0x20 && ch != 0x7F && s.typed.size() < kMostTyped) {
    s.typed += static_cast<char>(ch);
  } else {
    return true;
  }
  if (s.typing) {
    place_caret();
    redraw();
  }
  return true;
}

void find_again(bool forward) {
  if (main_state().find_text.empty()) return begin_typing();
  find_from_current(forward);
}

}  // namespace fv
