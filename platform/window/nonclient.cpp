// Window geometry, frames, captions, scroll bars, and the composition of the screen.
#include <algorithm>

#include "platform/window/internal.h"

namespace plat::win {

// Works out which frame parts w has and the client rectangle they leave, relative to the window's
// own top-left cell. Drawing, hit testing and coordinate conversion all start from this result, so
// a part added here shifts them together. A 40 by 12 overlapped window with a one-row menu bar and
// a vertical scroll bar gets client left 1, top 2, right 38, bottom 11.
Frame frame_of(const Wnd *w) {
  Frame f;
  bool child = is_child_style(w);
  bool overlapped = !child && (w->style & WS_POPUP) == 0;
  // WS_CAPTION is made of more than one style bit, so the whole mask is compared; a border bit
  // alone must not count as a caption.
  f.caption = overlapped || (w->style & WS_CAPTION) == WS_CAPTION;
  f.border = f.caption || (w->style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME)) != 0;
  f.menu_bar = !child && w->menu != 0;
  f.vscroll = (w->style & WS_VSCROLL) != 0;
  f.hscroll = (w->style & WS_HSCROLL) != 0;
  int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
  int b = f.border ? 1 : 0;
  f.client.left = static_cast<int16_t>(b);
  f.client.top = static_cast<int16_t>(b + (f.menu_bar ? menu_bar_rows(w) : 0));
  // The max keeps the client area from turning inside out. A bordered window one cell wide has
  // left 1 and ww - b = 0, so right becomes 1 and the width is zero.
  f.client.right = static_cast<int16_t>(std::max<int>(f.client.left, ww - b - (f.vscroll ? 1 : 0)));
  f.client.bottom = static_cast<int16_t>(std::max<int>(f.client.top, wh - b - (f.hscroll ? 1 : 0)));
  return f;
}

// A child's rect is relative to its parent's client area, so the parent's client_origin is added.
// client_origin calls back here, and the two climb the parent chain until a non-child window,
// whose rect is already in screen cells. With a bordered parent at column 10, a child at left 3
// lands on 10 + 1 + 3 = 14. A missing parent counts as origin 0, 0.
RECT screen_rect(const Wnd *w) {
  if (!is_child_style(w)) return w->rect;
  const Wnd *p = get(w->parent);
  POINT o = p ? client_origin(p) : POINT{0, 0};
  return {static_cast<int16_t>(w->rect.left + o.x), static_cast<int16_t>(w->rect.top + o.y),
          static_cast<int16_t>(w->rect.right + o.x), static_cast<int16_t>(w->rect.bottom + o.y)};
}

// The origin is not cut to the ancestors, so it can lie outside the visible area. Use it to
// convert coordinates, and client_screen_rect to decide what may be drawn or seen.
POINT client_origin(const Wnd *w) {
  RECT r = screen_rect(w);
  Frame f = frame_of(w);
  return {static_cast<int16_t>(r.left + f.client.left), static_cast<int16_t>(r.top + f.client.top)};
}

// Gives the part of the client area that the ancestors leave visible: the recursion intersects
// each child with its parent's already clipped result.
RECT client_screen_rect(const Wnd *w) {
  RECT r = screen_rect(w);
  Frame f = frame_of(w);
  RECT c{static_cast<int16_t>(r.left + f.client.left), static_cast<int16_t>(r.top + f.client.top),
         static_cast<int16_t>(r.left + f.client.right),
         static_cast<int16_t>(r.top + f.client.bottom)};
  if (is_child_style(w)) {
    if (const Wnd *p = get(w->parent)) {
      RECT pc = client_screen_rect(p);
      c = {std::max(c.left, pc.left), std::max(c.top, pc.top), std::min(c.right, pc.right),
           std::min(c.bottom, pc.bottom)};
      // When child and parent do not overlap, the intersection comes out reversed; left 50 with
      // right 40 becomes right 50. The result is then an empty rectangle that every left <= x <
      // right test rejects.
      if (c.right < c.left) c.right = c.left;
      if (c.bottom < c.top) c.bottom = c.top;
    }
  }
  return c;
}

void clamp_scroll(ScrollBar &b) {
  // With an empty or reversed range the position is left as it is, because std::clamp needs its
  // lower bound not to exceed the upper one.
  if (b.max > b.min) b.pos = std::clamp(b.pos, b.min, b.max);
}

namespace {

// Clip area of a window's non-client drawing: its parent's client area (screen for top-level).
RECT nc_clip(const Wnd *w) {
  // A top-level window has no parent to cut it, so the clip spans the 16-bit coordinate range and
  // store_cell does the real bounds check. A child without a parent gets an empty rectangle below,
  // which suppresses its drawing.
  if (!is_child_style(w)) return {-32768, -32768, 32767, 32767};
  const Wnd *p = get(w->parent);
  return p ? client_screen_rect(p) : RECT{};
}

// Takes window-relative wx, wy and writes one cell into the backing store of w's top-level window.
// The clip test is made in screen cells. Nothing reaches the screen until compose copies the
// store.
void nc_put(Wnd *w, const RECT &clip, int wx, int wy, uint16_t ch, COLORREF fg, COLORREF bg,
            uint8_t attr = 0) {
  Wnd *top = get(top_level(w->handle));
  if (!top) return;
  RECT r = screen_rect(w);
  int sx = r.left + wx, sy = r.top + wy;
  if (sx < clip.left || sx >= clip.right || sy < clip.top || sy >= clip.bottom) return;
  if (Cell *c = store_cell(top, sx, sy)) *c = Cell{ch, attr, fg, bg};
}

struct BarGeometry {
  int x0, y0;  // window-relative first cell
  int length;  // cells including the arrows
  bool vertical;
};

// The bars occupy the column and row that frame_of took off the client area, directly beyond its
// right and bottom edges. In the 40 by 12 example the vertical bar starts at 38, 2 and is 9 cells
// long.
BarGeometry bar_geometry(const Wnd *w, int16_t bar) {
  Frame f = frame_of(w);
  if (bar == SB_VERT) return {f.client.right, f.client.top, f.client.bottom - f.client.top, true};
  return {f.client.left, f.client.bottom, f.client.right - f.client.left, false};
}

// Track cell of the thumb (0-based within the track), -1 when none is drawn.
int thumb_cell(const ScrollBar &b, int length) {
  // The two arrows are not part of the track. The division rounds down, so only the maximum
  // reaches the last cell: with length 12 and range 0 to 100, position 50 gives 50 * 9 / 100 =
  // cell 4, 99 gives cell 8 and 100 gives cell 9.
  int track = length - 2;
  if (track < 1 || b.max <= b.min) return -1;
  long pos = std::clamp<long>(b.pos, b.min, b.max) - b.min;
  return static_cast<int>(pos * (track - 1) / (b.max - b.min));
}

// Turns a track cell into a scroll position, rounding to the nearest by adding half the divisor.
// On a track of 10 cells and a range of 0 to 100, cell 4 gives (400 + 4) / 9 = 44, and cell 9
// gives exactly 100.
int16_t pos_from_cell(const ScrollBar &b, int cell, int length) {
  int track = length - 2;
  // A track of one cell would make the divisor track - 1 zero, so it answers with the minimum, as
  // does a bar without a range.
  if (track <= 1 || b.max <= b.min) return b.min;
  // A pointer dragged past either arrow is held at the end cell, which yields the minimum or the
  // maximum.
  cell = std::clamp(cell, 0, track - 1);
  long span = static_cast<long>(b.max) - b.min;
  return static_cast<int16_t>(b.min + (cell * span + (track - 1) / 2) / (track - 1));
}

void draw_bar(Wnd *w, const RECT &clip, int16_t bar) {
  BarGeometry g = bar_geometry(w, bar);
  if (g.length <= 0) return;
  COLORREF fg = RGB(0, 0, 0), bg = sys_color(COLOR_SCROLLBAR);
  // A result of -1 matches no track cell, since i - 1 is at least 0 between the arrows. A bar
  // without a range is therefore drawn as arrows and plain track.
  int thumb = thumb_cell(w->bars[bar], g.length);
  for (int i = 0; i < g.length; ++i) {
    uint16_t ch;
    if (i == 0)
      ch = g.vertical ? GLYPH_UARROW : GLYPH_LARROW;
    else if (i == g.length - 1)
      ch = g.vertical ? GLYPH_DARROW : GLYPH_RARROW;
    else
      ch = (i - 1 == thumb) ? GLYPH_THUMB : GLYPH_TRACK;
    int x = g.vertical ? g.x0 : g.x0 + i, y = g.vertical ? g.y0 + i : g.y0;
    nc_put(w, clip, x, y, ch, fg, bg);
  }
}

// Draws the border first and then writes the caption over its top row, so the boxes and title
// replace line glyphs there. The column positions chosen here are repeated in caption_click;
// change both together.
void paint_frame(Wnd *w, const RECT &clip, const Frame &f) {
  int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
  bool active = top_level(w->handle) == state().active && !is_child_style(w);
  COLORREF fg, bg;
  if (is_child_style(w)) {
    fg = RGB(0, 0, 0);
    bg = sys_color(COLOR_WINDOW);
    // A child of a dialog takes the button face colour as its frame background, in place of the
    // window colour.
    if (Wnd *p = get(w->parent); p && p->dialog) bg = sys_color(COLOR_BTNFACE);
  } else {
    fg = sys_color(COLOR_CAPTIONTEXT);
    bg = sys_color(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  }
  for (int x = 0; x < ww; ++x) {
    uint16_t top = x == 0 ? GLYPH_ULCORNER : x == ww - 1 ? GLYPH_URCORNER : GLYPH_HLINE;
    uint16_t bottom = x == 0 ? GLYPH_LLCORNER : x == ww - 1 ? GLYPH_LRCORNER : GLYPH_HLINE;
    nc_put(w, clip, x, 0, top, fg, bg);
    // In a window one row high, the bottom edge would overwrite the top edge.
    if (wh > 1) nc_put(w, clip, x, wh - 1, bottom, fg, bg);
  }
  for (int y = 1; y < wh - 1; ++y) {
    nc_put(w, clip, 0, y, GLYPH_VLINE, fg, bg);
    if (ww > 1) nc_put(w, clip, ww - 1, y, GLYPH_VLINE, fg, bg);
  }
  if (!f.caption) return;
  int left = 1, right = ww - 1;
  // The system box fills columns 1 to 3, the same columns caption_click tests.
  if (w->style & WS_SYSMENU) {
    const char box[] = "[-]";
    for (int i = 0; i < 3 && left + i < right; ++i)
      nc_put(w, clip, left + i, 0, static_cast<uint8_t>(box[i]), fg, bg);
    left += 3;
  }
  // The boxes sit against the right border, minimise before maximise. At width 40 with both, right
  // goes from 39 to 33: minimise takes columns 33 to 35 and maximise 36 to 38. They are left out
  // unless more than two columns would remain beside them.
  if (!is_child_style(w) && (w->style & WS_POPUP) == 0) {
    std::string boxes;
    if (w->style & WS_MINIMIZEBOX) boxes += "[v]";
    if (w->style & WS_MAXIMIZEBOX) boxes += w->zoomed ? "[=]" : "[^]";
    if (right - left > static_cast<int>(boxes.size()) + 2) {
      right -= static_cast<int>(boxes.size());
      for (size_t i = 0; i < boxes.size(); ++i)
        nc_put(w, clip, right + static_cast<int>(i), 0, static_cast<uint8_t>(boxes[i]), fg, bg);
    }
  }
  // The blanks on either side keep the title apart from the line glyphs. It is cut before it is
  // centred, so x cannot fall left of the free space. With columns 4 to 32 free there is room for
  // 29, and a 7-cell title starts at 4 + 22 / 2 = 15.
  std::string title = " " + w->text + " ";
  int room = right - left;
  if (room <= 0) return;
  if (static_cast<int>(title.size()) > room) title.resize(static_cast<size_t>(room));
  int x = left + (room - static_cast<int>(title.size())) / 2;
  for (size_t i = 0; i < title.size(); ++i) {
    // The unsigned conversion keeps bytes above 0x7F from becoming negative, which would widen to
    // a wrong glyph number. Control characters show as blanks.
    unsigned char ch = static_cast<unsigned char>(title[i]);
    nc_put(w, clip, x + static_cast<int>(i), 0, ch < 0x20 ? ' ' : ch, fg, bg);
  }
}

// A parent is drawn before its children, so their frames land on top of its own. A hidden window
// ends the walk, which leaves out its whole subtree.
void paint_nonclient_tree(Wnd *w) {
  if (!w->visible) return;
  paint_nonclient(w);
  for (HWND k : w->children)
    if (Wnd *kw = get(k)) paint_nonclient_tree(kw);
}

void put_screen(int x, int y, const Cell &c) {
  State &s = state();
  if (x < 0 || y < 0 || x >= s.cols || y >= s.rows) return;
  s.screen[static_cast<size_t>(y * s.cols + x)] = c;
}

}  // namespace

// Redraws everything outside the client area into the store, and draws nothing inside it.
void paint_nonclient(Wnd *w) {
  Frame f = frame_of(w);
  RECT clip = nc_clip(w);
  if (f.border) paint_frame(w, clip, f);
  // client.top already includes the menu rows, so subtracting them again gives the first menu row,
  // just under the top border.
  if (f.menu_bar) draw_menu_bar(w, f.client.top - menu_bar_rows(w));
  if (f.vscroll) draw_bar(w, clip, SB_VERT);
  if (f.hscroll) draw_bar(w, clip, SB_HORZ);
  // The vertical bar ends above this corner cell and the horizontal one ends left of it, so
  // neither fills it.
  if (f.vscroll && f.hscroll)
    nc_put(w, clip, f.client.right, f.client.bottom, ' ', 0, sys_color(COLOR_SCROLLBAR));
}

// Rebuilds the whole screen from the window stores. zorder is walked from back to front, each copy
// covering the earlier ones; the menu overlay, the caret and the busy marker follow in that order.
// A change in the order changes what covers what.
void compose() {
  State &s = state();
  Cell desktop{' ', 0, RGB(255, 255, 255), sys_color(COLOR_BACKGROUND)};
  std::fill(s.screen.begin(), s.screen.end(), desktop);
  int icon_x = 1;
  for (HWND h : s.zorder) {
    Wnd *w = get(h);
    if (!w || !w->visible) continue;
    // Minimised windows are skipped as windows and appear as labels on the bottom row. A 14-letter
    // title is cut to 10, its label is 12 cells wide, and the next one starts 13 columns on.
    // icon_click repeats this arithmetic and must stay in step.
    if (w->iconic) {
      std::string label(1, '[');
      label.append(w->text, 0, 10);
      label.push_back(']');
      for (size_t i = 0; i < label.size(); ++i)
        put_screen(icon_x + static_cast<int>(i), s.rows - 1,
                   Cell{static_cast<uint8_t>(label[i]), 0, RGB(0, 0, 0), RGB(192, 192, 192)});
      icon_x += static_cast<int>(label.size()) + 1;
      continue;
    }
    // Frames are redrawn into the store just before it is copied, so a changed caption or scroll
    // position needs only a new composition to show.
    paint_nonclient_tree(w);
    int x0 = std::max(0, static_cast<int>(w->rect.left)),
        x1 = std::min(s.cols, static_cast<int>(w->rect.right));
    int y0 = std::max(0, static_cast<int>(w->rect.top)),
        y1 = std::min(s.rows, static_cast<int>(w->rect.bottom));
    for (int y = y0; y < y1; ++y) {
      const Cell *src =
          &w->store[static_cast<size_t>((y - w->rect.top) * w->store_w + (x0 - w->rect.left))];
      std::copy(src, src + (x1 - x0), &s.screen[static_cast<size_t>(y * s.cols + x0)]);
    }
  }
  menu_draw_overlay();
  // The caret inverts the cells it covers, inside its window's visible client area.
  if (Wnd *cw = get(s.caret_owner); cw && s.caret_hidden == 0 && IsWindowVisible(cw->handle) &&
                                    !get(top_level(cw->handle))->iconic) {
    POINT o = client_origin(cw);
    RECT vis = client_screen_rect(cw);
    for (int y = o.y + s.caret_y; y < o.y + s.caret_y + s.caret_h; ++y)
      for (int x = o.x + s.caret_x; x < o.x + s.caret_x + s.caret_w; ++x) {
        // The caret may be placed partly outside the client area; cells there, or under a parent's
        // edge, keep their colours.
        if (x < vis.left || x >= vis.right || y < vis.top || y >= vis.bottom) continue;
        if (x < 0 || y < 0 || x >= s.cols || y >= s.rows) continue;
        // Only where the caret's window is the one seen.
        if (WindowFromPoint(POINT{static_cast<int16_t>(x), static_cast<int16_t>(y)}) != cw->handle)
          continue;
        Cell &c = s.screen[static_cast<size_t>(y * s.cols + x)];
        std::swap(c.fg, c.bg);
        c.attr |= CELL_CARET;
      }
  }
  // Drawn last so that neither a menu nor the caret covers it. It takes the final six columns of
  // the top row, and put_screen drops what does not fit on a narrower screen.
  if (busy_cursor_on()) {
    const char marker[] = " WAIT ";
    int x = s.cols - 6;
    for (int i = 0; i < 6; ++i)
      put_screen(x + i, 0,
                 Cell{static_cast<uint8_t>(marker[i]), 0, RGB(0, 0, 0), RGB(255, 255, 0)});
  }
  // Until this flag is set again, screen_cells returns the finished cells without composing.
  s.screen_dirty = false;
}

// ---- Mouse on the non-client area ----

namespace {

// A click on the label of a minimised window restores it; false when the click missed every label.
bool icon_click(const InputEvent &ev) {
  State &s = state();
  int icon_x = 1;
  for (HWND h : s.zorder) {
    Wnd *w = get(h);
    if (!w || !w->visible || !w->iconic) continue;
    // Same width as the label that compose draws: at most ten characters and two brackets.
    int len = static_cast<int>(std::min<size_t>(w->text.size(), 10)) + 2;
    if (ev.y == s.rows - 1 && ev.x >= icon_x && ev.x < icon_x + len) {
      // A disabled window, or one outside the system-modal window, is not restored, yet the click
      // still counts as taken.
      if (w->enabled && (!s.sysmodal || is_descendant(s.sysmodal, h))) {
        ShowWindow(h, SW_RESTORE);
        activate(h, true);
      }
      return true;
    }
    icon_x += len + 1;
  }
  return false;
}

// A press on a scroll bar of any window, child or not, at wx, wy of its window rectangle: an
// arrow or the page area scrolls, the thumb starts a drag. False when the press is on no bar.
bool scroll_bar_click(HWND hit, Wnd *w, const Frame &f, int wx, int wy) {
  State &s = state();
  for (int16_t bar : {SB_VERT, SB_HORZ}) {
    if (!(bar == SB_VERT ? f.vscroll : f.hscroll)) continue;
    BarGeometry g = bar_geometry(w, bar);
    // Distance along the bar from its first arrow; the test below also requires the press to be in
    // the bar's own column or row.
    int i = g.vertical ? wy - g.y0 : wx - g.x0;
    bool on = g.vertical ? (wx == g.x0 && i >= 0 && i < g.length)
                         : (wy == g.y0 && i >= 0 && i < g.length);
    if (!on) continue;
    uint16_t msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    ScrollBar &b = w->bars[bar];
    int thumb = thumb_cell(b, g.length);
    // Recorded before the cases below so that scroll_drag_mouse can end the scroll on release, for
    // arrows and page areas as well as the thumb.
    s.scroll = {hit, bar, false, b.pos};
    // With length 12 and the thumb on track cell 4, i = 0 is the first arrow, 1 to 4 page back, 5
    // takes the thumb, 6 to 10 page forward and 11 is the last arrow. Without a thumb, a press on
    // the track clears the record and posts nothing.
    if (i == 0)
      post(hit, msg, SB_LINEUP, 0);
    else if (i == g.length - 1)
      post(hit, msg, SB_LINEDOWN, 0);
    else if (thumb < 0)
      s.scroll = {};
    else if (i - 1 < thumb)
      post(hit, msg, SB_PAGEUP, 0);
    else if (i - 1 > thumb)
      post(hit, msg, SB_PAGEDOWN, 0);
    else
      s.scroll.thumb = true;
    return true;
  }
  return false;
}

// A press on the caption of a top-level window: its boxes, else the start of a move.
void caption_click(const InputEvent &ev, HWND hit, Wnd *w, int wx) {
  if ((w->style & WS_SYSMENU) && wx >= 1 && wx <= 3) {
    // The box closes at a click, the quickest way in a terminal; Alt+Space opens the system menu.
    post(hit, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  if ((w->style & WS_POPUP) == 0) {
    // Column of the right border; the boxes are measured leftwards from it, mirroring paint_frame.
    int right = w->rect.right - w->rect.left - 1;
    if (w->style & WS_MAXIMIZEBOX) {
      if (wx >= right - 3 && wx < right) {
        post(hit, WM_SYSCOMMAND, w->zoomed ? SC_RESTORE : SC_MAXIMIZE, 0);
        return;
      }
      // The minimise box moves three columns left only when a maximise box stands to its right.
      right -= 3;
    }
    if ((w->style & WS_MINIMIZEBOX) && wx >= right - 3 && wx < right) {
      post(hit, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      return;
    }
  }
  // A maximised window stays put; the press is still consumed by the caller.
  if (!w->zoomed) begin_frame_drag(FrameDrag{hit, false, ev.x, ev.y, w->rect});
}

}  // namespace

// Returns true when the press is used up here and false when it belongs to the client area. The
// order of checks matters: icon labels, then blocked windows, then the client area, then
// activation and the frame parts.
bool nonclient_mouse(const InputEvent &ev) {
  State &s = state();
  if (ev.kind != InputEvent::MouseDown || ev.vk != VK_LBUTTON) return false;
  if (icon_click(ev)) return true;
  HWND hit = WindowFromPoint(POINT{ev.x, ev.y});
  Wnd *w = get(hit);
  if (!w) return true;  // the desktop takes clicks
  Frame f = frame_of(w);
  RECT r = screen_rect(w);
  int wx = ev.x - r.left, wy = ev.y - r.top;
  HWND top = top_level(hit);
  bool blocked = false;
  // A disabled ancestor blocks its children too, so the walk goes up to and including the
  // top-level window.
  for (Wnd *a = w; a; a = is_child_style(a) ? get(a->parent) : nullptr)
    if (!a->enabled) blocked = true;
  if (s.sysmodal && !is_descendant(s.sysmodal, hit)) blocked = true;
  // Tested before the client area, so a press inside a blocked window also beeps and goes no
  // further.
  if (blocked) {
    MessageBeep(0);
    return true;
  }
  bool in_client =
      wx >= f.client.left && wx < f.client.right && wy >= f.client.top && wy < f.client.bottom;
  if (in_client) return false;
  if (top != s.active) activate(top, true);
  // Activation can leave hit without a window, so the pointer is looked up again before it is
  // used.
  if (!(w = get(hit))) return true;
  if (scroll_bar_click(hit, w, f, wx, wy)) return true;
  // Of a child's frame only the scroll bars react; a press elsewhere on it is swallowed.
  if (is_child_style(w)) return true;
  int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
  if (f.menu_bar && wy >= f.client.top - menu_bar_rows(w) && wy < f.client.top) {
    int item = menu_bar_hit(w, ev.x, ev.y);
    if (item >= 0) menu_begin(hit, item, true);
    return true;
  }
  if (f.caption && wy == 0) {
    caption_click(ev, hit, w, wx);
    return true;
  }
  // Resizing starts from a single cell, the bottom-right corner: 39, 11 in a 40 by 12 window.
  if ((w->style & WS_THICKFRAME) && !w->zoomed && wx == ww - 1 && wy == wh - 1)
    begin_frame_drag(FrameDrag{hit, true, ev.x, ev.y, w->rect});
  return true;
}

// Follows a press recorded by scroll_bar_click until the button is released. It only posts
// messages and leaves the bar's stored position alone, so the thumb moves when the window answers
// with SetScrollPos.
bool scroll_drag_mouse(const InputEvent &ev) {
  State &s = state();
  if (!s.scroll.hwnd) return false;
  if (ev.kind != InputEvent::MouseMove && ev.kind != InputEvent::MouseUp) return false;
  Wnd *w = get(s.scroll.hwnd);
  // The window vanished during the drag; forget it and let the event go on to others.
  if (!w) {
    s.scroll = {};
    return false;
  }
  uint16_t msg = s.scroll.bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
  if (s.scroll.thumb) {
    BarGeometry g = bar_geometry(w, s.scroll.bar);
    RECT r = screen_rect(w);
    // Only the coordinate along the bar counts, so the pointer may drift sideways off it. The
    // first arrow takes one cell, hence i - 1 below.
    int i = g.vertical ? ev.y - r.top - g.y0 : ev.x - r.left - g.x0;
    int16_t pos = pos_from_cell(w->bars[s.scroll.bar], i - 1, g.length);
    if (pos != s.scroll.track_pos && ev.kind == InputEvent::MouseMove) {
      s.scroll.track_pos = pos;
      // The position travels in the low word; a negative one such as -1 goes as 0xFFFF and must be
      // read back as a signed 16-bit value.
      post(s.scroll.hwnd, msg, SB_THUMBTRACK, MAKELPARAM(static_cast<WORD>(pos), 0));
    } else if (ev.kind == InputEvent::MouseUp && pos != s.scroll.track_pos) {
      // A device that reports no motion: the release is where the thumb was dragged to.
      s.scroll.track_pos = pos;
      post(s.scroll.hwnd, msg, SB_THUMBTRACK, MAKELPARAM(static_cast<WORD>(pos), 0));
    }
  }
  // The final position goes out before SB_ENDSCROLL, and the record is cleared last because both
  // posts read it.
  if (ev.kind == InputEvent::MouseUp) {
    if (s.scroll.thumb)
      post(s.scroll.hwnd, msg, SB_THUMBPOSITION,
           MAKELPARAM(static_cast<WORD>(s.scroll.track_pos), 0));
    post(s.scroll.hwnd, msg, SB_ENDSCROLL, 0);
    s.scroll = {};
  }
  return true;
}

bool frame_drag_key(const InputEvent &ev) {
  State &s = state();
  if (!s.drag.hwnd || !s.drag.keyboard) return false;
  // During a keyboard drag, events other than key presses are swallowed so they do not reach the
  // window.
  if (ev.kind != InputEvent::KeyDown) return true;
  Wnd *w = get(s.drag.hwnd);
  if (!w) {
    s.drag = {};
    return false;
  }
  // Each key moves one cell from the current rectangle, whereas the mouse version measures from
  // the starting one.
  RECT r = w->rect;
  int dx = 0, dy = 0;
  switch (ev.vk) {
    case VK_LEFT:
      dx = -1;
      break;
    case VK_RIGHT:
      dx = 1;
      break;
    case VK_UP:
      dy = -1;
      break;
    case VK_DOWN:
      dy = 1;
      break;
    case VK_RETURN:
      end_frame_drag();
      mark_dirty();
      return true;
    case VK_ESCAPE: {
      // Copied first, because end_frame_drag clears s.drag and the saved values are still needed
      // after the move.
      const FrameDrag was = s.drag;
      HWND h = w->handle;
      MoveWindow(h, was.start_rect.left, was.start_rect.top,
                 was.start_rect.right - was.start_rect.left,
                 was.start_rect.bottom - was.start_rect.top, TRUE);
      // Looked up again by handle after the move. The flags saved by begin_frame_drag go back
      // last, so a cancelled drag leaves the earlier values in place.
      if (Wnd *back = get(h)) {
        back->fitted = was.was_fitted;
        back->wanted = was.was_wanted;
      }
      end_frame_drag();
      return true;
    }
    default:
      return true;
  }
  // Sizing keeps the top-left corner and stops at 8 by 3 cells; at width 8, the left key changes
  // nothing.
  if (s.drag.size)
    MoveWindow(w->handle, r.left, r.top, std::max(8, r.right - r.left + dx),
               std::max(3, r.bottom - r.top + dy), TRUE);
  else
    MoveWindow(w->handle, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, FALSE);
  return true;
}

bool frame_drag_mouse(const InputEvent &ev) {
  State &s = state();
  if (!s.drag.hwnd) return false;
  if (s.drag.keyboard) return true;  // the keys move the window; the mouse waits
  if (ev.kind != InputEvent::MouseMove && ev.kind != InputEvent::MouseUp) return false;
  Wnd *w = get(s.drag.hwnd);
  if (w) {
    // Measured from the press, not from the last event, so rounding or the minimum size cannot add
    // up: a press at column 10 and a pointer at 14 always give dx = 4.
    int dx = ev.x - s.drag.start_x, dy = ev.y - s.drag.start_y;
    RECT r = s.drag.start_rect;
    if (s.drag.size) {
      int nw = std::max(8, r.right - r.left + dx), nh = std::max(3, r.bottom - r.top + dy);
      MoveWindow(w->handle, r.left, r.top, nw, nh, TRUE);
    } else {
      MoveWindow(w->handle, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, FALSE);
    }
  }
  // The drag ends on release even if its window is gone.
  if (ev.kind == InputEvent::MouseUp) end_frame_drag();
  return true;
}

void begin_frame_drag(const FrameDrag &drag) {
  State &s = state();
  s.drag = drag;
  Wnd *w = get(drag.hwnd);
  if (!w) {
    s.drag = {};
    return;
  }
  // Saved here for Escape, so callers need to fill in only the handle, the mode, the starting
  // point and the rectangle.
  s.drag.was_fitted = w->fitted;
  s.drag.was_wanted = w->wanted;
  SendMessage(drag.hwnd, WM_ENTERSIZEMOVE, 0, 0);
}

void end_frame_drag() {
  State &s = state();
  HWND h = s.drag.hwnd;
  // Cleared before the message is sent, so the handler already sees the drag as over.
  s.drag = {};
  if (get(h)) SendMessage(h, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace plat::win

using namespace plat::win;
using plat::Cell;
using plat::InputEvent;

void SetScrollRange(HWND hwnd, int16_t bar, int16_t min, int16_t max, BOOL redraw) {
  Wnd *w = get(hwnd);
  // Only the two frame bars have an entry in bars; other bar numbers are turned away before they
  // are used as an index.
  if (!w || bar < SB_HORZ || bar > SB_VERT) return;
  w->bars[bar].min = min;
  w->bars[bar].max = max;
  // Clamped once both limits are in place. A position of 80 becomes 50 when the range shrinks to 0
  // to 50.
  clamp_scroll(w->bars[bar]);
  if (redraw) mark_dirty();
}

// Returns the position before the change. The new one is held within the range, so 120 in a range
// of 0 to 100 is stored as 100. A result of 0 may also mean a missing window or an unknown bar.
int16_t SetScrollPos(HWND hwnd, int16_t bar, int16_t pos, BOOL redraw) {
  Wnd *w = get(hwnd);
  if (!w || bar < SB_HORZ || bar > SB_VERT) return 0;
  int16_t old = w->bars[bar].pos;
  w->bars[bar].pos = pos;
  clamp_scroll(w->bars[bar]);
  if (redraw) mark_dirty();
  return old;
}

int16_t GetScrollPos(HWND hwnd, int16_t bar) {
  Wnd *w = get(hwnd);
  if (!w || bar < SB_HORZ || bar > SB_VERT) return 0;
  return w->bars[bar].pos;
}

// ---- Screen read-back ----

namespace plat {

char32_t glyph_codepoint(uint16_t ch) {
  // Plain bytes map to the Unicode code point of the same number, so 0xE9 becomes U+00E9. Both
  // control ranges and DEL become question marks.
  if (ch < 0x100) return ch < 0x20 || (ch >= 0x7F && ch < 0xA0) ? U'?' : static_cast<char32_t>(ch);
  switch (ch) {
    case GLYPH_HLINE:
      return U'\u2500';
    case GLYPH_VLINE:
      return U'\u2502';
    case GLYPH_ULCORNER:
      return U'\u250C';
    case GLYPH_URCORNER:
      return U'\u2510';
    case GLYPH_LLCORNER:
      return U'\u2514';
    case GLYPH_LRCORNER:
      return U'\u2518';
    case GLYPH_UARROW:
      return U'\u25B2';
    case GLYPH_DARROW:
      return U'\u25BC';
    case GLYPH_LARROW:
      return U'\u25C4';
    case GLYPH_RARROW:
      return U'\u25BA';
    case GLYPH_TRACK:
      return U'\u2591';
    case GLYPH_THUMB:
    case GLYPH_BLOCK:
      return U'\u2588';
    case GLYPH_CHECK:
      return U'\u221A';
    default:
      return U'?';
  }
}

// Each glyph becomes exactly one byte, so a row of text keeps one character per column.
char glyph_text(uint16_t glyph) {
  switch (glyph) {
    case GLYPH_HLINE:
      return '-';
    case GLYPH_VLINE:
      return '|';
    case GLYPH_ULCORNER:
    case GLYPH_URCORNER:
    case GLYPH_LLCORNER:
    case GLYPH_LRCORNER:
      return '+';
    case GLYPH_UARROW:
      return '^';
    case GLYPH_DARROW:
      return 'v';
    case GLYPH_LARROW:
      return '<';
    case GLYPH_RARROW:
      return '>';
    case GLYPH_TRACK:
      return ':';
    case GLYPH_THUMB:
    case GLYPH_BLOCK:
      return '#';
    case GLYPH_CHECK:
      return '*';
    default:
      return glyph < 0x100 ? static_cast<char>(glyph) : '?';
  }
}

// Composes on demand. The pointer leads into the shared screen buffer, so a later composition
// changes the cells under it.
const Cell *screen_cells() {
  win::ensure_started();
  if (state().screen_dirty) compose();
  return state().screen.data();
}

int screen_columns() {
  win::ensure_started();
  return state().cols;
}

int screen_rows() {
  win::ensure_started();
  return state().rows;
}

std::string screen_row(int y) {
  const Cell *cells = screen_cells();
  State &s = state();
  std::string row;
  if (y < 0 || y >= s.rows) return row;
  row.reserve(static_cast<size_t>(s.cols));
  for (int x = 0; x < s.cols; ++x)
    row.push_back(glyph_text(cells[static_cast<size_t>(y * s.cols + x)].ch));
  return row;
}

// Rows are joined by newlines with none after the last: 25 rows of 80 give 2000 + 24 = 2024
// characters.
std::string screen_text() {
  std::string all;
  for (int y = 0; y < screen_rows(); ++y) {
    if (y) all.push_back('\n');
    all += screen_row(y);
  }
  return all;
}

}  // namespace plat
