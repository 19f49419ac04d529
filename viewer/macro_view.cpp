// The macro view: the events of one macro as running text in a "macroedit" window, a block caret on
// the current event, and scrolling that moves the current event. At most two views are open.
#include <morix/morixdb.h>
#include <morix/morixfv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/keystate.h"
#include "platform/memory.h"
#include "platform/window/api.h"
#include "viewer/viewer.h"

namespace fv {
namespace {

// An event of the macro, linked to its neighbours by index, not by pointer. The type, length and
// offset come from the reading; line, column and width are in character cells and hold only after
// layout has run.
struct ViewEvent {
  int16_t type;
  int16_t length;      // data bytes
  int32_t offset;      // into the event data; bodies may exceed 64 KB
  int32_t prev, next;  // -1 at either end
  int32_t line, column, width;
};

// A line of the wrapped text. For one event of width 5 at column 0, end_column is 6.
struct ViewLine {
  int32_t first_event;
  int32_t end_column;  // just after the last text and its separating space
};

// State of one view. It lives in a zeroed global block, so it must stay plain data without
// constructors. The three pointers lead into the three blocks and are valid only while those stay
// locked.
struct MacroView {
  int16_t needs_layout;
  int16_t busy;  // another program held the event buffer: the view says so until a retry reads
  HGLOBAL event_block, line_block, data_block;
  ViewEvent *events;
  ViewLine *lines;
  uint8_t *data;
  int16_t entry_number;
  int32_t current_column, current_event, current_line;
  int32_t event_count, last_event;
  int32_t left_column, line_count, widest_line, line_capacity, top_line;
  int32_t rows, columns;
  int32_t data_size;
};

// A slot is free when its window is 0. The view can be null while the window still exists, for
// instance after WM_ENDSESSION.
struct Slot {
  HWND window = 0;
  HGLOBAL view_block = 0;
  MacroView *view = nullptr;
};

// The text of the message box in open_macro_view also says two, so a new limit has to be changed
// there as well.
constexpr int kSlots = 2;
Slot g_slots[kSlots];
// Together with g_opening_mdex this tells WM_CREATE which slot and macro the new window is for.
// The message arrives inside CreateWindow, before slot_of can find the window.
int g_opening_slot = 0;
int16_t g_opening_mdex = 0;
// 0: rebuild (destroy first) at the next update; 1: no caret, create one; 2: shown.
int16_t g_caret_state = 1;

// The view counts in 32 bits but the window calls get 16: a line count of 40000 is held at 32767
// instead of wrapping to a negative number.
int16_t clamp16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767));
}

// The test for 0 matters because free slots hold 0 as their window and would otherwise match.
Slot *slot_of(HWND window) {
  for (Slot &s : g_slots)
    if (s.window == window && window != 0) return &s;
  return nullptr;
}

// Blocks of the view stay locked for its life: they are only ever touched through these pointers.
void *alloc_locked(HGLOBAL &block, uint32_t size) {
  // At least one byte is requested, so a macro without data still gets a non-null pointer and null
  // can mean failure alone.
  block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, std::max<uint32_t>(size, 1));
  if (block == 0) return nullptr;
  void *p = GlobalLock(block);
  if (p == nullptr) {
    GlobalFree(block);
    block = 0;
  }
  return p;
}

void free_locked(HGLOBAL &block) {
  if (block == 0) return;
  GlobalUnlock(block);
  GlobalFree(block);
  block = 0;
}

// The inner blocks go first, since their handles are stored in the view block itself. A second
// call finds null and 0 and does nothing, which close_macro_views relies on.
void release_view(Slot &slot) {
  if (MacroView *v = slot.view) {
    free_locked(v->line_block);
    free_locked(v->event_block);
    free_locked(v->data_block);
  }
  free_locked(slot.view_block);
  slot.view = nullptr;
}

// Needs room for kEventTextLimit characters and the terminator in out. The length returned is the
// width that layout gives the event.
int16_t text_of(const MacroView &v, int32_t e, char *out) {
  const ViewEvent &ev = v.events[e];
  return event_text(ev.type, ev.length, v.data + ev.offset, out, kEventTextLimit);
}

// Takes the events of the open reading into the view's blocks.
bool take_events(MacroView &v) {
  int32_t i = 0;
  int32_t offset = 0;
  int16_t previous = 0;
  uint8_t scratch[256];
  // Ends at the entry's event count or just after EVT_END, whichever comes first.
  while (i < v.event_count && previous != EVT_END) {
    int16_t n = 0;
    int16_t kind = DB_GET_EVENT_TYPE(&n);
    if (kind <= 0) return false;
    // The length is checked before DB_GET_EVENT_NEXT writes the body into scratch, which has room
    // for 256 bytes.
    if (n < 0 || n > static_cast<int16_t>(sizeof scratch)) {
      MERROR(MSG_7125);
      return false;
    }
    if (DB_GET_EVENT_NEXT(scratch) < 0) return false;
    // A body longer than its entry's size must not run past the block.
    if (offset + n > v.data_size) {
      MERROR(MSG_7125);
      return false;
    }
    std::memcpy(v.data + offset, scratch, static_cast<size_t>(n));
    ViewEvent &ev = v.events[i];
    ev.type = kind;
    ev.length = n;
    ev.offset = offset;
    // Neighbours are set as if the chain went on both ways. The first event gets -1 from 0 - 1;
    // the last one is corrected after the loop.
    ev.prev = i - 1;
    ev.next = i + 1;
    offset += n;
    ++i;
    previous = kind;
  }
  // An EVT_END before the promised number of events means that the body and its entry disagree, so
  // the reading is refused.
  if (i < v.event_count) {
    MERROR(MSG_7125);
    return false;
  }
  if (i > 0) v.events[i - 1].next = -1;
  // With no events this is -1, the value by which has_events tells an empty view.
  v.last_event = i - 1;
  return true;
}

// Busy is kept apart from Failed because it leaves the window open for another try, while Failed
// closes it.
enum class Reading { Done, Busy, Failed };

const char *const kBusyLines[] = {"Event buffer is in use by another program.",
                                  "Enter tries again."};

// Reads the body between a start and a stop of the stream, so that the buffer is free again after.
Reading read_events(MacroView &v) {
  if (!DB_GET_EVENT_START(v.entry_number, 1)) {
    if (MERR_NUMBER() != MSG_7861) return Reading::Failed;
    // The refusal is all its report holds: the view says it instead of a box.
    char discard[256];
    MERR_TEXT(discard, sizeof discard);
    return Reading::Busy;
  }
  // The result is kept until the stop has run, so that a failed reading frees the buffer too. A
  // refused start returns earlier and needs no stop.
  const bool done = take_events(v);
  DB_GET_EVENT_STOP();
  return done ? Reading::Done : Reading::Failed;
}

// Reads the events again from the start; false on a failure other than a busy buffer.
bool reread(MacroView &v) {
  // Serves both the first reading in init_view and the retry on Enter. On failure the view's
  // fields are left alone, since the caller destroys the window.
  const Reading r = read_events(v);
  if (r == Reading::Failed) return false;
  v.busy = r == Reading::Busy ? 1 : 0;
  // Makes has_events false, so that layout, clicks and scrolling do not touch events that were not
  // read.
  if (v.busy) v.last_event = -1;
  v.needs_layout = 1;
  v.top_line = v.left_column = v.current_event = v.current_column = v.current_line = 0;
  v.last_event = std::max<int32_t>(v.last_event, -1);
  return true;
}

bool init_view(Slot &slot, int16_t mdex) {
  auto *v = static_cast<MacroView *>(alloc_locked(slot.view_block, sizeof(MacroView)));
  if (v == nullptr) {
    MERROR(MSG_7016);
    return false;
  }
  std::memset(v, 0, sizeof *v);
  // Stored before anything else can fail. Once the caller destroys the window after a failure,
  // release_view can then reach whatever had been allocated.
  slot.view = v;
  ENTRY entry{};
  if (!DB_GET_ENTRY(mdex, &entry)) return false;
  v->event_count = entry.evts;
  v->entry_number = mdex;
  // layout starts a new line only in front of an event, so at worst each event has its own. The
  // extra one keeps the array non-empty for a macro without events.
  v->line_capacity = entry.evts + 1;
  const int32_t body_size = entry.size;
  v->data_size = body_size > 0 ? body_size : 0;
  v->lines = static_cast<ViewLine *>(
      alloc_locked(v->line_block, static_cast<uint32_t>(v->line_capacity) * sizeof(ViewLine)));
  // Each allocation is tried only if the one before it succeeded, so the single test of data below
  // covers all three.
  if (v->lines)
    v->events = static_cast<ViewEvent *>(
        alloc_locked(v->event_block, static_cast<uint32_t>(v->event_count) * sizeof(ViewEvent)));
  if (v->events)
    v->data =
        static_cast<uint8_t *>(alloc_locked(v->data_block, static_cast<uint32_t>(v->data_size)));
  if (v->data == nullptr) {
    MERROR(MSG_7016);
    return false;
  }
  return reread(*v);
}

bool has_events(const MacroView &v) {
  return v.last_event >= 0;
}

// The bars show the place of the current event, not of the window's top left corner, because
// scrolling moves that event.
void set_scroll_bars(HWND window, const MacroView &v) {
  SetScrollRange(window, SB_HORZ, 0, clamp16(v.widest_line - 1), TRUE);
  SetScrollPos(window, SB_HORZ, clamp16(v.current_column), TRUE);
  SetScrollRange(window, SB_VERT, 0, clamp16(v.line_count - 1), TRUE);
  SetScrollPos(window, SB_VERT, clamp16(v.current_line), TRUE);
}

void layout(HWND window, MacroView &v) {
  v.line_count = 0;
  int32_t c = 0, l = 0, w = 0;
  char text[kEventTextLimit + 1];
  for (int32_t e = has_events(v) ? 0 : -1; e != -1; e = v.events[e].next) {
    int32_t n = text_of(v, e, text);
    // Wraps between events, not inside them. In 20 columns, widths 8, 6 and 7 go to columns 0, 9
    // and, since 16 + 7 exceeds 20, to column 0 of the next line. An event wider than the window
    // still gets a line, because c is 0 there.
    if (c > 0 && c + n > v.columns) {
      c = 0;
      ++l;
    }
    ViewEvent &ev = v.events[e];
    ev.line = l;
    ev.column = c;
    ev.width = n;
    if (c == 0) v.lines[l].first_event = e;
    c += n + 1;
    v.lines[l].end_column = c;
    w = std::max(w, c);
  }
  v.line_count = has_events(v) ? l + 1 : 0;
  v.widest_line = w;
  v.needs_layout = 0;
  if (has_events(v)) {
    v.current_line = v.events[v.current_event].line;
    v.current_column = v.events[v.current_event].column;
  }
  v.left_column = 0;
  v.top_line = v.current_line - v.rows / 2;
  v.top_line = std::min(v.top_line, v.line_count - v.rows);
  if (v.top_line < 0) v.top_line = 0;
  // The old caret no longer matches the new columns, so the next update_caret destroys and
  // rebuilds it.
  g_caret_state = 0;
  set_scroll_bars(window, v);
}

void draw_line(const MacroView &v, int32_t line) {
  int c = 0;
  if (line >= 0 && line < v.line_count) {
    char text[kEventTextLimit + 1];
    // Events of one line begin exactly where the previous text and its space ended. The first
    // event of the next line is back at column 0, below c, and ends the loop.
    for (int32_t e = v.lines[line].first_event; e != -1 && v.events[e].column >= c;
         e = v.events[e].next) {
      text_of(v, e, text);
      c = cell_text_out(c, line, text, false);
      c = cell_text_out(c, line, " ", false);
    }
  }
  cell_text_out(c, line, " ", true);
}

void paint(HWND window, MacroView &v, HDC dc) {
  // Layout waits until painting, so several size changes or a new reading cost one pass.
  if (v.needs_layout) layout(window, v);
  // cell_text_out is given no device context, so the grid has to be set before the first line is
  // drawn. Its offsets let draw_line use text coordinates instead of window ones.
  paint_grid() = PaintGrid{dc, clamp16(v.left_column), clamp16(v.top_line), clamp16(v.columns),
                           clamp16(v.rows)};
  for (int32_t i = 0; i < v.rows; ++i) draw_line(v, v.top_line + i);
  // A busy view has no lines, so the loop above only cleared the window. The notice goes over the
  // top two rows.
  if (v.busy)
    for (int line = 0; line < 2; ++line) cell_text_out(0, line, kBusyLines[line], true);
  ValidateRect(window, nullptr);
}

// The line must be inside the window, but one visible cell is enough across: with left_column 10,
// an event at column 4 of width 7 reaches column 10 and counts.
bool visible(const MacroView &v, int32_t e) {
  const ViewEvent &ev = v.events[e];
  return v.top_line <= ev.line && ev.line < v.top_line + v.rows &&
         ev.column + ev.width - 1 >= v.left_column && ev.column < v.left_column + v.columns;
}

// Needs a finished layout with at least one line. A y outside the text is clamped, so callers may
// pass a raw thumb position.
int32_t nearest_event(const MacroView &v, int32_t x, int32_t y) {
  y = std::clamp<int32_t>(y, 0, v.line_count - 1);
  int32_t result = v.lines[y].first_event;
  // x is the distance to the first event, which stands at column 0. If paging left makes x
  // negative, no distance is smaller and the first event is chosen.
  int32_t best = x;
  for (int32_t e = result; e != -1; e = v.events[e].next) {
    const ViewEvent &ev = v.events[e];
    if (ev.line != y) break;
    int32_t distance = std::abs(ev.column - x);
    // On a tie the left event wins. With events at 0, 9 and 16 and x = 12, the distances 12, 3 and
    // 4 pick the one at 9.
    if (distance < best) {
      best = distance;
      result = e;
    }
    // Columns rise along a line, so no later event can be nearer.
    if (ev.column >= x) break;
  }
  return result;
}

void update_caret(HWND window, const MacroView &v) {
  // State 0 asks for a rebuild and passes straight on to creation; state 2 means the caret is in
  // place and nothing is done. Whoever moves the event or the text must set 0 first.
  if (g_caret_state == 0) {
    DestroyCaret();
    g_caret_state = 1;
  }
  if (g_caret_state != 1 || !has_events(v)) return;
  const ViewEvent &ev = v.events[v.current_event];
  int32_t x = ev.column - v.left_column;
  int32_t y = ev.line - v.top_line;
  int32_t w = ev.width;
  // Cuts off the part left of the window: left_column 10 and an event at column 4 of width 9 give
  // x = -6, so a caret of 3 cells at column 0.
  if (x < 0) {
    w += x;
    x = 0;
  } else if (x + w > v.columns) {
    w = v.columns - x;
  }
  // An event wholly outside the visible columns gets no caret until it comes back into view.
  if (w <= 0) return;
  const MainState &s = main_state();
  CreateCaret(window, 0, clamp16(w * s.char_width), s.line_height);
  SetCaretPos(clamp16(x * s.char_width), clamp16(y * s.line_height));
  ShowCaret(window);
  g_caret_state = 2;
}

void click(HWND window, MacroView &v, LPARAM lparam) {
  // The hit test uses the lines and columns of the last layout, which are stale or unset while
  // needs_layout is on.
  if (!has_events(v) || v.needs_layout) return;
  const MainState &s = main_state();
  // Pixels become cells, then the scroll offset is added: pixel 100 at a character width of 8 with
  // left_column 10 gives 12 + 10 = 22.
  int32_t x =
      LOWORD(static_cast<uint32_t>(lparam)) / static_cast<uint16_t>(s.char_width) + v.left_column;
  int32_t y =
      HIWORD(static_cast<uint32_t>(lparam)) / static_cast<uint16_t>(s.line_height) + v.top_line;
  int32_t e = nearest_event(v, x, y);
  v.current_event = e;
  v.current_line = v.events[e].line;
  v.current_column = v.events[e].column;
  SetScrollPos(window, SB_HORZ, clamp16(v.current_column), TRUE);
  SetScrollPos(window, SB_VERT, clamp16(v.current_line), TRUE);
  g_caret_state = 0;
  update_caret(window, v);
}

// Each code proposes a new event on the same line and a distance d. If the proposed event is
// already in view it simply becomes current; otherwise the text moves by d, and the event is taken
// only if that brought it into view.
void horizontal_scroll(HWND window, MacroView &v, uint16_t code, int16_t thumb) {
  if (!has_events(v) || v.needs_layout) return;
  const int32_t e = v.current_event;
  const int32_t L = v.current_line, C = v.current_column;
  // R is the last visible column.
  const int32_t R = v.left_column + v.columns - 1;
  int32_t candidate = e, d = 0;
  switch (code) {
    case SB_LINEUP: {
      int32_t p = v.events[e].prev;
      if (p != -1 && v.events[p].line == L) candidate = p;
      // At most ten columns, and no further than column 0.
      d = -std::min<int32_t>(v.left_column, 10);
      break;
    }
    case SB_LINEDOWN: {
      int32_t n = v.events[e].next;
      if (n != -1 && v.events[n].line == L) candidate = n;
      // The right edge may move up to widest_line: with 40 columns, left_column 30 and widest_line
      // 75, R is 69 and d is 6 rather than 10. Text that already ends inside the window gives 0.
      d = std::max<int32_t>(0, std::min<int32_t>(v.widest_line - R, 10));
      break;
    }
    case SB_PAGEUP:
      // A page is one column less than the window, so one column stays in view across the step.
      candidate = nearest_event(v, C - v.columns + 1, L);
      d = -std::min<int32_t>(v.columns - 1, v.left_column);
      break;
    case SB_PAGEDOWN:
      candidate = nearest_event(v, C + v.columns - 1, L);
      d = std::max<int32_t>(0, std::min<int32_t>(v.widest_line - R, v.columns - 1));
      break;
    case SB_THUMBPOSITION:
      candidate = nearest_event(v, thumb, L);
      d = std::min<int32_t>(thumb - v.left_column, v.widest_line - R);
      // Stops at the left edge, where left_column would become negative.
      if (v.left_column + d < 0) d = -v.left_column;
      break;
    default:
      break;
  }
  if (candidate != e && visible(v, candidate)) {
    // The new event is in view: no scrolling.
  } else if (d != 0) {
    v.left_column += d;
    // Moves with the text, so that the scroll box advances even when no new event comes into view.
    v.current_column += d;
    InvalidateRect(window, nullptr, FALSE);
    if (!visible(v, candidate)) candidate = e;
    g_caret_state = 0;
  }
  if (candidate != e) v.current_column = v.events[candidate].column;
  SetScrollPos(window, SB_HORZ, clamp16(v.current_column), TRUE);
  if (candidate != e) {
    v.current_event = candidate;
    g_caret_state = 0;
  }
  update_caret(window, v);
}

// Picks the event nearest to the current column on the target line, then moves the text just
// enough to show that line. current_column is left as it was, so passing over a line with other
// event positions does not lose the column.
void vertical_scroll(HWND window, MacroView &v, uint16_t code, int16_t thumb) {
  if (!has_events(v) || v.needs_layout) return;
  const int32_t e = v.current_event;
  const int32_t L = v.current_line, C = v.current_column;
  int32_t candidate = e;
  switch (code) {
    case SB_LINEUP:
      if (L > 0) candidate = nearest_event(v, C, L - 1);
      break;
    case SB_LINEDOWN:
      if (L < v.line_count - 1) candidate = nearest_event(v, C, L + 1);
      break;
    case SB_PAGEUP:
      // A page is ten lines, whatever the height of the window; max and min keep it inside the
      // text.
      candidate = nearest_event(v, C, std::max<int32_t>(L - 10, 0));
      break;
    case SB_PAGEDOWN:
      candidate = nearest_event(v, C, std::min<int32_t>(L + 10, v.line_count - 1));
      break;
    case SB_THUMBPOSITION:
      candidate = nearest_event(v, C, thumb);
      break;
    case SB_TOP:
      candidate = v.lines[0].first_event;
      break;
    case SB_BOTTOM:
      candidate = v.last_event;
      break;
    default:
      break;
  }
  if (!visible(v, candidate)) {
    int32_t line = v.events[candidate].line;
    if (v.top_line > line)
      v.top_line = line;
    else if (v.top_line + v.rows <= line)
      v.top_line = line - v.rows + 1;
    InvalidateRect(window, nullptr, FALSE);
    g_caret_state = 0;
  }
  v.current_line = v.events[candidate].line;
  SetScrollPos(window, SB_VERT, clamp16(v.current_line), TRUE);
  if (candidate != e) {
    v.current_event = candidate;
    g_caret_state = 0;
  }
  update_caret(window, v);
}

// "Morix - Macro View - Hello (NOTEPAD)": the macro's name and application, which together name
// it (names are unique within an application).
std::string view_title(int16_t mdex) {
  std::string title = "Morix - Macro View";
  ENTRY entry{};
  // An entry that cannot be read still gets a window title, only without the macro's name.
  if (!DB_GET_ENTRY(mdex, &entry)) return title;
  char name[97] = {}, appl[17] = {};
  DB_GET_NAME(entry.name, name, 96);
  DB_GET_NAME((entry.attr & ATTR_UNIVERSAL) ? NAME_UNIVERSAL : entry.appl, appl, 16);
  title += " - ";
  title += name;
  if (appl[0] != '\0') title += std::string(" (") + appl + ")";
  return title;
}

// A minimised window has to be restored, since activating it alone would leave it an icon.
void bring_to_top(HWND window) {
  if (IsIconic(window))
    ShowWindow(window, SW_RESTORE);
  else
    SetActiveWindow(window);
}

}  // namespace

// Returns 1 if a view of the macro is open afterwards, whether new or brought back, and 0 if the
// limit is reached or the window could not be made.
int16_t open_macro_view(int16_t mdex) {
  // The main window may cover a view for good: Examine brings it back.
  for (const Slot &s : g_slots)
    if (s.window != 0 && s.view != nullptr && s.view->entry_number == mdex) {
      bring_to_top(s.window);
      return 1;
    }
  int free_slot = -1;
  for (int i = 0; i < kSlots && free_slot < 0; ++i)
    if (g_slots[i].window == 0) free_slot = i;
  if (free_slot < 0) {
    // Message 7856 with the limit it means, in the box of the data base's warnings.
    MessageBox(GetFocus(),
               "The maximum number of windows of this type already exist: at most two Macro Views "
               "can be open. Close one to examine another macro.",
               "Morix Warning!", MB_ICONEXCLAMATION);
    return 0;
  }
  // These globals must be set before CreateWindow, because WM_CREATE reads them during that call.
  g_opening_slot = free_slot;
  g_caret_state = 1;
  g_opening_mdex = mdex;
  const MainState &s = main_state();
  const std::string title = view_title(mdex);
  HWND window =
      CreateWindow("macroedit", title.c_str(),
                   WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL,
                   s.screen_width / 4, s.screen_height / 4, s.screen_width / 2, s.screen_height / 2,
                   0, 0, s.instance, nullptr);
  // WM_CREATE destroys its own window when the macro cannot be read, so a nonzero handle is not
  // enough and IsWindow is asked as well.
  if (window == 0 || !IsWindow(window)) {
    g_slots[free_slot].window = 0;
    return 0;
  }
  g_slots[free_slot].window = window;
  ShowWindow(window, SW_SHOWNORMAL);
  return 1;
}

int macro_views_open() {
  int n = 0;
  for (const Slot &s : g_slots) n += s.window != 0 ? 1 : 0;
  return n;
}

HWND macro_view_window(int slot) {
  return slot >= 0 && slot < kSlots ? g_slots[slot].window : 0;
}

// Steps through a ring of the main window followed by the views in slot order; with fewer than two
// windows there is nowhere to go.
void activate_next_window(HWND from, bool backwards) {
  HWND order[1 + kSlots];
  int count = 0;
  if (HWND main = main_state().main_window; main != 0 && IsWindow(main)) order[count++] = main;
  for (const Slot &s : g_slots)
    if (s.window != 0 && IsWindow(s.window)) order[count++] = s.window;
  if (count < 2) return;
  int at = 0;
  while (at < count && order[at] != from) ++at;
  // An unknown starting window counts as the first one.
  if (at == count) at = 0;
  // Going back is adding count - 1 before the remainder, which avoids a negative index: with three
  // windows, 0 goes to 2.
  at = (at + (backwards ? count - 1 : 1)) % count;
  bring_to_top(order[at]);
}

void close_macro_views() {
  for (Slot &s : g_slots) {
    // Destroying the window normally releases the view through WM_DESTROY. The calls after it
    // cover a slot whose window was already gone.
    if (s.window != 0 && IsWindow(s.window)) DestroyWindow(s.window);
    release_view(s);
    s.window = 0;
  }
  g_caret_state = 1;
}

// Copies the numbers out, so the result stays usable after the view closes. The layout values are
// those of the last paint and stay 0 before the first one.
ViewSnapshot macro_view_snapshot(int slot) {
  ViewSnapshot out;
  if (slot < 0 || slot >= kSlots || g_slots[slot].view == nullptr) return out;
  const MacroView &v = *g_slots[slot].view;
  out.exists = true;
  out.event_count = v.event_count;
  out.current_event = v.current_event;
  out.current_line = v.current_line;
  out.current_column = v.current_column;
  out.left_column = v.left_column;
  out.top_line = v.top_line;
  out.line_count = v.line_count;
  out.widest_line = v.widest_line;
  out.rows = v.rows;
  out.columns = v.columns;
  return out;
}

ViewEventInfo macro_view_event(int slot, int32_t index) {
  if (slot < 0 || slot >= kSlots || g_slots[slot].view == nullptr) return {-1, -1, -1};
  const MacroView &v = *g_slots[slot].view;
  // Compared with last_event, not event_count: a busy view has a count but no events that were
  // read.
  if (index < 0 || index > v.last_event) return {-1, -1, -1};
  return {v.events[index].line, v.events[index].column, v.events[index].width};
}

}  // namespace fv

using namespace fv;

// Window procedure of the views. WM_CREATE ties the window to its slot; later messages find it
// through slot_of. Messages that arrive before that, or after the view is released, have no view,
// hence the null tests in the cases below.
extern "C" LRESULT MACRO_EDIT_PROC(HWND window, uint16_t message, WPARAM wparam, LPARAM lparam) {
  Slot *slot = slot_of(window);
  if (message == WM_CREATE) {
    slot = &g_slots[g_opening_slot];
    slot->window = window;
    if (!init_view(*slot, g_opening_mdex)) {
      MERR_UP(window, 0);
      DestroyWindow(window);
      MERR_UP(0, 0);
      // Returns at once, since DestroyWindow has already sent WM_DESTROY and the slot is empty
      // again.
      return 0;
    }
  }
  MacroView *v = slot ? slot->view : nullptr;
  bool painted = false;
  switch (message) {
    case WM_DESTROY:
      if (slot) {
        // v points into the block freed here, so nothing after this case may use it.
        release_view(*slot);
        slot->window = 0;
      }
      break;
    case WM_SIZE:
      if (v) {
        const MainState &s = main_state();
        // Whole cells only, as a partly visible column or row does not count. The new layout is
        // left to the next paint.
        v->columns = LOWORD(static_cast<uint32_t>(lparam)) / static_cast<uint16_t>(s.char_width);
        v->rows = HIWORD(static_cast<uint32_t>(lparam)) / static_cast<uint16_t>(s.line_height);
        v->needs_layout = 1;
        g_caret_state = 0;
        InvalidateRect(window, nullptr, FALSE);
      }
      break;
    case WM_SETFOCUS:
      ShowCaret(window);
      break;
    case WM_KILLFOCUS:
      DestroyCaret();
      // State 1, not 0: the caret is already destroyed, so the next update only has to create one.
      g_caret_state = 1;
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even without a view; otherwise the window would stay invalid
      // and WM_PAINT would keep coming.
      HDC dc = BeginPaint(window, &ps);
      if (v) paint(window, *v, dc);
      EndPaint(window, &ps);
      painted = true;
      break;
    }
    case WM_ENDSESSION:
      // A nonzero wparam means the session is really ending. The window remains, but without a
      // view.
      if (wparam != 0 && slot) release_view(*slot);
      break;
    case WM_KEYDOWN:
      // Enter retries only while the busy notice is shown; otherwise it falls through to the other
      // keys.
      if (v && v->busy && wparam == VK_RETURN) {
        if (!reread(*v)) {
          MERR_UP(window, 0);
          DestroyWindow(window);
          // The view was freed by WM_DESTROY, so this must not go on to the code after the switch.
          return 0;
        }
        g_caret_state = 0;
        InvalidateRect(window, nullptr, TRUE);
        break;
      }
      if (wparam == VK_F4 && (GetKeyState(VK_CONTROL) & 0x8000) &&
          !(GetKeyState(VK_MENU) & 0x8000)) {
        // Ctrl+F4 closes the view, as it closes a document's window; Alt+F4 closes it too.
        PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      }
      if (wparam == VK_F6) {
        activate_next_window(window, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
        break;
      }
      if (wparam == VK_F1) {
        help_request(window, kHelpMacroView);
        break;
      }
      scroll_key_message(window, wparam);
      break;
    case WM_HSCROLL:
      if (v)
        horizontal_scroll(window, *v, wparam,
                          static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lparam))));
      break;
    case WM_VSCROLL:
      if (v)
        vertical_scroll(window, *v, wparam,
                        static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lparam))));
      break;
    case WM_LBUTTONDOWN:
      if (v) click(window, *v, lparam);
      break;
    default:
      break;
  }
  MERR_UP(0, 0);
  // A painted window is finished. The other messages that get here go on to DefWindowProc even
  // when handled above; it turns the posted SC_CLOSE into WM_CLOSE.
  if (painted) return 0;
  return DefWindowProc(window, message, wparam, lparam);
}
