// Menus, the menu bar and its popups, and accelerator tables.
#include <algorithm>
#include <cctype>

#include "platform/keystate.h"
#include "platform/resources.h"
#include "platform/window/internal.h"

namespace plat::win {

namespace {

// Keeps menus in a table indexed by handle and runs the keyboard and mouse tracking of a window's
// menu bar or system menu. Templates are built into menus by build; menu_begin or
// system_menu_begin then fills the shared state().menu, which menu_key and menu_mouse change and
// the drawing functions read. Picking an item goes through choose, which ends the tracking first
// and then posts the command. menu_bar_layout is the one source of bar positions, so drawing, hit
// testing and popup placement agree. Accelerator tables sit in a separate list, with handles
// offset by kAccelBase so that FreeResource can tell the two kinds apart.
struct Accel {
  bool used = false;
  const plat::AccelTemplate *tmpl = nullptr;
};
// Slot 0 is a placeholder, so the first table gets handle 0x4001.
std::vector<Accel> g_accels(1);
constexpr HACCEL kAccelBase = 0x4000;  // keeps accelerator handles apart from menu handles

// Handles are indexes into state().menus. Slot 0 is kept empty so that 0 can mean no menu, and
// slots that DestroyMenu emptied are handed out again before the table grows.
HMENU new_menu() {
  auto &ms = state().menus;
  if (ms.empty()) ms.resize(1);
  for (size_t i = 1; i < ms.size(); ++i)
    if (!ms[i]) {
      ms[i] = std::make_unique<Menu>();
      return static_cast<HMENU>(i);
    }
  // The last handle given out is 0x3FFF, just below kAccelBase; beyond that a menu handle would
  // read as an accelerator handle.
  if (ms.size() >= kAccelBase) return 0;
  ms.push_back(std::make_unique<Menu>());
  return static_cast<HMENU>(ms.size() - 1);
}

HMENU build(std::span<const plat::MenuItemTemplate> items) {
  HMENU h = new_menu();
  if (!h) return 0;
  for (const auto &t : items) {
    MenuItem it;
    // A separator's template may carry a null text, which becomes an empty string here.
    it.text = t.text ? t.text : "";
    it.id = t.id;
    it.flags = t.flags;
    // The popup is built first, as a menu with a handle of its own that this item then owns:
    // DestroyMenu on the parent destroys it too.
    if (t.flags & MF_POPUP) it.popup = build(t.popup);
    // The menu is looked up by handle for each item, because the nested build may have grown the
    // table in the meantime.
    get_menu(h)->items.push_back(std::move(it));
  }
  return h;
}

// Finds an item by command (searching popups too) or by position.
MenuItem *find_item(HMENU menu, uint16_t item, uint16_t flags) {
  Menu *m = get_menu(menu);
  if (!m) return nullptr;
  // A position counts within this menu alone; popups are not entered.
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  for (auto &it : m->items) {
    if (it.popup) {
      // An item with a popup is not compared by its own id, only searched. The search is depth
      // first, so the first match in display order wins when an id occurs twice.
      if (MenuItem *r = find_item(it.popup, item, flags)) return r;
    } else if (it.id == item && !(it.flags & MF_SEPARATOR)) {
      return &it;
    }
  }
  return nullptr;
}

// Splits an item text at the backspace: left part, right-aligned part.
void split(const std::string &text, std::string *left, std::string *right) {
  // "&Close\bAlt+F4" gives "&Close" and "Alt+F4". Without a backspace the whole text is the left
  // part.
  size_t b = text.find('\b');
  *left = b == std::string::npos ? text : text.substr(0, b);
  *right = b == std::string::npos ? "" : text.substr(b + 1);
}

// Counts the columns a text takes on screen: a marker "&" takes none, "&&" takes one, and so does
// a "&" at the very end. "Save &As" gives 7.
int visible_length(const std::string &text) {
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    ++n;
  }
  return n;
}

// A menu-bar text as shown: a leading backspace (right alignment) dropped, any other one a space.
std::string bar_text(const std::string &text) {
  std::string t = !text.empty() && text[0] == '\b' ? text.substr(1) : text;
  std::replace(t.begin(), t.end(), '\b', ' ');
  return t;
}

// Decides whether an item can be carried out, not whether it can be highlighted: step_popup also
// stops on grayed items, and choose then refuses them.
bool selectable(const MenuItem &it) {
  return !(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
}

// Where the open popup stands and how wide its two text columns are. A box left at zero means
// there is no popup, which menu_popup_box reports as false.
struct PopupBox {
  RECT box{};  // screen cells, border included
  int left_width = 0, right_width = 0;
};

// Measures and places the popup of the system menu if one is tracked, otherwise that of the given
// bar item. The result is computed anew on each call, so drawing and mouse hits follow the window
// and the menu as they are now.
PopupBox popup_box(Wnd *w, int bar_item) {
  PopupBox p;
  Menu *m = nullptr;
  bool system = state().menu.system != 0;
  if (system) {
    m = get_menu(state().menu.system);
  } else {
    Menu *bar = get_menu(w->menu);
    if (!bar || bar_item < 0 || bar_item >= static_cast<int>(bar->items.size())) return p;
    m = get_menu(bar->items[static_cast<size_t>(bar_item)].popup);
  }
  if (!m) return p;
  for (auto &it : m->items) {
    std::string l, r;
    split(it.text, &l, &r);
    p.left_width = std::max(p.left_width, visible_length(l));
    p.right_width = std::max(p.right_width, visible_length(r));
  }
  // One column on the left for the check mark, the left texts, two columns of gap and the right
  // texts if there are any, and one blank column. The system menu has 8 and 6 columns of text, so
  // inner is 1 + 8 + 2 + 6 + 1 = 18 and the box is 20 wide with its border.
  int inner = 1 + p.left_width + (p.right_width ? 2 + p.right_width : 0) + 1;
  int width = inner + 2, height = static_cast<int>(m->items.size()) + 2;
  Frame f = frame_of(w);
  int x, y;
  if (system) {
    // Under the system-menu box of the caption, or where the icon of a minimised window is.
    x = w->iconic ? 1 : w->rect.left + 1;
    y = w->iconic ? state().rows - 1 - height : w->rect.top + 1;
  } else {
    // Under the item, on whichever row of the bar it stands.
    const BarSlot slot = menu_bar_layout(w)[static_cast<size_t>(bar_item)];
    x = w->rect.left + slot.x;
    y = w->rect.top + slot.row + 1 + (f.border ? 1 : 0);
  }
  State &s = state();
  // Pushed back onto the screen: at 80 columns a box 20 wide that would start at 70 starts at 60.
  // One wider than the screen starts at 0 and put_screen cuts off the rest.
  x = std::max(0, std::min(x, s.cols - width));
  if (y + height > s.rows) y = std::max(0, s.rows - height);
  p.box = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + width),
           static_cast<int16_t>(y + height)};
  return p;
}

// Writes straight to the screen rather than into a window's area. Cells off the screen are
// dropped, so callers need not clip.
void put_screen(int x, int y, const Cell &c) {
  State &s = state();
  if (x < 0 || y < 0 || x >= s.cols || y >= s.rows) return;
  s.screen[static_cast<size_t>(y * s.cols + x)] = c;
}

// Draws text with mnemonics at a screen row; returns the column after it.
int screen_text(int x, int y, const std::string &text, COLORREF fg, COLORREF bg) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t attr = 0;
    unsigned char ch = static_cast<unsigned char>(text[i]);
    // The marker is skipped and the next character underlined, but "&&" draws a plain "&". This
    // must consume characters as visible_length counts them, or right-aligned texts would be
    // misplaced.
    if (ch == '&' && i + 1 < text.size()) {
      ++i;
      ch = static_cast<unsigned char>(text[i]);
      if (ch != '&') attr = CELL_UNDERLINE;
    }
    put_screen(x++, y, Cell{static_cast<uint16_t>(ch < 0x20 ? ' ' : ch), attr, fg, bg});
  }
  return x;
}

// Carries out an item: a beep if it cannot be selected, with the menu left open, otherwise the
// tracking ends and the command is posted to the window.
void choose(HWND hwnd, const MenuItem &it) {
  if (!selectable(it)) {
    MessageBeep(0);
    return;
  }
  // Both values are read before menu_end, which clears state().menu and destroys the system menu.
  // The item itself may belong to that menu, so it must not be used afterwards.
  uint16_t id = it.id;
  bool system = state().menu.system != 0;
  menu_end();
  post(hwnd, system ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
}

// Opens the popup of the current bar item and highlights its first item that is not a separator. A
// bar item without a popup just leaves the menu closed.
void open_popup() {
  State &s = state();
  Menu *bar = get_menu(s.menu.bar);
  if (!bar || s.menu.bar_item < 0) return;
  const MenuItem &it = bar->items[static_cast<size_t>(s.menu.bar_item)];
  if (!it.popup) {
    s.menu.open = false;
    return;
  }
  // Sent before the popup is marked open, so that the window can update check marks and the like
  // before the items are shown.
  SendMessage(s.menu.hwnd, WM_INITMENUPOPUP, it.popup,
              MAKELPARAM(static_cast<WORD>(s.menu.bar_item), 0));
  s.menu.open = true;
  s.menu.popup_item = -1;
  if (Menu *m = get_menu(it.popup))
    for (size_t i = 0; i < m->items.size(); ++i)
      if (!(m->items[i].flags & MF_SEPARATOR)) {
        s.menu.popup_item = static_cast<int>(i);
        break;
      }
  mark_dirty();
}

// The menu whose items are on show, or null if only the bar is active. The system menu is tested
// first because it has no bar behind it.
Menu *open_menu() {
  State &s = state();
  if (s.menu.system) return s.menu.open ? get_menu(s.menu.system) : nullptr;
  Menu *bar = get_menu(s.menu.bar);
  if (!bar || !s.menu.open || s.menu.bar_item < 0) return nullptr;
  return get_menu(bar->items[static_cast<size_t>(s.menu.bar_item)].popup);
}

void step_popup(int dir) {
  State &s = state();
  Menu *m = open_menu();
  if (!m || m->items.empty()) return;
  int n = static_cast<int>(m->items.size());
  int i = s.menu.popup_item;
  // At most n steps, so a menu made of separators alone cannot loop forever.
  for (int k = 0; k < n; ++k) {
    // Wraps at both ends; the added n is needed because % keeps the sign in C++. With 5 items,
    // going up from 0 gives (-1 % 5 + 5) % 5 = 4.
    i = ((i + dir) % n + n) % n;
    if (!(m->items[static_cast<size_t>(i)].flags & MF_SEPARATOR)) break;
  }
  s.menu.popup_item = i;
  mark_dirty();
}

// A chosen bar item: its popup opens, a command item is carried out.
void take_bar_item(int i) {
  State &s = state();
  Menu *bar = get_menu(s.menu.bar);
  if (!bar) return;
  s.menu.bar_item = i;
  const MenuItem &it = bar->items[static_cast<size_t>(i)];
  if (it.popup)
    open_popup();
  else
    choose(s.menu.hwnd, it);
  mark_dirty();
}

// Looks a character up, ignoring case, in the open popup, or in the bar if no popup is open.
// Returns false if nothing matches, which makes menu_key beep. A match on a disabled item returns
// true, and choose does the beeping.
bool mnemonic(int ch) {
  State &s = state();
  ch = std::toupper(ch);
  if (Menu *m = open_menu()) {
    for (auto &it : m->items)
      if (!(it.flags & MF_SEPARATOR) &&
          std::toupper(static_cast<unsigned char>(mnemonic_of(it.text))) == ch) {
        // Returns at once after choose, since the menu being walked may have been destroyed.
        choose(s.menu.hwnd, it);
        return true;
      }
    // An open popup hides the bar's mnemonics; there is no second search in the bar.
    return false;
  }
  Menu *bar = get_menu(s.menu.bar);
  if (!bar) return false;
  for (size_t i = 0; i < bar->items.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(mnemonic_of(bar->items[i].text))) == ch) {
      take_bar_item(static_cast<int>(i));
      return true;
    }
  return false;
}

}  // namespace

// Null for handle 0, a handle past the end of the table and a slot that was emptied, so callers
// can pass a handle that may be stale and test the result. A reused slot, though, answers for its
// new menu.
Menu *get_menu(HMENU h) {
  auto &ms = state().menus;
  if (h == 0 || h >= ms.size()) return nullptr;
  return ms[h].get();
}

// Removes the markers and reports where the first mnemonic stands in the stripped text, or -1.
// "E&xit" gives "Exit" and 1; "&&" becomes a plain "&" and does not count as a mnemonic.
std::string strip_mnemonic(const std::string &text, int *mnemonic_pos) {
  std::string out;
  if (mnemonic_pos) *mnemonic_pos = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && mnemonic_pos && *mnemonic_pos < 0)
        *mnemonic_pos = static_cast<int>(out.size());
    }
    out.push_back(text[i]);
  }
  return out;
}

char mnemonic_of(const std::string &text) {
  int pos;
  std::string s = strip_mnemonic(text, &pos);
  return pos >= 0 ? s[static_cast<size_t>(pos)] : 0;
}

// Gives one slot per item, in item order, so that a slot and its item share an index; drawing, hit
// testing and popup_box depend on this. Positions are relative to the window, rows to the first
// row of the bar.
std::vector<BarSlot> menu_bar_layout(const Wnd *w) {
  std::vector<BarSlot> out;
  Menu *m = get_menu(w->menu);
  if (!m) return out;
  // Not through frame_of, which asks for the number of rows; a window with a menu is a top-level
  // one, framed when it is overlapped or has a frame of its own.
  const bool framed =
      (w->style & WS_POPUP) == 0 || (w->style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME)) != 0;
  const int border = framed ? 1 : 0;
  const int left = border;
  // The right limit leaves out the border and a vertical scroll bar's column, and is not allowed
  // to fall below left in a very narrow window.
  const int right = std::max(
      left, w->rect.right - w->rect.left - border - ((w->style & WS_VSCROLL) != 0 ? 1 : 0));
  // The first item that begins with a backspace starts the right-aligned group, and the items
  // after it belong to the group whether or not they have one.
  size_t right_from = m->items.size();
  for (size_t i = 0; i < m->items.size(); ++i)
    if (!m->items[i].text.empty() && m->items[i].text[0] == '\b') {
      right_from = i;
      break;
    }
  // Items that do not fit on the row go on the next, as a narrow window wraps its menu bar.
  int x = left, row = 0;
  for (size_t i = 0; i < right_from; ++i) {
    // The two extra columns are the blanks that draw_menu_bar puts around each text.
    const int width = visible_length(bar_text(m->items[i].text)) + 2;
    // An item wraps only if something already stands on the row, so one that is too wide by itself
    // does not leave an empty row above it.
    if (x > left && x + width > right) {
      ++row;
      x = left;
    }
    out.push_back({x, row, width});
    x += width;
  }
  int right_width = 0;
  for (size_t i = right_from; i < m->items.size(); ++i)
    right_width += visible_length(bar_text(m->items[i].text)) + 2;
  // The right-aligned group moves to the next row as a whole; it is not split.
  if (right_width > 0 && x > left && x + right_width > right) {
    ++row;
    x = left;
  }
  // Flush right, but not over the items on the left. In a framed window 40 wide, left is 1 and
  // right is 39; "&File" and "&Edit" take 6 columns each and end at 13, so a right-aligned "&Help"
  // starts at max(13, 39 - 6) = 33.
  int rx = std::max(x, right - right_width);
  for (size_t i = right_from; i < m->items.size(); ++i) {
    const int width = visible_length(bar_text(m->items[i].text)) + 2;
    out.push_back({rx, row, width});
    rx += width;
  }
  return out;
}

int menu_bar_rows(const Wnd *w) {
  const int width = w->rect.right - w->rect.left;
  // The count is kept in the window and worked out again only when the width differs from the one
  // it was made for. Anything else that alters the wrapping has to reset menu_rows_width to be
  // noticed.
  if (w->menu_rows_width != width) {
    int rows = 1;
    for (const BarSlot &slot : menu_bar_layout(w)) rows = std::max(rows, slot.row + 1);
    w->menu_rows = rows;
    w->menu_rows_width = width;
  }
  return w->menu_rows;
}

// Takes screen coordinates and returns the index of the bar item under them, or -1 for the blank
// parts of the bar and for points outside it.
int menu_bar_hit(Wnd *w, int sx, int sy) {
  auto layout = menu_bar_layout(w);
  int wx = sx - w->rect.left;
  int row = sy - w->rect.top - (frame_of(w).border ? 1 : 0);
  for (size_t i = 0; i < layout.size(); ++i)
    if (row == layout[i].row && wx >= layout[i].x && wx < layout[i].x + layout[i].width)
      return static_cast<int>(i);
  return -1;
}

// Clears each row of the bar, then draws the items over it. The row is that of the bar's first
// line, relative to the window.
void draw_menu_bar(Wnd *w, int row) {
  Menu *m = get_menu(w->menu);
  Frame f = frame_of(w);
  COLORREF fg = sys_color(COLOR_MENUTEXT), bg = sys_color(COLOR_MENU);
  const int rows = menu_bar_rows(w);
  for (int r = 0; r < rows; ++r)
    for (int x = f.client.left; x < w->rect.right - w->rect.left - (f.border ? 1 : 0); ++x)
      if (Cell *c = store_cell(w, w->rect.left + x, w->rect.top + row + r))
        *c = Cell{' ', 0, fg, bg};
  if (!m) return;
  auto layout = menu_bar_layout(w);
  const MenuTracking &t = state().menu;
  int limit = w->rect.right - w->rect.left - (f.border ? 1 : 0);
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem &it = m->items[i];
    // Highlighted only in the window being tracked, since other windows may have an item at the
    // same index.
    bool hot = t.active && t.hwnd == w->handle && t.bar_item == static_cast<int>(i);
    COLORREF ifg = hot                                      ? sys_color(COLOR_HIGHLIGHTTEXT)
                   : (it.flags & (MF_GRAYED | MF_DISABLED)) ? sys_color(COLOR_GRAYTEXT)
                                                            : fg;
    COLORREF ibg = hot ? sys_color(COLOR_HIGHLIGHT) : bg;
    std::string text(1, ' ');
    text += bar_text(it.text);
    text.push_back(' ');
    int x = layout[i].x;
    const int sy = w->rect.top + row + layout[i].row;
    for (size_t k = 0; k < text.size(); ++k) {
      uint8_t attr = 0;
      unsigned char ch = static_cast<unsigned char>(text[k]);
      if (ch == '&' && k + 1 < text.size()) {
        ++k;
        ch = static_cast<unsigned char>(text[k]);
        if (ch != '&') attr = CELL_UNDERLINE;
      }
      // Text beyond the right edge is cut off here, which happens to an item wider than its row.
      if (x < limit)
        if (Cell *c = store_cell(w, w->rect.left + x, sy))
          *c = Cell{static_cast<uint16_t>(ch < 0x20 ? ' ' : ch), attr, ifg, ibg};
      ++x;
    }
  }
}

// Starts tracking the window's menu bar at the given item, with a negative item taken as 0. If
// open is set, the item is taken at once: a popup opens, a command is carried out.
void menu_begin(HWND hwnd, int item, bool open) {
  State &s = state();
  Wnd *w = get(hwnd);
  // An empty bar is refused because menu_key steps along it modulo the number of items.
  if (!w || !get_menu(w->menu) || get_menu(w->menu)->items.empty()) return;
  // While a system-modal window is up, only that window and its descendants may open a menu.
  if (!w->enabled || (s.sysmodal && !is_descendant(s.sysmodal, hwnd))) return;
  if (s.menu.active) menu_end();
  s.menu = {true, hwnd, w->menu, std::max(item, 0), false, -1};
  SendMessage(hwnd, WM_INITMENU, w->menu, 0);
  // WM_INITMENU runs the window's own code, which may have ended the tracking; carrying on would
  // then work on cleared state.
  if (!state().menu.active) return;
  if (open) take_bar_item(std::max(item, 0));
  mark_dirty();
}

void menu_end() {
  // The handle is saved and the state cleared before the menu is destroyed, so that the state does
  // not point to a dead menu. A window's own bar is left alone; the system menu is destroyed
  // because it is built afresh for each opening.
  HMENU system = state().menu.system;
  state().menu = {};
  if (system) DestroyMenu(system);
  mark_dirty();
}

void system_menu_begin(HWND hwnd) {
  State &s = state();
  Wnd *w = get(hwnd);
  if (!w || is_child_style(w) || !(w->style & WS_SYSMENU) || !w->enabled) return;
  if (s.sysmodal && !is_descendant(s.sysmodal, hwnd)) return;
  if (s.menu.active) menu_end();
  // The items are enabled to suit the window. For a maximised one normal is false, so Restore is
  // enabled while Move, Size and Maximize are grayed; Minimize still depends on the style.
  bool normal = !w->iconic && !w->zoomed;
  bool overlapped = (w->style & WS_POPUP) == 0;
  auto state_of = [](bool on) { return on ? uint16_t{0} : uint16_t{MF_GRAYED}; };
  const plat::MenuItemTemplate items[] = {
      {"&Restore", SC_RESTORE, state_of(!normal)},
      {"&Move", SC_MOVE, state_of(normal)},
      {"&Size", SC_SIZE, state_of(normal && (w->style & WS_THICKFRAME))},
      {"Mi&nimize", SC_MINIMIZE, state_of(!w->iconic && overlapped && (w->style & WS_MINIMIZEBOX))},
      {"Ma&ximize", SC_MAXIMIZE, state_of(!w->zoomed && overlapped && (w->style & WS_MAXIMIZEBOX))},
      {nullptr, 0, MF_SEPARATOR},
      {"&Close\bAlt+F4", SC_CLOSE, 0},
  };
  HMENU m = build(items);
  if (!m) return;
  // A system menu is tracked with no bar and bar_item -1; the handle in the last field is what the
  // other functions test for this mode.
  s.menu = {true, hwnd, 0, -1, false, -1, m};
  SendMessage(hwnd, WM_INITMENU, m, 0);
  if (!state().menu.active) return;
  state().menu.open = true;
  state().menu.popup_item = 0;
  // Highlights the first item that can be carried out. The search stops at index 6 at the latest,
  // which is Close, an item without any graying.
  while (state().menu.popup_item < 6 &&
         !selectable(get_menu(m)->items[static_cast<size_t>(state().menu.popup_item)]))
    ++state().menu.popup_item;
  mark_dirty();
}

// Handles a key or character while a menu is tracked. It returns true on every path, so the menu
// takes all input, including keys that do nothing here.
bool menu_key(const InputEvent &ev) {
  State &s = state();
  Menu *bar = get_menu(s.menu.bar);
  // The window or its menu may have gone away since the last event; the tracking then ends before
  // anything uses them.
  if ((!bar && !s.menu.system) || !get(s.menu.hwnd)) {
    menu_end();
    return true;
  }
  // The system menu has no neighbours on a bar, so left and right close it, as Escape, Alt and F10
  // do.
  if (s.menu.system) {
    Menu *m = get_menu(s.menu.system);
    if (ev.kind == InputEvent::Char) {
      if (!mnemonic(ev.ch)) MessageBeep(0);
    } else if (ev.vk == VK_ESCAPE || ev.vk == VK_MENU || ev.vk == VK_F10 || ev.vk == VK_LEFT ||
               ev.vk == VK_RIGHT) {
      menu_end();
    } else if (ev.vk == VK_DOWN || ev.vk == VK_UP) {
      step_popup(ev.vk == VK_DOWN ? 1 : -1);
    } else if (ev.vk == VK_RETURN) {
      if (m && s.menu.popup_item >= 0)
        choose(s.menu.hwnd, m->items[static_cast<size_t>(s.menu.popup_item)]);
    } else if ((ev.vk >= 'A' && ev.vk <= 'Z') || (ev.vk >= '0' && ev.vk <= '9')) {
      if (!mnemonic(ev.vk)) MessageBeep(0);
    }
    mark_dirty();
    return true;
  }
  int n = static_cast<int>(bar->items.size());
  if (ev.kind == InputEvent::Char) {
    if (!mnemonic(ev.ch)) MessageBeep(0);
    return true;
  }
  switch (ev.vk) {
    case VK_ESCAPE:
      // Escape goes back one level: the first press closes the popup and keeps the bar active, the
      // next one ends the tracking.
      if (s.menu.open)
        s.menu.open = false;
      else
        menu_end();
      break;
    case VK_F10:
    case VK_MENU:
      menu_end();
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      bool was_open = s.menu.open;
      // Wraps around: with 3 items, left from 0 gives 2.
      s.menu.bar_item = ((s.menu.bar_item + (ev.vk == VK_LEFT ? -1 : 1)) % n + n) % n;
      // Closed before the next popup is opened, because popup_item still refers to the old one. If
      // a popup was open, the next item's popup opens in turn; a command item is only highlighted,
      // not carried out.
      s.menu.open = false;
      if (was_open) open_popup();
      break;
    }
    case VK_DOWN:
      if (!s.menu.open)
        open_popup();
      else
        step_popup(1);
      break;
    case VK_UP:
      if (s.menu.open) step_popup(-1);
      break;
    case VK_RETURN:
      if (Menu *m = open_menu()) {
        if (s.menu.popup_item >= 0)
          choose(s.menu.hwnd, m->items[static_cast<size_t>(s.menu.popup_item)]);
      } else {
        take_bar_item(s.menu.bar_item);
      }
      break;
    case VK_SHIFT:
    case VK_CONTROL:
      break;
    default:
      if ((ev.vk >= 'A' && ev.vk <= 'Z') || (ev.vk >= '0' && ev.vk <= '9')) {
        if (!mnemonic(ev.vk)) MessageBeep(0);
      }
      break;
  }
  mark_dirty();
  return true;
}

bool menu_mouse(const InputEvent &ev) {
  State &s = state();
  // Only a press acts; releases and moves are swallowed so that they do not reach the windows
  // below.
  if (ev.kind != InputEvent::MouseDown) return true;
  Wnd *w = get(s.menu.hwnd);
  if (!w) {
    menu_end();
    return true;
  }
  Frame f = frame_of(w);
  // The bar takes the rows directly above the client area, as many as the wrapping needs.
  if (!s.menu.system && f.menu_bar && ev.y >= w->rect.top + f.client.top - menu_bar_rows(w) &&
      ev.y < w->rect.top + f.client.top) {
    int i = menu_bar_hit(w, ev.x, ev.y);
    if (i >= 0) {
      // A press on the item whose popup is open closes the popup but keeps the bar active.
      if (i == s.menu.bar_item && s.menu.open)
        s.menu.open = false;
      else
        take_bar_item(i);
      mark_dirty();
      return true;
    }
  }
  if (Menu *m = open_menu()) {
    PopupBox p = popup_box(w, s.menu.bar_item);
    // Inside the border only. Row box.top + 1 is item 0, so with the top at 5 a press at row 7
    // picks item 1. A press on a separator does nothing and leaves the popup open.
    if (ev.x > p.box.left && ev.x < p.box.right - 1 && ev.y > p.box.top &&
        ev.y < p.box.bottom - 1) {
      size_t i = static_cast<size_t>(ev.y - p.box.top - 1);
      if (i < m->items.size() && !(m->items[i].flags & MF_SEPARATOR))
        choose(s.menu.hwnd, m->items[i]);
      return true;
    }
  }
  // A press on the border or anywhere else ends the tracking, and is used up by doing so.
  menu_end();
  return true;
}

// Reports the screen area of the open popup. Returns false when none is open or its box is empty;
// in the first case the output is left untouched.
bool menu_popup_box(RECT *box) {
  State &s = state();
  if (!s.menu.active || !s.menu.open) return false;
  Wnd *w = get(s.menu.hwnd);
  if (!w || !open_menu()) return false;
  *box = popup_box(w, s.menu.bar_item).box;
  return box->right > box->left && box->bottom > box->top;
}

// Draws the open popup directly onto the screen, so it has to run after the windows have been
// drawn or they would cover it.
void menu_draw_overlay() {
  State &s = state();
  if (!s.menu.active || !s.menu.open) return;
  Wnd *w = get(s.menu.hwnd);
  Menu *m = open_menu();
  if (!w || !m) return;
  PopupBox p = popup_box(w, s.menu.bar_item);
  COLORREF fg = sys_color(COLOR_MENUTEXT), bg = sys_color(COLOR_MENU);
  int width = p.box.right - p.box.left, height = p.box.bottom - p.box.top;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint16_t ch = ' ';
      bool edge_y = y == 0 || y == height - 1, edge_x = x == 0 || x == width - 1;
      if (edge_y && edge_x)
        ch = y == 0 ? (x == 0 ? GLYPH_ULCORNER : GLYPH_URCORNER)
                    : (x == 0 ? GLYPH_LLCORNER : GLYPH_LRCORNER);
      else if (edge_y)
        ch = GLYPH_HLINE;
      else if (edge_x)
        ch = GLYPH_VLINE;
      put_screen(p.box.left + x, p.box.top + y, Cell{ch, 0, fg, bg});
    }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem &it = m->items[i];
    int y = p.box.top + 1 + static_cast<int>(i);
    if (it.flags & MF_SEPARATOR) {
      for (int x = 1; x < width - 1; ++x)
        put_screen(p.box.left + x, y, Cell{GLYPH_HLINE, 0, fg, bg});
      continue;
    }
    bool hot = static_cast<int>(i) == s.menu.popup_item;
    COLORREF ifg = hot                                      ? sys_color(COLOR_HIGHLIGHTTEXT)
                   : (it.flags & (MF_GRAYED | MF_DISABLED)) ? sys_color(COLOR_GRAYTEXT)
                                                            : fg;
    COLORREF ibg = hot ? sys_color(COLOR_HIGHLIGHT) : bg;
    // The whole inner row is filled first, so the highlight runs from border to border and not
    // just behind the text.
    for (int x = 1; x < width - 1; ++x) put_screen(p.box.left + x, y, Cell{' ', 0, ifg, ibg});
    if (it.flags & MF_CHECKED) put_screen(p.box.left + 1, y, Cell{GLYPH_CHECK, 0, ifg, ibg});
    std::string l, r;
    split(it.text, &l, &r);
    screen_text(p.box.left + 2, y, l, ifg, ibg);
    // Ends one column short of the border: in a box 20 wide, "Alt+F4" takes columns 12 to 17, 18
    // stays blank and 19 is the border.
    if (!r.empty()) screen_text(p.box.right - 2 - visible_length(r), y, r, ifg, ibg);
  }
}

}  // namespace plat::win

using namespace plat::win;
using plat::Cell;
using plat::InputEvent;

HMENU LoadMenuIndirect(const plat::MenuTemplate *tmpl) {
  // Must come before build, which already works on the shared state.
  ensure_started();
  return tmpl ? build(tmpl->items) : 0;
}

HMENU LoadMenu(HINSTANCE instance, const char *name) {
  if (!name) return 0;
  // The cast relies on the resource kind asked for. A name that is not found gives null, which
  // LoadMenuIndirect turns into 0.
  auto *t = static_cast<const plat::MenuTemplate *>(
      plat::FindResource(instance, plat::ResourceKind::Menu, name));
  return LoadMenuIndirect(t);
}

HMENU GetMenu(HWND hwnd) {
  Wnd *w = get(hwnd);
  return w && !is_child_style(w) ? w->menu : 0;
}

BOOL DestroyMenu(HMENU menu) {
  Menu *m = get_menu(menu);
  if (!m) return FALSE;
  // Popups go first, as their handles are known only from the items of this menu.
  for (auto &it : m->items)
    if (it.popup) DestroyMenu(it.popup);
  // The slot is emptied but not erased, since erasing would shift the handles of the menus after
  // it.
  state().menus[menu].reset();
  return TRUE;
}

int16_t CheckMenuItem(HMENU menu, uint16_t item, uint16_t flags) {
  MenuItem *it = find_item(menu, item, flags);
  if (!it) return -1;
  // The flags argument serves twice: MF_BYPOSITION says how to find the item, MF_CHECKED gives the
  // new state. The item's other flags are kept.
  int16_t old = static_cast<int16_t>(it->flags & MF_CHECKED);
  it->flags = static_cast<uint16_t>((it->flags & ~MF_CHECKED) | (flags & MF_CHECKED));
  mark_dirty();
  return old;
}

uint16_t GetMenuState(HMENU menu, uint16_t item, uint16_t flags) {
  MenuItem *it = find_item(menu, item, flags);
  if (!it) return 0xFFFF;
  return static_cast<uint16_t>(it->flags &
                               (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR));
}

HACCEL LoadAccelerators(HINSTANCE instance, const char *name) {
  if (!name) return 0;
  auto *t = static_cast<const plat::AccelTemplate *>(
      plat::FindResource(instance, plat::ResourceKind::Accelerator, name));
  if (!t) return 0;
  // Takes the first free slot from 1 on. Loading the same name twice gives two handles, each to be
  // freed on its own; the table holds a pointer to the template, not a copy, so the template must
  // stay in place.
  size_t i = 1;
  while (i < g_accels.size() && g_accels[i].used) ++i;
  // Keeps the handles within 0x4001 to 0x4FFF.
  if (i >= 0x1000) return 0;
  if (i == g_accels.size()) g_accels.emplace_back();
  g_accels[i] = {true, t};
  return static_cast<HACCEL>(kAccelBase + i);
}

int16_t TranslateAccelerator(HWND hwnd, HACCEL table, const MSG *msg) {
  if (!msg || !get(hwnd) || table < kAccelBase) return 0;
  size_t i = table - kAccelBase;
  if (i >= g_accels.size() || !g_accels[i].used) return 0;
  bool is_key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool is_char = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!is_key && !is_char) return 0;
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  for (const plat::AccelEntry &e : g_accels[i].tmpl->entries) {
    bool match;
    // For a virtual key the modifiers must match exactly, so an entry for Ctrl+S does not fire on
    // Ctrl+Shift+S.
    if (e.fVirt & FVIRTKEY)
      match = is_key && e.key == msg->wParam && shift == ((e.fVirt & FSHIFT) != 0) &&
              ctrl == ((e.fVirt & FCONTROL) != 0) && alt == ((e.fVirt & FALT) != 0);
    else
      match = is_char && e.key == msg->wParam && alt == ((e.fVirt & FALT) != 0);
    if (match) {
      // Sent, not posted, so the command has been handled by the time this returns 1. The 1 in the
      // high word of lParam marks it as coming from an accelerator.
      SendMessage(hwnd, WM_COMMAND, e.cmd, MAKELPARAM(0, 1));
      return 1;
    }
  }
  return 0;
}

BOOL FreeResource(HANDLE resource) {
  // The handle's range tells the kind: menus stay below kAccelBase. Freeing the same table twice
  // gives FALSE the second time, unless its slot has been loaded again.
  if (resource >= kAccelBase) {
    size_t i = resource - kAccelBase;
    if (i < g_accels.size() && g_accels[i].used) {
      g_accels[i].used = false;
      return TRUE;
    }
    return FALSE;
  }
  return DestroyMenu(resource);
}
