// The controls of dialogs: buttons (push, default push, check box, group box), static texts and
// icons, list boxes, and one-line edit fields.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/keystate.h"
#include "platform/window/internal.h"

namespace plat::win {

namespace {

// check keeps the value BM_SETCHECK passed, and painting treats any nonzero value as checked.
// pressed holds from a mouse press until its release.
struct ButtonState : ControlState {
  uint16_t check = 0;
  bool pressed = false;
};

struct StaticState : ControlState {
  HICON icon = 0;
};

// The selection runs from the smaller of caret and anchor to the larger. Either may come first:
// Shift+Left from a plain caret leaves caret one below anchor.
struct EditState : ControlState {
  size_t caret = 0;   // byte position of the caret in the text
  size_t anchor = 0;  // the other end of the selection (== caret: none)
  size_t scroll = 0;  // first byte shown
  size_t limit = 0;   // most bytes (EM_LIMITTEXT); 0: no limit
};

// sel is -1 while nothing is selected. top is the index of the item in the first row; list_show
// and list_scroll keep it between 0 and the item count less the rows.
struct ListState : ControlState {
  std::vector<std::string> items;
  int sel = -1;
  int top = 0;
};

// Gives the window's control state, made on first use and owned by the window. The cast is
// unchecked, so one window must be asked for the same T throughout; the pointer is dead once the
// window is destroyed.
template <typename T>
T *control(HWND h) {
  Wnd *w = get(h);
  if (!w) return nullptr;
  if (!w->control) w->control = std::make_unique<T>();
  return static_cast<T *>(w->control.get());
}

// Buttons and static texts blend into a dialog's face colour; under any other parent, or none,
// they take the window colour.
COLORREF parent_bg(Wnd *w) {
  Wnd *p = get(w->parent);
  return p && p->dialog ? sys_color(COLOR_BTNFACE) : sys_color(COLOR_WINDOW);
}

RECT client_of(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  return r;
}

// The parent gets the control's handle in the low word of LPARAM and the code in the high word. It
// handles the message before this returns and may destroy the control, so a caller that goes on
// must look the window up again.
void notify(HWND h, uint16_t code) {
  Wnd *w = get(h);
  if (!w || !w->parent) return;
  SendMessage(w->parent, WM_COMMAND, static_cast<WPARAM>(w->id), MAKELPARAM(h, code));
}

// Counts the cells a text takes when '&' marks the next character: "&Open" is 4 and "A&&B" is 3. A
// '&' at the very end marks nothing and counts as a cell.
int visible_len(const std::string &t, bool prefix) {
  if (!prefix) return static_cast<int>(t.size());
  int n = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '&' && i + 1 < t.size()) ++i;
    ++n;
  }
  return n;
}

// ---- Buttons ----

void paint_button(HWND h) {
  Wnd *w = get(h);
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  auto *st = control<ButtonState>(h);
  RECT r = client_of(h);
  uint32_t type = w->style & BS_TYPEMASK;
  bool focus = GetFocus() == h;
  COLORREF bg = parent_bg(w),
           fg = w->enabled ? sys_color(COLOR_BTNTEXT) : sys_color(COLOR_GRAYTEXT);
  int width = r.right, height = r.bottom;
  if (type == BS_GROUPBOX) {
    // Only the frame: the controls inside are siblings drawn over the interior.
    for (int x = 0; x < width; ++x) {
      put_cell(w, x, 0,
               x == 0           ? GLYPH_ULCORNER
               : x == width - 1 ? GLYPH_URCORNER
                                : GLYPH_HLINE,
               fg, bg);
      if (height > 1)
        put_cell(w, x, height - 1,
                 x == 0           ? GLYPH_LLCORNER
                 : x == width - 1 ? GLYPH_LRCORNER
                                  : GLYPH_HLINE,
                 fg, bg);
    }
    for (int y = 1; y < height - 1; ++y) {
      put_cell(w, 0, y, GLYPH_VLINE, fg, bg);
      put_cell(w, width - 1, y, GLYPH_VLINE, fg, bg);
    }
    // The title starts after the left corner with a space on each side, and its length is held to
    // width - 2 so that both corners stay. " File " takes cells 1 to 6.
    if (!w->text.empty() && width > 4) {
      std::string t = " " + w->text + " ";
      put_text(w, 1, 0, t, fg, bg, std::min(visible_len(t, true), width - 2), true);
    }
  } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
    // Only the text row: a check box may overlap the frame of its group box below it.
    int y = (height - 1) / 2;
    // The mark is 4 cells wide, which is why the label starts at cell 4 and gets width - 4 cells,
    // or none in a narrower field.
    std::string box = st->check ? "[X] " : "[ ] ";
    put_text(w, 0, y, box, fg, bg, width);
    COLORREF tfg = focus ? sys_color(COLOR_HIGHLIGHTTEXT) : fg,
             tbg = focus ? sys_color(COLOR_HIGHLIGHT) : bg;
    put_text(w, 4, y, w->text, tfg, tbg,
             std::min(visible_len(w->text, true), std::max(0, width - 4)), true);
  } else {
    bool def = type == BS_DEFPUSHBUTTON;
    COLORREF bfg = focus ? sys_color(COLOR_HIGHLIGHTTEXT) : fg;
    COLORREF bbg = focus ? sys_color(COLOR_HIGHLIGHT) : sys_color(COLOR_BTNFACE);
    if (st->pressed) std::swap(bfg, bbg);
    // Set after the swap, so a disabled button's label is grey whether it is pressed, focused or
    // neither.
    if (!w->enabled) bfg = sys_color(COLOR_GRAYTEXT);
    fill(w, r, bg);
    int y = (height - 1) / 2;
    int len = visible_len(w->text, true);
    // The row is laid down first in the button's colours; the brackets and the label then go over
    // it.
    put_text(w, 0, y, std::string(static_cast<size_t>(width), ' '), bfg, bbg);
    // Brackets need a free cell on each side of the label. "OK" in 10 cells has them at 0 and 9
    // with the label at 4; in 3 cells it goes without.
    if (width >= len + 2) {
      put_cell(w, 0, y, def ? '<' : '[', bfg, bbg);
      put_cell(w, width - 1, y, def ? '>' : ']', bfg, bbg);
    }
    int x = std::max(0, (width - len) / 2);
    if (width >= len + 2) x = std::max(1, x);
    put_text(w, x, y, w->text, bfg, bbg, std::min(len, width - x), true);
  }
  EndPaint(h, &ps);
}

// Messages change the state and invalidate the button; the drawing itself waits for WM_PAINT.
// Mouse and space bar both end in button_click, so the toggling and the notice to the parent stay
// in one place.
LRESULT CALLBACK_button(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  Wnd *w = get(h);
  if (!w) return 0;
  auto *st = control<ButtonState>(h);
  uint32_t type = w->style & BS_TYPEMASK;
  switch (msg) {
    case WM_PAINT:
      paint_button(h);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is done. Painting fills what it needs, and check boxes and group
      // boxes must leave their other cells alone because siblings may share them.
      return 1;
    case WM_GETDLGCODE:
      // The answer follows the current style, so after BM_SETSTYLE a push button reports its new
      // default or plain role.
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      return DLGC_BUTTON;
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      // The default handling comes first and may end with the window gone, hence the lookup before
      // invalidating.
      if (get(h)) InvalidateRect(h, nullptr, FALSE);
      return r;
    }
    case BM_SETCHECK:
      st->check = wp;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case BM_GETCHECK:
      return st->check;
    case BM_GETSTATE:
      // The check value is joined by 4 while pressed and 8 while focused: a checked, focused
      // button that is not pressed answers 9.
      return st->check | (st->pressed ? 4 : 0) | (GetFocus() == h ? 8 : 0);
    case BM_SETSTYLE:
      // Only the type bits are replaced; the window's other style bits must survive.
      w->style = (w->style & ~BS_TYPEMASK) | (wp & BS_TYPEMASK);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (type == BS_GROUPBOX) return 0;
      SetFocus(h);
      st->pressed = true;
      // With the capture, the release arrives here even when the pointer has left the button, so
      // pressed cannot stay set.
      SetCapture(h);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      // A release whose press began elsewhere is no click.
      if (!st->pressed) return 0;
      st->pressed = false;
      ReleaseCapture();
      InvalidateRect(h, nullptr, FALSE);
      RECT r = client_of(h);
      int16_t x = static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lp))),
              y = static_cast<int16_t>(HIWORD(static_cast<uint32_t>(lp)));
      // Letting go outside the button cancels the click. The coordinates are signed because a
      // captured pointer may be left of or above it: 0xFFFF is -1.
      if (x >= 0 && y >= 0 && x < r.right && y < r.bottom) button_click(h);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_SPACE && type != BS_GROUPBOX) {
        button_click(h);
        return 0;
      }
      return DefWindowProc(h, msg, wp, lp);
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

// ---- Static texts and icons ----

LRESULT CALLBACK_static(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  Wnd *w = get(h);
  if (!w) return 0;
  auto *st = control<StaticState>(h);
  uint32_t type = w->style & SS_TYPEMASK;
  switch (msg) {
    case WM_CREATE:
      // For an icon the window text is the name of the icon to load, not something to show.
      if (type == SS_ICON && !w->text.empty()) st->icon = LoadIcon(w->instance, w->text.c_str());
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      RECT r = client_of(h);
      COLORREF bg = parent_bg(w),
               fg = w->enabled ? sys_color(COLOR_WINDOWTEXT) : sys_color(COLOR_GRAYTEXT);
      fill(w, r, bg);
      if (type == SS_ICON) {
        // An icon is itself a piece of text with its own colours, centred in the field; without
        // one only the background shows.
        if (const plat::IconTemplate *icon = icon_of(st->icon)) {
          int len = static_cast<int>(std::strlen(icon->text));
          put_text(w, std::max(0, (r.right - len) / 2), (r.bottom - 1) / 2, icon->text, icon->fg,
                   icon->bg);
        }
      } else {
        bool prefix = (w->style & SS_NOPREFIX) == 0;
        auto lines = wrap_words(w->text, std::max<int>(r.right, 1));
        // Lines that do not fit the height are dropped.
        for (size_t i = 0; i < lines.size() && static_cast<int>(i) < r.bottom; ++i) {
          int len = visible_len(lines[i], prefix);
          int x = type == SS_RIGHT ? r.right - len : type == SS_CENTER ? (r.right - len) / 2 : 0;
          // A centred line wider than the field starts at 0 and so shows its beginning: 14 cells
          // in a field of 10 would start at -2.
          if (x < 0 && type == SS_CENTER) x = 0;
          // A right-aligned text too long for its field shows its end.
          put_text(w, x, static_cast<int>(i), lines[i], fg, bg, -1, prefix);
        }
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETICON: {
      // The handle replaced is the answer, so the sender can put it back later.
      HICON old = st->icon;
      st->icon = static_cast<HICON>(wp);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case STM_GETICON:
      return st->icon;
    case WM_SETTEXT:
    case WM_ENABLE: {
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      if (get(h)) InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

// ---- Edit fields ----

bool edit_has_selection(const EditState *st) {
  return st->caret != st->anchor;
}

// The caret is kept within the field's width: the text scrolls sideways under it.
void edit_show(HWND h, Wnd *w, EditState *st) {
  RECT r = client_of(h);
  size_t width = static_cast<size_t>(std::max<int>(r.right, 1));
  // The text may have become shorter since the positions were set, so they are brought inside it
  // before scroll is worked out from them.
  st->caret = std::min(st->caret, w->text.size());
  st->anchor = std::min(st->anchor, w->text.size());
  if (st->caret < st->scroll) st->scroll = st->caret;
  // Scrolls just far enough to put the caret in the last column: at width 10 a caret at 12 gives
  // scroll 3 and column 9.
  if (st->caret >= st->scroll + width) st->scroll = st->caret - width + 1;
  // The caret belongs to the focused window, so a field without the focus must not move it.
  if (GetFocus() == h) SetCaretPos(static_cast<int16_t>(st->caret - st->scroll), 0);
  InvalidateRect(h, nullptr, FALSE);
}

void edit_paint(HWND h, Wnd *w, EditState *st) {
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  RECT r = client_of(h);
  COLORREF fg = w->enabled ? sys_color(COLOR_WINDOWTEXT) : sys_color(COLOR_GRAYTEXT),
           bg = sys_color(COLOR_WINDOW);
  size_t lo = std::min(st->caret, st->anchor), hi = std::max(st->caret, st->anchor);
  bool focus = GetFocus() == h;
  for (int x = 0; x < r.right; ++x) {
    size_t i = st->scroll + static_cast<size_t>(x);
    // Columns past the end of the text are drawn as spaces, which clears what stood there, since
    // WM_ERASEBKGND does no erasing.
    uint16_t ch = i < w->text.size() ? static_cast<unsigned char>(w->text[i]) : ' ';
    if (ch < ' ') ch = ' ';
    // A field without the focus shows no selection, even where one is set.
    bool selected = focus && i >= lo && i < hi;
    put_cell(w, x, 0, ch, selected ? sys_color(COLOR_HIGHLIGHTTEXT) : fg,
             selected ? sys_color(COLOR_HIGHLIGHT) : bg);
  }
  EndPaint(h, &ps);
}

// Replaces the selection (or nothing, at the caret) by text, within the limit.
void edit_insert(HWND h, Wnd *w, EditState *st, const std::string &text) {
  size_t lo = std::min(st->caret, st->anchor), hi = std::max(st->caret, st->anchor);
  std::string t = w->text;
  t.erase(lo, hi - lo);
  std::string add = text;
  // The limit is measured with the selection already taken out. With limit 8 and 2 of 6 bytes
  // selected, 4 remain and 4 of 5 new bytes fit; the cut raises EN_MAXTEXT.
  if (st->limit && t.size() + add.size() > st->limit) {
    // The text may already exceed a limit set later; then nothing is added.
    add.resize(st->limit > t.size() ? st->limit - t.size() : 0);
    if (add.size() < text.size()) notify(h, EN_MAXTEXT);
    // The parent may have destroyed the field on EN_MAXTEXT, and w and st with it.
    if (!get(h)) return;
  }
  t.insert(lo, add);
  // Replacing a selection by the same bytes moves the caret but is no change for the parent.
  const bool changed = t != w->text;
  w->text = t;
  st->caret = st->anchor = lo + add.size();
  edit_show(h, w, st);
  // Sent last, so the parent finds text and caret already up to date, and nothing here touches the
  // field if it is destroyed.
  if (changed) notify(h, EN_CHANGE);
}

LRESULT edit_key(HWND h, Wnd *w, EditState *st, WPARAM wp, LPARAM lp) {
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  // The movement keys only choose the new position; the shared end below applies it and decides
  // what happens to the selection.
  size_t to = st->caret;
  switch (wp) {
    case VK_LEFT:
      // Without Shift a selection collapses to its near end instead of moving a byte: caret 7 and
      // anchor 3 give 3 for Left and 7 for Right.
      if (!shift && edit_has_selection(st))
        to = std::min(st->caret, st->anchor);
      else if (to > 0)
        --to;
      break;
    case VK_RIGHT:
      if (!shift && edit_has_selection(st))
        to = std::max(st->caret, st->anchor);
      else if (to < w->text.size())
        ++to;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = w->text.size();
      break;
    case VK_DELETE:
      if (!edit_has_selection(st)) {
        if (st->caret >= w->text.size()) return 0;
        // With no selection, the byte after the caret is selected, and inserting an empty text
        // then removes it. At the end of the text there is nothing to delete.
        st->anchor = st->caret + 1;
      }
      edit_insert(h, w, st, "");
      return 0;
    default:
      return DefWindowProc(h, WM_KEYDOWN, wp, lp);
  }
  st->caret = to;
  // Shift leaves the anchor behind, which is what extends the selection.
  if (!shift) st->anchor = to;
  edit_show(h, w, st);
  return 0;
}

void edit_char(HWND h, Wnd *w, EditState *st, WPARAM wp) {
  const auto ch = static_cast<unsigned char>(wp & 0xFF);
  if (ch == 8) {  // Backspace
    if (!edit_has_selection(st)) {
      if (st->caret == 0) return;
      // Selects the byte before the caret for removal, the mirror of VK_DELETE.
      st->anchor = st->caret - 1;
    }
    edit_insert(h, w, st, "");
    return;
  }
  // Tab, Enter and other control characters are not inserted; bytes from 0x80 up are.
  if (ch < ' ' || ch == 0x7F) return;
  edit_insert(h, w, st, std::string(1, static_cast<char>(ch)));
}

LRESULT CALLBACK_edit(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  Wnd *w = get(h);
  if (!w) return 0;
  auto *st = control<EditState>(h);
  switch (msg) {
    case WM_CREATE:
      st->caret = st->anchor = w->text.size();
      return 0;
    case WM_PAINT:
      edit_paint(h, w, st);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_GETDLGCODE:
      // Asks the dialog to leave characters and arrow keys to the field.
      return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_SETFOCUS:
      // Coming to the field selects its text, so that typing replaces it.
      st->anchor = 0;
      st->caret = w->text.size();
      // The caret must exist before edit_show places it; WM_KILLFOCUS destroys it again.
      CreateCaret(h, 0, 1, 1);
      ShowCaret(h);
      edit_show(h, w, st);
      notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->anchor = st->caret;
      DestroyCaret();
      InvalidateRect(h, nullptr, FALSE);
      notify(h, EN_KILLFOCUS);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(h, msg, wp, lp);
      if (!(w = get(h))) return r;
      // A text that is set is cut to the limit without EN_MAXTEXT, unlike typed text.
      if (st->limit && w->text.size() > st->limit) w->text.resize(st->limit);
      st->caret = st->anchor = w->text.size();
      st->scroll = 0;
      edit_show(h, w, st);
      notify(h, EN_CHANGE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case EM_GETSEL:
      // Start in the low word, end in the high word, whichever of the two is the caret: caret 2
      // and anchor 5 give 0x00050002.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min(st->caret, st->anchor)),
                                           static_cast<WORD>(std::max(st->caret, st->anchor))));
    case EM_SETSEL: {
      auto start = static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lp)));
      auto end = static_cast<int16_t>(HIWORD(static_cast<uint32_t>(lp)));
      const size_t n = w->text.size();
      // A negative position means the end of the text, so start 0 with end -1 selects everything.
      // Larger positions are held to the length.
      st->anchor = start < 0 ? n : std::min<size_t>(static_cast<size_t>(start), n);
      st->caret = end < 0 ? n : std::min<size_t>(static_cast<size_t>(end), n);
      edit_show(h, w, st);
      return 0;
    }
    case EM_LIMITTEXT:
      // Holds for later input; text already in the field is not cut here.
      st->limit = static_cast<size_t>(wp);
      return 0;
    case WM_KEYDOWN:
      return edit_key(h, w, st, wp, lp);
    case WM_CHAR:
      edit_char(h, w, st, wp);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      // Taking the focus notifies the parent, which may destroy the field. It also selects the
      // whole text, so the clicked position has to be set afterwards.
      if (!(w = get(h))) return 0;
      auto x = static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lp)));
      // A click beyond the text lands at its end: column 9 in an unscrolled text of 5 bytes gives
      // 5.
      st->caret = st->anchor =
          std::min(w->text.size(), st->scroll + static_cast<size_t>(std::max<int16_t>(x, 0)));
      edit_show(h, w, st);
      return 0;
    }
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

// ---- List boxes ----

void list_show(HWND h, ListState *st) {
  RECT r = client_of(h);
  int rows = std::max<int>(r.bottom, 1);
  int count = static_cast<int>(st->items.size());
  // Scrolls by the least that brings the selection into view: with 5 rows and top 0, selecting
  // item 7 gives top 3.
  if (st->sel >= 0) {
    if (st->sel < st->top) st->top = st->sel;
    if (st->sel >= st->top + rows) st->top = st->sel - rows + 1;
  }
  // Keeps the last page full: 12 items in 5 rows allow a top of at most 7. The scroll bar gets the
  // same range, so its position equals top.
  st->top = std::clamp(st->top, 0, std::max(0, count - rows));
  SetScrollRange(h, SB_VERT, 0, static_cast<int16_t>(std::max(0, count - rows)), FALSE);
  SetScrollPos(h, SB_VERT, static_cast<int16_t>(st->top), TRUE);
  InvalidateRect(h, nullptr, FALSE);
}

// Moves the selection to the nearest valid index, so callers may pass one beyond either end.
// Selecting the current item again does nothing and sends no notice, and an empty list is left
// alone.
void list_select(HWND h, ListState *st, int index, bool by_user) {
  int count = static_cast<int>(st->items.size());
  if (count == 0) return;
  index = std::clamp(index, 0, count - 1);
  if (index == st->sel) return;
  st->sel = index;
  list_show(h, st);
  // The notice comes last because the parent may close the dialog, and this list with it, while
  // handling it.
  if (by_user && (get(h)->style & LBS_NOTIFY)) notify(h, LBN_SELCHANGE);
}

int list_rows(HWND h) {
  return std::max<int>(client_of(h).bottom, 1);
}

int list_count(const ListState *st) {
  return static_cast<int>(st->items.size());
}

void list_paint(HWND h, Wnd *w, ListState *st) {
  RECT r = client_of(h);
  int count = list_count(st);
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  COLORREF fg = sys_color(COLOR_WINDOWTEXT), bg = sys_color(COLOR_WINDOW);
  for (int y = 0; y < r.bottom; ++y) {
    int i = st->top + y;
    bool sel = i == st->sel && i < count;
    const std::string text = i < count ? st->items[static_cast<size_t>(i)] : std::string();
    put_text(w, 0, y, text, sel ? sys_color(COLOR_HIGHLIGHTTEXT) : fg,
             sel ? sys_color(COLOR_HIGHLIGHT) : bg, r.right);
  }
  EndPaint(h, &ps);
}

// LB_ADDSTRING (in order with LBS_SORT, else at the end) and LB_INSERTSTRING.
LRESULT list_insert(HWND h, Wnd *w, ListState *st, uint16_t msg, WPARAM wp, LPARAM lp) {
  int count = list_count(st);
  // A capacity of 0 sets no bound.
  if (state().listbox_capacity > 0 && count >= state().listbox_capacity) return LB_ERRSPACE;
  std::string text = lp ? reinterpret_cast<const char *>(lp) : "";
  int at = count;
  if (msg == LB_INSERTSTRING) {
    // An index of -1, which arrives as 0xFFFF, appends.
    int16_t want = static_cast<int16_t>(wp);
    if (want > count) return LB_ERR;
    if (want >= 0) at = want;
  } else if (w->style & LBS_SORT) {
    // Finds the place after any equal items, ignoring case: "BOB" goes to index 2 in "Ann", "bob".
    // The search relies on the items being in this order already.
    at = static_cast<int>(std::upper_bound(st->items.begin(), st->items.end(), text,
                                           [](const std::string &a, const std::string &b) {
                                             return strcasecmp(a.c_str(), b.c_str()) < 0;
                                           }) -
                          st->items.begin());
  }
  st->items.insert(st->items.begin() + at, text);
  // Keeps the same item selected when one is put in at or before it: selection 2 becomes 3 after
  // an insertion at 1.
  if (st->sel >= at) ++st->sel;
  list_show(h, st);
  return at;
}

LRESULT list_delete(HWND h, ListState *st, WPARAM wp) {
  int i = static_cast<int16_t>(wp);
  if (i < 0 || i >= list_count(st)) return LB_ERR;
  st->items.erase(st->items.begin() + i);
  // Deleting the selected item leaves none selected; deleting an earlier one moves the index down
  // with its item.
  if (st->sel == i)
    st->sel = -1;
  else if (st->sel > i)
    --st->sel;
  list_show(h, st);
  return static_cast<LRESULT>(st->items.size());
}

LRESULT list_set_selection(HWND h, ListState *st, WPARAM wp) {
  int i = static_cast<int16_t>(wp);
  // An index of -1 is the way to clear the selection, and it too answers LB_ERR. No notice goes to
  // the parent from this function.
  if (i < 0 || i >= list_count(st)) {
    st->sel = -1;
    InvalidateRect(h, nullptr, FALSE);
    return LB_ERR;
  }
  st->sel = i;
  list_show(h, st);
  return i;
}

// LB_GETTEXT and LB_GETTEXTLEN.
LRESULT list_item_text(const ListState *st, uint16_t msg, WPARAM wp, LPARAM lp) {
  int i = static_cast<int16_t>(wp);
  if (i < 0 || i >= list_count(st)) return LB_ERR;
  const std::string &t = st->items[static_cast<size_t>(i)];
  if (msg == LB_GETTEXTLEN) return static_cast<LRESULT>(t.size());
  if (!lp) return LB_ERR;
  // Copies the terminator too, so the caller's buffer needs one byte more than LB_GETTEXTLEN
  // answers.
  std::memcpy(reinterpret_cast<char *>(lp), t.c_str(), t.size() + 1);
  return static_cast<LRESULT>(t.size());
}

// Moves the view and leaves the selection where it is, even out of sight. It therefore does not
// use list_show, which would scroll back to the selection.
void list_scroll(HWND h, ListState *st, WPARAM wp, LPARAM lp) {
  int rows = list_rows(h), count = list_count(st);
  int t = st->top;
  switch (wp) {
    case SB_LINEUP:
      --t;
      break;
    case SB_LINEDOWN:
      ++t;
      break;
    case SB_PAGEUP:
      t -= rows;
      break;
    case SB_PAGEDOWN:
      t += rows;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // The thumb's position comes in the low word of lp, not in wp.
      t = static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lp)));
      break;
    case SB_TOP:
      t = 0;
      break;
    case SB_BOTTOM:
      // Deliberately too far; the clamp below turns it into the last full page.
      t = count;
      break;
    default:
      return;
  }
  st->top = std::clamp(t, 0, std::max(0, count - rows));
  SetScrollPos(h, SB_VERT, static_cast<int16_t>(st->top), TRUE);
  InvalidateRect(h, nullptr, FALSE);
}

// The arrow and paging keys move the selection; other keys go to DefWindowProc.
LRESULT list_key(HWND h, ListState *st, WPARAM wp, LPARAM lp) {
  int rows = list_rows(h), count = list_count(st);
  int i = st->sel < 0 ? -1 : st->sel;
  switch (wp) {
    case VK_UP:
      i = i < 0 ? 0 : i - 1;
      break;
    case VK_DOWN:
      i = i + 1;
      break;
    case VK_PRIOR:
      // Paging moves one row less than the page, so one row stays in common: with 5 rows, item 10
      // goes to 6.
      i = i < 0 ? 0 : i - (rows - 1);
      break;
    case VK_NEXT:
      i = std::max(i, 0) + (rows - 1);
      break;
    case VK_HOME:
      i = 0;
      break;
    case VK_END:
      // Gives -1 for an empty list, which list_select ignores.
      i = count - 1;
      break;
    default:
      return DefWindowProc(h, WM_KEYDOWN, wp, lp);
  }
  list_select(h, st, i, true);
  return 0;
}

// Type-ahead: the next item that begins with the character.
void list_type_ahead(HWND h, ListState *st, WPARAM wp) {
  int count = list_count(st);
  int c = std::toupper(static_cast<int>(wp & 0xFF));
  // Starts after the selection, wraps around and tries the selected item last: from item 3 of 5
  // the order is 4, 0, 1, 2, 3. With no selection it starts at 0.
  for (int k = 1; k <= count; ++k) {
    int i = (std::max(st->sel, -1) + k) % count;
    const std::string &t = st->items[static_cast<size_t>(i)];
    if (!t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == c) {
      list_select(h, st, i, true);
      break;
    }
  }
}

// WM_LBUTTONDOWN and WM_LBUTTONDBLCLK: the focus, the item clicked, and a double click's notice.
void list_click(HWND h, ListState *st, uint16_t msg, LPARAM lp) {
  int count = list_count(st);
  SetFocus(h);
  // The focus change runs other window procedures, which may destroy the list.
  if (!get(h)) return;
  int i = st->top + static_cast<int16_t>(HIWORD(static_cast<uint32_t>(lp)));
  // A click below the last item takes the focus but keeps the selection.
  if (i >= 0 && i < count) list_select(h, st, i, true);
  // The selection notice may have closed the dialog and the list with it.
  if (msg != WM_LBUTTONDBLCLK || i < 0 || i >= count) return;
  if (Wnd *w = get(h); w && (w->style & LBS_NOTIFY)) notify(h, LBN_DBLCLK);
}

LRESULT CALLBACK_listbox(HWND h, uint16_t msg, WPARAM wp, LPARAM lp) {
  Wnd *w = get(h);
  if (!w) return 0;
  auto *st = control<ListState>(h);
  switch (msg) {
    case WM_CREATE:
    case WM_SIZE:
      // The number of rows may be new, so top and the scroll range are worked out again.
      list_show(h, st);
      return 0;
    case WM_PAINT:
      list_paint(h, w, st);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
      return list_insert(h, w, st, msg, wp, lp);
    case LB_DELETESTRING:
      return list_delete(h, st, wp);
    case LB_RESETCONTENT:
      st->items.clear();
      st->sel = -1;
      st->top = 0;
      list_show(h, st);
      return 0;
    case LB_SETCURSEL:
      return list_set_selection(h, st, wp);
    case LB_GETCURSEL:
      return st->sel >= 0 ? st->sel : LB_ERR;
    case LB_GETCOUNT:
      return list_count(st);
    case LB_GETTEXT:
    case LB_GETTEXTLEN:
      return list_item_text(st, msg, wp, lp);
    case LB_GETTOPINDEX:
      return st->top;
    case LB_SETTOPINDEX:
      st->top = static_cast<int16_t>(wp);
      list_show(h, st);
      return 0;
    case WM_VSCROLL:
      list_scroll(h, st, wp, lp);
      return 0;
    case WM_KEYDOWN:
      return list_key(h, st, wp, lp);
    case WM_CHAR:
      list_type_ahead(h, st, wp);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      list_click(h, st, msg, lp);
      return 0;
    default:
      return DefWindowProc(h, msg, wp, lp);
  }
}

// Adds a built-in class straight to the list, without the duplicate check of RegisterClass, so the
// names given must differ. RegisterClass then refuses a program's class of the same name in any
// case.
void add_class(const char *name, WNDPROC proc, uint16_t style, HBRUSH brush) {
  auto c = std::make_unique<WndClass>();
  c->wc = WNDCLASS{};
  c->wc.style = style;
  c->wc.lpfnWndProc = proc;
  c->wc.hbrBackground = brush;
  c->name = name;
  state().classes.push_back(std::move(c));
}

}  // namespace

// Word-wrapped lines of a text within width cells; a word longer than the width stays whole.
std::vector<std::string> wrap_words(const std::string &text, int width) {
  std::vector<std::string> lines;
  std::string line, word;
  // Ends the current word and puts it on the line if it fits with a space before it. At width 10,
  // "one two three" gives "one two" and "three", since all three would take 13.
  auto flush_word = [&]() {
    if (word.empty()) return;
    if (line.empty())
      line = word;
    else if (static_cast<int>(line.size() + 1 + word.size()) <= width)
      line += " " + word;
    else {
      lines.push_back(line);
      line = word;
    }
    word.clear();
  };
  for (char c : text) {
    if (c == '\n') {
      flush_word();
      // Pushed even when empty, so blank lines in the text are kept.
      lines.push_back(line);
      line.clear();
    } else if (c == ' ') {
      // Repeated spaces end no further word, so they shrink to one and leading ones vanish.
      flush_word();
    } else if (c != '\r') {
      word.push_back(c);
    }
  }
  flush_word();
  // An empty text still gives one empty line, while a newline at the very end adds none.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

void button_click(HWND button) {
  Wnd *w = get(button);
  if (!w || !w->enabled) return;
  // Only the automatic check box toggles itself; a plain BS_CHECKBOX just notifies, and its mark
  // changes through BM_SETCHECK.
  if ((w->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
    auto *st = control<ButtonState>(button);
    st->check = st->check ? 0 : 1;
    InvalidateRect(button, nullptr, FALSE);
  }
  // Sent after the toggle, so a parent that asks BM_GETCHECK in its handler sees the new state.
  notify(button, BN_CLICKED);
}

LRESULT dialog_window_proc(HWND h, uint16_t msg, WPARAM wp, LPARAM lp);

void register_system_classes() {
  add_class("button", CALLBACK_button, 0, 0);
  add_class("static", CALLBACK_static, 0, 0);
  // CS_DBLCLKS has the second press arrive as WM_LBUTTONDBLCLK, which list_click needs for
  // LBN_DBLCLK.
  add_class("listbox", CALLBACK_listbox, CS_DBLCLKS, 0);
  add_class("edit", CALLBACK_edit, 0, 0);
  // A class brush may be given as a colour index plus one, which keeps 0 free to mean no brush.
  add_class("#dialog", dialog_window_proc, 0, static_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

}  // namespace plat::win

namespace plat::headless {
// Zero or a negative number lifts the bound. It is looked at on each insertion, so lists that
// already hold more keep their items.
void listbox_capacity(int items) {
  plat::win::state().listbox_capacity = std::max(0, items);
}
}  // namespace plat::headless
