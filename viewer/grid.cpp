// Drawing into character cells of a logical page, scroll keys, and window placements in the
// profile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/resources.h"
#include "platform/window/api.h"
#include "viewer/viewer.h"

namespace fv {

namespace {
// One instance of each lasts for the whole run; the drawing and profile functions below read them
// directly.
MainState g_main;
PaintGrid g_grid;
}  // namespace

MainState &main_state() {
  return g_main;
}
void reset_main_state() {
  // Assigned in place, so references already handed out by main_state() stay valid and see the
  // fresh values.
  g_main = MainState{};
}
PaintGrid &paint_grid() {
  return g_grid;
}

// Returns the column after the text even when nothing is drawn, so calls can be chained:
// draw_bottom_row() puts the typed text right after its prompt this way.
int cell_text_out(int column, int row, const char *text, bool clear) {
  const PaintGrid &g = g_grid;
  int length = static_cast<int>(std::strlen(text));
  int x = column - g.column_origin;
  int y = row - g.row_origin;
  int char_width = g_main.char_width;
  int line_height = g_main.line_height;
  if (y >= 0 && y < g.rows) {
    if (x <= g.columns && x + length >= 1)
      TextOut(g.dc, x * char_width, y * line_height, text, length);
    if (clear) {
      static const char kBlanks[] = "          ";
      int at = x + length;
      // Moves on by whole tens, so the blocks still line up with the text's end: -37 becomes -17.
      if (at < -10) at += (-10 - at) / 10 * 10;  // blocks wholly left of the window show nothing
      for (; at <= g.columns; at += 10)
        TextOut(g.dc, at * char_width, y * line_height, kBlanks, 10);
    }
  }
  return column + length;
}

int cell_text_out(int column, int row, const std::string &text, bool clear) {
  return cell_text_out(column, row, text.c_str(), clear);
}

// Returns 1 once the window has handled the scroll message, 0 for a key that does not scroll.
int16_t scroll_key_message(HWND window, uint16_t vk) {
  uint16_t message = WM_VSCROLL;
  uint16_t code = 0;
  switch (vk) {
    case VK_PRIOR:
      code = SB_PAGEUP;
      break;
    case VK_NEXT:
      code = SB_PAGEDOWN;
      break;
    case VK_END:
      code = SB_BOTTOM;
      break;
    case VK_HOME:
      code = SB_TOP;
      break;
    case VK_LEFT:
      message = WM_HSCROLL;
      code = SB_LINEUP;
      break;
    case VK_RIGHT:
      message = WM_HSCROLL;
      code = SB_LINEDOWN;
      break;
    default:
      return 0;
  }
  SendMessage(window, message, code, 0);
  return 1;
}

// Runs of commas and blanks count as one separator, so "5,,7" gives two values, 5 and 7. Entries
// past the returned count are left unset.
int parse_placement(const char *text, int16_t *values, int max) {
  int count = 0;
  const char *p = text;
  while (*p != '\0' && count < max) {
    while (*p == ',' || *p == ' ') ++p;
    if (*p == '\0') break;
    const char *token = p;
    while (*p != '\0' && *p != ',' && *p != ' ') ++p;
    // The usual decimal rule: leading blanks, an optional sign, digits; no digits gives 0.
    const char *q = token;
    while (q < p && (*q == '\t')) ++q;
    bool negative = false;
    if (q < p && (*q == '+' || *q == '-')) negative = *q++ == '-';
    int32_t value = 0;
    while (q < p && *q >= '0' && *q <= '9') {
      value = value * 10 + (*q++ - '0');
      // Clamping at each digit keeps the next multiplication from overflowing: "40000" ends as
      // 32767, "-40000" as -32768.
      if (value > 0x7FFF) value = 0x7FFF + (negative ? 1 : 0);
    }
    values[count++] = static_cast<int16_t>(negative ? -value : value);
  }
  return count;
}

// Returns how many numbers were read, not pairs. Fields without a number keep what the caller put
// there, and values[4] limits pairs to 2.
int read_placement(uint16_t string_id, int16_t *record, int pairs) {
  char key[101];
  LoadString(module(), string_id, key, sizeof key);
  char value[101];
  GetProfileString(g_main.section_name, key, "", value, sizeof value);
  int16_t values[4];
  int count = parse_placement(value, values, 2 * pairs);
  for (int i = 0; i < count; ++i) record[i] = values[i];
  return count;
}

// Writes the comma-separated form that parse_placement() reads back, such as "100,20" for one
// pair.
void write_placement(uint16_t string_id, const int16_t *record, int pairs) {
  char key[101];
  LoadString(module(), string_id, key, sizeof key);
  std::string text;
  for (int i = 0; i < 2 * pairs; ++i) {
    if (i > 0) text += ",";
    text += std::to_string(record[i]);
  }
  WriteProfileString(g_main.section_name, key, text.c_str());
}

}  // namespace fv
