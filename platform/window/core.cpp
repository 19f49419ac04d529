// Windows, classes, focus and activation, and the message queue.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/clock.h"
#include "platform/input/route.h"
#include "platform/keystate.h"
#include "platform/resources.h"
#include "platform/window/foreign.h"
#include "platform/window/headless.h"
#include "platform/window/internal.h"

namespace plat::win {

// Keeps the window table, the window classes, focus and activation, and the message queue for a
// windowing interface drawn in character cells. Calls work on one shared State, where a handle is
// an index into its table of windows and the z order runs from bottom to top. Input, posted
// messages and repaint requests are drawn out by GetMessage or PeekMessage, handed to a window
// procedure by DispatchMessage, and fall back to DefWindowProc, which calls into ShowWindow,
// SetFocus or DestroyWindow. Window procedures run in the middle of these operations and may
// destroy windows, so a Wnd pointer has to be looked up again from its handle after a message is
// sent. Handles that belong to foreign windows are passed to g_foreign where it is set.
std::unique_ptr<Backend> make_headless_backend();

namespace {
State g_state;
// Null unless set_foreign_windows has been called. It is not part of State, so reset_state leaves
// it in place.
ForeignWindows *g_foreign = nullptr;
}  // namespace

State &state() {
  return g_state;
}

// Lets a program call the interface without a start call: the first use then gets a headless
// screen of 80 by 25 cells. After ui_stop the same happens again, because started is false there.
void ensure_started() {
  if (!g_state.started) ui_start_headless(80, 25);
}

// Brings the shared state back to its starting values and registers the system classes again. The
// backend is left alone; ui_start_headless and ui_stop drop it before they call this.
void reset_state(int cols, int rows) {
  State &s = g_state;
  // Destroy windows without calling their procedures: a fresh start must not run old code.
  s.wnds.clear();
  // The lists that hold handles must be emptied along with the table, since numbering starts again
  // at 1 and an old handle would soon name a new window.
  s.zorder.clear();
  s.classes.clear();
  s.menus.clear();
  s.posted.clear();
  s.input.clear();
  s.quit = false;
  s.quit_code = 0;
  s.focus = s.active = s.capture = s.sysmodal = 0;
  s.sysmodal_stack.clear();
  s.caret_owner = 0;
  s.caret_hidden = 1;
  s.cursor = 1;
  s.cursor_count = 0;
  s.pointer = {0, 0};
  s.last_click_hwnd = 0;
  s.menu = {};
  s.scroll = {};
  s.drag = {};
  s.idle = nullptr;
  s.listbox_capacity = 0;
  s.close_vk = 0;
  s.close_modifiers = 0;
  // Handle 0 means no window, so numbering starts at 1.
  s.next_handle = 1;
  // With both sides held to 1..1000 the screen has at least one cell and at most 1,000,000, so the
  // product below cannot overflow an int.
  s.cols = static_cast<int>(std::clamp(cols, 1, 1000));
  s.rows = static_cast<int>(std::clamp(rows, 1, 1000));
  s.screen.assign(static_cast<size_t>(s.cols * s.rows), Cell{});
  s.screen_dirty = true;
  // Set before the system classes are registered: a call that goes through ensure_started from
  // there would otherwise begin another reset.
  s.started = true;
  keystate::release_all();
  register_system_classes();
}

// Looks a handle up in the table. Zero, a number past the end and the slot of a destroyed window
// all give null, so callers can test a stale handle this way.
Wnd *get(HWND h) {
  if (h == 0 || h >= g_state.wnds.size()) return nullptr;
  return g_state.wnds[h].get();
}

// A window counts as a child when it has both WS_CHILD and a parent. The others live in the z
// order and may have an owner instead.
bool is_child_style(const Wnd *w) {
  return (w->style & WS_CHILD) != 0 && w->parent != 0;
}

// Climbs the parent links until it meets a window that is not a child. Owner links are not
// followed, so an owned dialog is its own top level. Gives 0 when the handle or a parent on the
// way is gone.
HWND top_level(HWND h) {
  Wnd *w = get(h);
  while (w && is_child_style(w)) w = get(w->parent);
  return w ? w->handle : 0;
}

// Climbs from h towards its top-level window looking for ancestor. A window counts as its own
// descendant, which the focus and capture checks rely on; owned windows do not count.
bool is_descendant(HWND ancestor, HWND h) {
  for (Wnd *w = get(h); w; w = is_child_style(w) ? get(w->parent) : nullptr)
    if (w->handle == ancestor) return true;
  return false;
}

void mark_dirty() {
  g_state.screen_dirty = true;
}

// Builds a rectangle from a position and size, and limits both before narrowing to 16 bits.
RECT make_rect(int x, int y, int width, int height) {
  // A window's cells are kept in memory: sizes from a damaged profile must not take it all.
  width = std::clamp(width, 0, kMaxWindowCells);
  height = std::clamp(height, 0, kMaxWindowCells);
  // The position keeps to half of the 16-bit range, so the right and bottom edges still have 16384
  // cells of room when the size is added.
  x = std::clamp(x, -16384, 16383);
  y = std::clamp(y, -16384, 16383);
  return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + width),
          static_cast<int16_t>(y + height)};
}

// Stamps the message with the current time and pointer position, which GetMessageTime and
// GetMessagePos report once it is taken from the queue. The handle is not checked here;
// PostMessage does that for callers from outside.
void post(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetCurrentTime();
  m.pt = g_state.pointer;
  g_state.posted.push_back(m);
}

void invalidate_all(Wnd *w, bool erase) {
  InvalidateRect(w->handle, nullptr, erase ? TRUE : FALSE);
}

namespace {

// Finds a free slot, going round the range 1 to kFirstForeignWindow - 1 from where the last search
// stopped. Returns 0 when all of those handles are in use.
HWND alloc_handle() {
  State &s = g_state;
  // Slot 0 is created but stays empty, because handle 0 stands for no window.
  if (s.wnds.empty()) s.wnds.resize(1);
  // Handles are not reused soon, so a stale handle is seen as gone. The upper half of the range is
  // kept for the proxies of foreign windows.
  for (int tries = 0; tries < kFirstForeignWindow; ++tries) {
    HWND h = s.next_handle;
    s.next_handle =
        static_cast<HWND>(s.next_handle == kFirstForeignWindow - 1 ? 1 : s.next_handle + 1);
    // The table grows on demand. Beyond its end no handle has been given out yet, so the number is
    // free without a further look.
    if (h >= s.wnds.size()) {
      s.wnds.resize(static_cast<size_t>(h) + 1);
      return h;
    }
    if (!s.wnds[h]) return h;
  }
  return 0;
}

// Compares names without regard to case, as RegisterClass does when it refuses duplicates, so at
// most one class can match.
WndClass *find_class(const char *name) {
  if (!name) return nullptr;
  for (auto &c : g_state.classes)
    if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
  return nullptr;
}

// Moves a window to the top, which is the end of the list, and then puts its owned windows above
// it. With the order A, B, C and B owned by A, raising A gives B, C, A and then C, A, B. A handle
// that is not in the z order, such as a child's, changes nothing.
void raise(HWND h) {
  auto &z = g_state.zorder;
  auto it = std::find(z.begin(), z.end(), h);
  if (it == z.end()) return;
  z.erase(it);
  z.push_back(h);
  // Owned windows stay above their owner.
  std::vector<HWND> owned;
  // The owned windows are collected first because the next loop reorders the list being walked
  // here. They keep their order among themselves.
  for (HWND o : z)
    if (o != h) {
      Wnd *ow = get(o);
      if (ow && ow->owner == h) owned.push_back(o);
    }
  for (HWND o : owned) {
    z.erase(std::find(z.begin(), z.end(), o));
    z.push_back(o);
  }
  mark_dirty();
}

// Reports both size and position whether or not they changed, as a window needs after creation,
// maximizing or restoring. Sizes are those of the client area, never below zero.
void send_size_move(Wnd *w) {
  Frame f = frame_of(w);
  int16_t cw = static_cast<int16_t>(f.client.right - f.client.left);
  int16_t ch = static_cast<int16_t>(f.client.bottom - f.client.top);
  WPARAM kind = w->iconic ? SIZEICONIC : w->zoomed ? SIZEFULLSCREEN : SIZENORMAL;
  HWND h = w->handle;
  SendMessage(h, WM_SIZE, kind,
              MAKELPARAM(static_cast<WORD>(std::max<int16_t>(cw, 0)),
                         static_cast<WORD>(std::max<int16_t>(ch, 0))));
  // The WM_SIZE handler may have destroyed the window or moved it, so the pointer and its
  // rectangle are read afresh.
  w = get(h);
  if (!w) return;
  int16_t x = static_cast<int16_t>(w->rect.left + f.client.left);
  int16_t y = static_cast<int16_t>(w->rect.top + f.client.top);
  SendMessage(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// The window that takes over when the active one goes away: its owner, else the topmost other one.
HWND next_active(HWND leaving) {
  Wnd *w = get(leaving);
  // An owner that is visible and enabled wins even over windows above it, so closing a dialog
  // returns to the window it belongs to.
  if (w && w->owner) {
    Wnd *o = get(w->owner);
    if (o && o->visible && o->enabled && !o->destroying) return o->handle;
  }
  auto &z = g_state.zorder;
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    Wnd *c = get(*it);
    if (c && c->handle != leaving && c->visible && c->enabled && !c->destroying && !c->iconic)
      return c->handle;
  }
  return 0;
}

// Takes the window out of the one list that holds it: its parent's children, or the z order for a
// top-level window.
void remove_from_parent(Wnd *w) {
  if (is_child_style(w)) {
    Wnd *p = get(w->parent);
    if (p) std::erase(p->children, w->handle);
  } else {
    std::erase(g_state.zorder, w->handle);
  }
}

// Asks for a redraw of what lies behind a window. A top-level window just needs the screen
// composed again. For a child, its rectangle is already in the parent's client coordinates and can
// be passed on as it is.
void invalidate_parent_area(Wnd *w) {
  if (!is_child_style(w)) {
    mark_dirty();
    return;
  }
  Wnd *p = get(w->parent);
  if (p && !p->destroying) InvalidateRect(p->handle, &w->rect, TRUE);
}

}  // namespace

// Common path for a change of place or size of a window that is neither minimized nor restored by
// this call. It sends WM_SIZE and WM_MOVE only for what changed, then invalidates. Both handlers
// may destroy the window, so the lookups between the steps must stay.
void set_window_rect(Wnd *w, RECT r, bool repaint) {
  HWND h = w->handle;
  bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
               (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  bool moved = r.left != w->rect.left || r.top != w->rect.top;
  if (!sized && !moved) {
    if (repaint) invalidate_all(w, true);
    return;
  }
  // Must come before the rectangle changes: it marks the area the window is leaving. The call at
  // the end marks the area it now covers.
  if (w->visible) invalidate_parent_area(w);
  w->rect = r;
  // The cell store follows the size of a top-level window, so it has to be fitted before the
  // handlers below can draw.
  if (!is_child_style(w)) resize_store(w);
  mark_dirty();
  Frame f = frame_of(w);
  if (sized) {
    WPARAM kind = w->iconic ? SIZEICONIC : w->zoomed ? SIZEFULLSCREEN : SIZENORMAL;
    SendMessage(h, WM_SIZE, kind,
                MAKELPARAM(static_cast<WORD>(std::max(0, f.client.right - f.client.left)),
                           static_cast<WORD>(std::max(0, f.client.bottom - f.client.top))));
  }
  w = get(h);
  if (!w) return;
  if (moved)
    SendMessage(h, WM_MOVE, 0,
                MAKELPARAM(static_cast<WORD>(w->rect.left + f.client.left),
                           static_cast<WORD>(w->rect.top + f.client.top)));
  w = get(h);
  if (!w) return;
  if (repaint || sized) invalidate_all(w, true);
  if (w->visible && is_child_style(w)) invalidate_parent_area(w);
}

// Makes the top-level window of hwnd the active one and tells the old and the new window. The
// focus is not moved here: DefWindowProc does that when it handles WM_ACTIVATE. A handle of 0 or
// of a vanished window leaves no window active.
void activate(HWND hwnd, bool by_click) {
  State &s = g_state;
  HWND top = top_level(hwnd);
  // The window is already active, so it is raised without sending the activation messages again.
  if (top == s.active) {
    if (top) raise(top);
    return;
  }
  HWND old = s.active;
  if (Wnd *o = get(old)) {
    // Remembers which control had the focus, so that DefWindowProc can give it back when this
    // window becomes active again. If the focus was elsewhere, the earlier value stays.
    o->last_focus = is_descendant(old, s.focus) ? s.focus : o->last_focus;
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(top, 0));
  }
  // Set before the new window hears of it. A handler that calls SetFocus then finds its top-level
  // window active and does not start a second activation.
  s.active = top;
  mark_dirty();
  if (!top) return;
  raise(top);
  SendMessage(top, WM_NCACTIVATE, TRUE, 0);
  SendMessage(top, WM_ACTIVATE, by_click ? WA_CLICKACTIVE : WA_ACTIVE, MAKELPARAM(old, 0));
}

}  // namespace plat::win

using namespace plat::win;
using plat::Cell;
using plat::ForeignWindows;
using plat::InputEvent;
using plat::is_foreign_window;

// ---- Backend choice ----

namespace plat {

// Drops the old backend, clears the state, and creates the new backend once the screen has its
// size. All windows and classes from before are lost, without any messages to them.
void ui_start_headless(int columns, int rows) {
  State &s = state();
  s.backend.reset();
  reset_state(columns, rows);
  s.backend = make_headless_backend();
}

// Asks the main windows to close, topmost first, as if the user had chosen Close. The request is
// posted, so it takes effect when the message loop reaches it, and a window may handle it in its
// own way. Owned windows are passed over, since they go with their owner.
void ui_request_close() {
  ensure_started();
  std::vector<HWND> tops = state().zorder;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (Wnd *w = get(*it); w && w->owner == 0 && !w->destroying)
      post(*it, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void ui_set_close_key(uint16_t vk, uint8_t modifiers) {
  ensure_started();
  state().close_vk = vk;
  // Only the Shift, Ctrl and Alt bits are kept; other bits in the argument are dropped.
  state().close_modifiers = static_cast<uint8_t>(modifiers & (MOD_SHIFT | MOD_CTRL | MOD_ALT));
}

// Shrinks a top-level window to the screen if it is too big and then moves it fully into view.
// Children and stale handles are ignored.
void keep_on_screen(HWND window) {
  Wnd *w = get(window);
  if (!w || is_child_style(w)) return;
  const State &s = state();
  // The size is cut first, so the upper limits for x and y cannot fall below 0. On 80 columns a
  // window 30 wide at x = 70 goes to 50; one 100 wide becomes 80 wide at 0.
  auto fit = [&s](RECT r) {
    int width = std::min(r.right - r.left, s.cols), height = std::min(r.bottom - r.top, s.rows);
    int x = std::clamp<int>(r.left, 0, s.cols - width),
        y = std::clamp<int>(r.top, 0, s.rows - height);
    return make_rect(x, y, width, height);
  };
  // The present rectangle of a minimized or maximized window is not its own choice, so the one it
  // will be restored to is corrected instead.
  if (w->iconic || w->zoomed) {
    w->normal_rect = fit(w->normal_rect);
    return;
  }
  RECT r = fit(w->rect);
  if (r.left != w->rect.left || r.top != w->rect.top || r.right != w->rect.right ||
      r.bottom != w->rect.bottom)
    set_window_rect(w, r, true);
}

void ui_end_session(bool ending) {
  // Walks a copy, because a handler may destroy windows and so change the z order. The lookup in
  // the loop skips those that have gone.
  std::vector<HWND> tops = state().zorder;
  for (HWND h : tops)
    if (get(h)) SendMessage(h, WM_ENDSESSION, ending ? TRUE : FALSE, 0);
}

bool ui_is_terminal() {
  return state().backend && state().backend->is_terminal();
}

// Drops the backend and all windows while keeping the screen size in the state. Since started ends
// up false, the next call that needs the interface starts it afresh.
void ui_stop() {
  State &s = state();
  s.backend.reset();
  reset_state(s.cols, s.rows);
  s.started = false;
}

}  // namespace plat

// ---- Classes ----

BOOL RegisterClass(const WNDCLASS *wc) {
  ensure_started();
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return FALSE;
  for (auto &c : state().classes)
    if (strcasecmp(c->name.c_str(), wc->lpszClassName) == 0) return FALSE;
  auto c = std::make_unique<WndClass>();
  c->wc = *wc;
  c->name = wc->lpszClassName;
  c->wc.lpszClassName = nullptr;  // the caller's text need not stay
  c->wc.lpszMenuName = nullptr;
  state().classes.push_back(std::move(c));
  return TRUE;
}

// System classes cannot be removed.
BOOL UnregisterClass(const char *class_name, HINSTANCE) {
  auto &cs = state().classes;
  for (auto it = cs.begin(); it != cs.end(); ++it)
    if (!(*it)->system && strcasecmp((*it)->name.c_str(), class_name) == 0) {
      // Windows keep a plain pointer to their class, so a class still in use has to stay.
      for (auto &w : state().wnds)
        if (w && w->cls == it->get()) return FALSE;
      cs.erase(it);
      return TRUE;
    }
  return FALSE;
}

// ---- Windows ----

HWND CreateWindow(const char *class_name, const char *title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void *param) {
  ensure_started();
  State &s = state();
  WndClass *cls = find_class(class_name);
  if (!cls) return 0;
  bool child = (style & WS_CHILD) != 0;
  if (child && !get(parent)) return 0;
  if (parent && !get(parent)) return 0;
  HWND h = alloc_handle();
  if (!h) return 0;
  auto owned = std::make_unique<Wnd>();
  Wnd *w = owned.get();
  w->handle = h;
  w->cls = cls;
  w->proc = cls->wc.lpfnWndProc;
  // A window starts hidden whatever the style says. ShowWindow at the end makes it visible, so
  // that WM_SHOWWINDOW and activation take their normal course.
  w->style = style & ~WS_VISIBLE;
  w->instance = instance;
  w->text = title ? title : "";
  // The extra space is given in bytes and kept in 16-bit words, rounded up: 5 bytes give 3 words.
  // A negative count is taken as none.
  w->words.assign(static_cast<size_t>(std::max<int16_t>(cls->wc.cbWndExtra, 0) + 1) / 2, 0);
  w->enabled = (style & WS_DISABLED) == 0;
  // For a child the menu argument carries its control id. For other windows it is a real menu, and
  // the parent argument names an owner, which is taken up to its top-level window.
  if (child) {
    w->parent = parent;
    w->id = static_cast<int16_t>(menu);
  } else {
    w->owner = parent ? top_level(parent) : 0;
    w->menu = menu;
  }
  // Default places step diagonally with the number of top-level windows and begin again after
  // eight. With 3 windows present, n is 3 and the place is column 8, row 4. The given y is
  // ignored.
  if (x == CW_USEDEFAULT) {
    int n = static_cast<int>(s.zorder.size() % 8);
    x = 2 + 2 * n;
    y = 1 + n;
  }
  // A default width sets the height too: three quarters of the screen, which is 60 by 18 on 80 by
  // 25.
  if (width == CW_USEDEFAULT) {
    width = s.cols * 3 / 4;
    height = s.rows * 3 / 4;
  }
  w->rect = make_rect(x, y, width, height);
  w->normal_rect = w->rect;
  // From here on the handle can be looked up, which must be so before the first message is sent.
  s.wnds[h] = std::move(owned);
  if (child)
    get(parent)->children.push_back(h);
  else {
    s.zorder.insert(s.zorder.begin(), h);  // hidden windows wait at the bottom until shown
    resize_store(w);
  }

  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = static_cast<int16_t>(x);
  cs.y = static_cast<int16_t>(y);
  cs.cx = static_cast<int16_t>(width);
  cs.cy = static_cast<int16_t>(height);
  cs.style = style;
  cs.lpszName = title;
  cs.lpszClass = class_name;
  // The procedure refuses the window by returning 0 from WM_NCCREATE or -1 from WM_CREATE. Both
  // end as r == -1 below, and the window is destroyed if it still exists.
  LRESULT r = SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs));
  if (get(h) && r != 0)
    r = SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
  else
    r = -1;
  w = get(h);
  if (!w) return 0;
  if (r == -1) {
    DestroyWindow(h);
    return 0;
  }
  send_size_move(w);
  w = get(h);
  if (!w) return 0;
  invalidate_all(w, true);
  // A new child is shown without activation; a new top-level window becomes the active one.
  if (style & WS_VISIBLE) ShowWindow(h, child ? int16_t{SW_SHOWNA} : int16_t{SW_SHOWNORMAL});
  return get(h) ? h : 0;
}

// Takes a window down in stages: owned windows, then hiding, then input state that refers to it,
// then activation and focus, and last the destroy messages and the table slots. Returns FALSE for
// a stale handle or a window already on its way out.
BOOL DestroyWindow(HWND hwnd) {
  State &s = state();
  Wnd *w = get(hwnd);
  if (!w || w->destroying) return FALSE;
  // A handler run below may call DestroyWindow on the same window again; this mark makes that call
  // return at once.
  w->destroying = true;
  if (s.menu.active && is_descendant(hwnd, s.menu.hwnd)) menu_end();
  // Owned windows go first.
  std::vector<HWND> owned;
  // Collected before any is destroyed, because destroying one takes it out of the z order.
  for (HWND z : s.zorder)
    if (Wnd *o = get(z); o && o->owner == hwnd) owned.push_back(z);
  for (HWND o : owned) DestroyWindow(o);
  w = get(hwnd);
  if (w->visible) {
    w->visible = false;
    invalidate_parent_area(w);
  }
  // Capture, scrolling, dragging and the caret are dropped while the tree is whole, since
  // is_descendant needs the parent links.
  if (is_descendant(hwnd, s.capture)) s.capture = 0;
  if (s.scroll.hwnd && is_descendant(hwnd, s.scroll.hwnd)) s.scroll = {};
  if (s.drag.hwnd == hwnd) s.drag = {};
  if (s.caret_owner && is_descendant(hwnd, s.caret_owner)) DestroyCaret();
  if (!is_child_style(w) && s.active == hwnd) {
    // Chosen before the handlers below run, while the owner link is still there to be followed.
    HWND next = next_active(hwnd);
    if (is_descendant(hwnd, s.focus)) {
      HWND f = s.focus;
      // Cleared before the message goes out, so state().focus no longer names the dying window
      // while its handler runs.
      s.focus = 0;
      SendMessage(f, WM_KILLFOCUS, 0, 0);
    }
    SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    // With no active window recorded, activate does not send the leaving window a second round of
    // deactivation messages.
    s.active = 0;
    if (next) activate(next, false);
  } else if (is_descendant(hwnd, s.focus)) {
    HWND f = s.focus;
    s.focus = 0;
    SendMessage(f, WM_KILLFOCUS, 0, 0);
    // When a child goes, the focus passes to its top-level window if that is the active one.
    if (is_child_style(w)) SetFocus(top_level(hwnd) == s.active ? s.active : 0);
  }
  // WM_DESTROY parent first, WM_NCDESTROY children first.
  std::function<void(HWND)> send_destroy = [&](HWND h) {
    SendMessage(h, WM_DESTROY, 0, 0);
    Wnd *c = get(h);
    if (!c) return;
    // A copy, because handlers may destroy children and alter the list.
    std::vector<HWND> kids = c->children;
    for (HWND k : kids) {
      // Marks the child as going too, so that a handler calling DestroyWindow on it does not tear
      // it down a second time.
      if (Wnd *kw = get(k)) kw->destroying = true;
      send_destroy(k);
    }
  };
  // Works from the deepest children up and frees a window only after its own WM_NCDESTROY has
  // returned. Everything that still names the handle is cleared first, because the number can be
  // given out again later.
  std::function<void(HWND)> send_ncdestroy = [&](HWND h) {
    Wnd *c = get(h);
    if (!c) return;
    std::vector<HWND> kids = c->children;
    for (HWND k : kids) send_ncdestroy(k);
    SendMessage(h, WM_NCDESTROY, 0, 0);
    c = get(h);
    if (!c) return;
    destroy_dialog_state(c);
    remove_from_parent(c);
    // A top-level window owns its menu, which goes with it. Children use that argument as an id
    // and have no menu to destroy.
    if (c->menu && !is_child_style(c)) DestroyMenu(c->menu);
    std::erase_if(s.posted, [h](const MSG &m) { return m.hwnd == h; });
    // The window that was system-modal before takes over again. Entries whose windows have gone
    // are popped until a living one turns up; if there is none, no window is system-modal.
    if (s.sysmodal == h) {
      s.sysmodal = 0;
      while (!s.sysmodal_stack.empty()) {
        HWND prev = s.sysmodal_stack.back();
        s.sysmodal_stack.pop_back();
        if (get(prev) && prev != h) {
          s.sysmodal = prev;
          break;
        }
      }
    }
    std::erase(s.sysmodal_stack, h);
    for (auto &o : s.wnds)
      if (o && o->last_focus == h) o->last_focus = 0;
    if (s.last_click_hwnd == h) s.last_click_hwnd = 0;
    s.wnds[h].reset();
  };
  send_destroy(hwnd);
  send_ncdestroy(hwnd);
  mark_dirty();
  return TRUE;
}

namespace plat {
void set_foreign_windows(ForeignWindows *windows) {
  g_foreign = windows;
}
}  // namespace plat

namespace {
// The foreign windows in charge of a proxy handle, or null.
ForeignWindows *foreign_of(HWND hwnd) {
  return g_foreign && is_foreign_window(hwnd) ? g_foreign : nullptr;
}

// SetFocus and SetActiveWindow on a foreign window: it becomes the active one and has the focus.
HWND activate_foreign(ForeignWindows *f, HWND hwnd) {
  // Read before activation, which may change it: the caller expects the previous focus.
  HWND was = f->focus();
  f->activate(hwnd);
  return was;
}
}  // namespace

BOOL IsWindow(HWND hwnd) {
  if (ForeignWindows *f = foreign_of(hwnd)) return f->exists(hwnd) ? TRUE : FALSE;
  return get(hwnd) != nullptr ? TRUE : FALSE;
}

// Changes how a window is shown and returns whether it was visible before, not whether the call
// worked. The iconic and zoomed flags choose the state, and normal_rect keeps the place to return
// to.
BOOL ShowWindow(HWND hwnd, int16_t command) {
  State &s = state();
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  BOOL was = w->visible ? TRUE : FALSE;
  bool child = is_child_style(w);
  switch (command) {
    case SW_HIDE:
      if (!w->visible) return was;
      // Sent while the window still counts as visible. The handler may destroy it, hence the new
      // lookup.
      SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
      w = get(hwnd);
      if (!w) return was;
      w->visible = false;
      invalidate_parent_area(w);
      if (is_descendant(hwnd, s.focus)) {
        HWND f = s.focus;
        s.focus = 0;
        SendMessage(f, WM_KILLFOCUS, 0, 0);
      }
      if (!child && s.active == hwnd) {
        // The active window is cleared before the message, so that activate below does not
        // deactivate this window again.
        s.active = 0;
        SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
        if (HWND n = next_active(hwnd)) activate(n, false);
      }
      return was;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (child) return was;
      if (!w->iconic) {
        // A maximized window saved its normal place when it was maximized. Saving now would
        // overwrite that with the full-screen rectangle.
        if (!w->zoomed) w->normal_rect = w->rect;
        w->iconic = true;
        w->zoomed = false;
        if (!w->visible) {
          SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
          if (!(w = get(hwnd))) return was;
          w->visible = true;
        }
        SendMessage(hwnd, WM_SIZE, SIZEICONIC, 0);
        if (!(w = get(hwnd))) return was;
        if (s.active == hwnd) {
          if (is_descendant(hwnd, s.focus)) {
            HWND f = s.focus;
            s.focus = 0;
            SendMessage(f, WM_KILLFOCUS, 0, 0);
          }
        }
        mark_dirty();
      }
      return was;
    case SW_SHOWMAXIMIZED: {
      if (child) return was;
      if (!w->zoomed) {
        // A minimized window keeps the place it saved before, so normal_rect is taken just from a
        // window in its normal state.
        if (!w->iconic) w->normal_rect = w->rect;
        w->iconic = false;
        w->zoomed = true;
        RECT r{0, 0, static_cast<int16_t>(s.cols), static_cast<int16_t>(s.rows)};
        // Set directly and not through set_window_rect, because send_size_move below reports size
        // and position together, once the window is visible.
        w->rect = r;
        resize_store(w);
        if (!w->visible) {
          SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
          if (!(w = get(hwnd))) return was;
          w->visible = true;
        }
        send_size_move(w);
        if (!(w = get(hwnd))) return was;
        invalidate_all(w, true);
      }
      activate(hwnd, false);
      return was;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      // Puts back the saved rectangle, then goes on to the plain show below, which also makes the
      // window visible and active where needed.
      if (!child && (w->iconic || w->zoomed)) {
        w->iconic = false;
        w->zoomed = false;
        w->rect = w->normal_rect;
        resize_store(w);
        send_size_move(w);
        if (!(w = get(hwnd))) return was;
        invalidate_all(w, true);
      }
      [[fallthrough]];
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
    default:
      if (!w->visible) {
        SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = get(hwnd))) return was;
        w->visible = true;
        invalidate_all(w, true);
        if (child) invalidate_parent_area(w);
        mark_dirty();
      }
      // The two commands that ask for no activation are obeyed as long as some window is active.
      // If none is, the window is activated after all.
      if (!child && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
        activate(hwnd, false);
      else if (!child && !s.active)
        activate(hwnd, false);
      return was;
  }
}

// A window is visible when it and all its parents are. Being covered by other windows, or
// minimized, makes no difference.
BOOL IsWindowVisible(HWND hwnd) {
  for (Wnd *w = get(hwnd); w; w = is_child_style(w) ? get(w->parent) : nullptr)
    if (!w->visible) return FALSE;
  return get(hwnd) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Wnd *w = get(hwnd);
  return w && w->iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Wnd *w = get(hwnd);
  return w && w->zoomed ? TRUE : FALSE;
}

void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  Wnd *w = get(hwnd);
  if (!w) return;
  RECT r = make_rect(x, y, width, height);
  // A minimized or maximized window stays as it is and gets no messages.
  if (w->iconic || w->zoomed) {
    w->normal_rect = r;  // takes effect when restored
    return;
  }
  set_window_rect(w, r, repaint != 0);
}

// Gives screen coordinates, for children too. A stale handle gives an empty rectangle at 0, 0.
void GetWindowRect(HWND hwnd, RECT *rect) {
  Wnd *w = get(hwnd);
  if (!rect) return;
  *rect = w ? screen_rect(w) : RECT{};
}

// The client area in its own coordinates, so left and top are 0 and the other two are its width
// and height. A window smaller than its frame gives 0 and not a negative size.
void GetClientRect(HWND hwnd, RECT *rect) {
  Wnd *w = get(hwnd);
  if (!rect) return;
  if (!w) {
    *rect = {};
    return;
  }
  Frame f = frame_of(w);
  *rect = {0, 0, static_cast<int16_t>(std::max(0, f.client.right - f.client.left)),
           static_cast<int16_t>(std::max(0, f.client.bottom - f.client.top))};
}

namespace {
// Screen position of a window's client area, a foreign one's too; false when there is no window.
bool origin_of(HWND hwnd, POINT *origin) {
  if (ForeignWindows *f = foreign_of(hwnd)) return f->client_origin(hwnd, origin);
  Wnd *w = get(hwnd);
  if (!w) return false;
  *origin = client_origin(w);
  return true;
}
}  // namespace

// Adds the screen position of the client area: with that at 10, 5 the client point 3, 2 becomes
// 13, 7. When the window does not exist the point is left unchanged.
void ClientToScreen(HWND hwnd, POINT *point) {
  POINT o;
  if (!point || !origin_of(hwnd, &o)) return;
  point->x = static_cast<int16_t>(point->x + o.x);
  point->y = static_cast<int16_t>(point->y + o.y);
}

// The reverse of ClientToScreen, under the same conditions.
void ScreenToClient(HWND hwnd, POINT *point) {
  POINT o;
  if (!point || !origin_of(hwnd, &o)) return;
  point->x = static_cast<int16_t>(point->x - o.x);
  point->y = static_cast<int16_t>(point->y - o.y);
}

namespace {
// Right and bottom edges are outside: left 2 and right 5 hold columns 2, 3 and 4. Windows that lie
// side by side therefore never share a cell.
bool contains(const RECT &r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Goes down to the innermost visible child at a screen position. Later children lie on top, so the
// list is searched from its end. A point on the frame, or where no child is, belongs to the window
// itself.
HWND child_from_point(Wnd *w, int sx, int sy) {
  RECT c = client_screen_rect(w);
  if (!contains(c, sx, sy)) return w->handle;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Wnd *k = get(*it);
    if (k && k->visible && contains(screen_rect(k), sx, sy)) return child_from_point(k, sx, sy);
  }
  return w->handle;
}
}  // namespace

HWND WindowFromPoint(POINT point) {
  auto &z = state().zorder;
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    Wnd *w = get(*it);
    if (!w || !w->visible || w->iconic) continue;
    if (contains(screen_rect(w), point.x, point.y)) return child_from_point(w, point.x, point.y);
  }
  return 0;
}

// Gives the owner for a window that is not a child, so 0 means a top-level window without an
// owner, or a stale handle.
HWND GetParent(HWND hwnd) {
  Wnd *w = get(hwnd);
  if (!w) return 0;
  return is_child_style(w) ? w->parent : w->owner;
}

HWND GetDesktopWindow() {
  return 0;
}

// Reads a 16-bit value of the window. Indexes from 0 up are byte offsets into the class's extra
// space, so offset 4 is the third word. Offsets past the end read as 0.
WORD GetWindowWord(HWND hwnd, int16_t index) {
  if (ForeignWindows *f = foreign_of(hwnd)) return index == GWW_HINSTANCE ? f->instance(hwnd) : 0;
  Wnd *w = get(hwnd);
  if (!w) return 0;
  if (index == GWW_HINSTANCE) return w->instance;
  if (index == GWW_HWNDPARENT) return GetParent(hwnd);
  if (index == GWW_ID) return static_cast<WORD>(w->id);
  if (index >= 0 && static_cast<size_t>(index / 2) < w->words.size())
    return w->words[static_cast<size_t>(index / 2)];
  return 0;
}

// Returns the previous value. An index that is not handled here, such as GWW_HWNDPARENT, changes
// nothing.
WORD SetWindowWord(HWND hwnd, int16_t index, WORD value) {
  Wnd *w = get(hwnd);
  if (!w) return 0;
  WORD old = GetWindowWord(hwnd, index);
  if (index == GWW_HINSTANCE)
    w->instance = value;
  else if (index == GWW_ID)
    w->id = static_cast<int16_t>(value);
  else if (index >= 0 && static_cast<size_t>(index / 2) < w->words.size())
    w->words[static_cast<size_t>(index / 2)] = value;
  return old;
}

// Goes through a message so that a window procedure can treat the text in its own way;
// DefWindowProc stores it.
void SetWindowText(HWND hwnd, const char *text) {
  SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// The limit counts the closing zero byte. A negative limit becomes 0, for which DefWindowProc
// writes nothing.
int GetWindowText(HWND hwnd, char *buffer, int limit) {
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT,
                                      static_cast<WPARAM>(std::clamp(limit, 0, 0xFFFF)),
                                      reinterpret_cast<LPARAM>(buffer)));
}

// Returns whether the window was disabled before, not whether the call succeeded. If nothing
// changes, no message is sent.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Wnd *w = get(hwnd);
  if (!w) return FALSE;
  BOOL was_disabled = w->enabled ? FALSE : TRUE;
  bool now = enable != 0;
  if (w->enabled == now) return was_disabled;
  w->enabled = now;
  // The focus may be on a child of the window, which loses it as well. No other window receives it
  // here.
  if (!now && is_descendant(hwnd, state().focus)) {
    // A disabled window cannot keep the focus.
    HWND f = state().focus;
    state().focus = 0;
    SendMessage(f, WM_KILLFOCUS, 0, 0);
  }
  SendMessage(hwnd, WM_ENABLE, now ? TRUE : FALSE, 0);
  if ((w = get(hwnd))) invalidate_all(w, false);
  mark_dirty();
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Wnd *w = get(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

// Searches top-level windows from the bottom of the z order up and returns the first match. A null
// argument matches anything; class names ignore case, while titles must match exactly.
HWND FindWindow(const char *class_name, const char *title) {
  for (HWND h : state().zorder) {
    Wnd *w = get(h);
    if (!w) continue;
    if (class_name && strcasecmp(w->cls->name.c_str(), class_name) != 0) continue;
    if (title && w->text != title) continue;
    return h;
  }
  return 0;
}

// ---- Focus and activation ----

HWND SetFocus(HWND hwnd) {
  State &s = state();
  if (ForeignWindows *f = foreign_of(hwnd)) return activate_foreign(f, hwnd);
  HWND old = s.focus;
  if (hwnd == old) return old;
  if (hwnd) {
    Wnd *w = get(hwnd);
    if (!w) return old;
    // A window inside a disabled parent cannot take the focus, so the call leaves everything as it
    // was.
    for (Wnd *a = w; a; a = is_child_style(a) ? get(a->parent) : nullptr)
      if (!a->enabled && a != w) return old;
    HWND top = top_level(hwnd);
    if (top != s.active) {
      // Without this flag DefWindowProc would answer WM_ACTIVATE by focusing the remembered
      // control or the top-level window, and the focus would jump there before reaching the one
      // asked for.
      s.suppress_activate_focus = true;
      activate(top, false);
      s.suppress_activate_focus = false;
      // Handlers run by the activation may have moved the focus, so the old holder is read again.
      old = s.focus;
      if (old == hwnd) return old;
    }
  }
  // Recorded before either message, so both handlers see the new focus.
  s.focus = hwnd;
  if (old && get(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  // The WM_KILLFOCUS handler may have moved the focus on or destroyed this window; then
  // WM_SETFOCUS would be untrue and is not sent.
  if (s.focus == hwnd && hwnd && get(hwnd)) SendMessage(hwnd, WM_SETFOCUS, old, 0);
  mark_dirty();
  return old;
}

// On a real display the user's focus is in another program's window; the layer's own windows are
// never shown there.
HWND GetFocus() {
  return g_foreign ? g_foreign->focus() : state().focus;
}

HWND SetActiveWindow(HWND hwnd) {
  if (ForeignWindows *f = foreign_of(hwnd)) return activate_foreign(f, hwnd);
  HWND old = state().active;
  Wnd *w = get(hwnd);
  if (!w || is_child_style(w)) return old;
  activate(hwnd, false);
  return old;
}

HWND GetActiveWindow() {
  return g_foreign ? g_foreign->focus() : state().active;
}

// A handle that does not exist releases the capture.
HWND SetCapture(HWND hwnd) {
  HWND old = state().capture;
  state().capture = get(hwnd) ? hwnd : 0;
  return old;
}
void ReleaseCapture() {
  state().capture = 0;
}
HWND GetCapture() {
  return state().capture;
}

// ---- Messages ----

BOOL PostMessage(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  ensure_started();
  if (hwnd && !get(hwnd)) return FALSE;
  post(hwnd, message, wParam, lParam);
  return TRUE;
}

// Calls the window procedure directly and returns its result, ahead of whatever is queued. A
// handle without a window gives 0.
LRESULT SendMessage(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  if (hwnd >= state().wnds.size()) return 0;
  Wnd *w = state().wnds[hwnd].get();
  if (!w) return 0;
  plat::input::wndproc_hook(hwnd, message, wParam, lParam);
  return w->proc(hwnd, message, wParam, lParam);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// Hands a fetched message to its window. The window may have been destroyed since the message was
// taken, and then the result is 0.
LRESULT DispatchMessage(const MSG *msg) {
  if (!msg || !msg->hwnd) return 0;
  Wnd *w = get(msg->hwnd);
  if (!w) return 0;
  plat::input::wndproc_hook(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Sets a flag and queues nothing, so messages already posted are still delivered before the loop
// sees WM_QUIT.
void PostQuitMessage(int16_t exit_code) {
  state().quit = true;
  state().quit_code = exit_code;
}

DWORD GetMessageTime() {
  return state().msg_time;
}
DWORD GetMessagePos() {
  return MAKELONG(static_cast<WORD>(state().msg_pt.x), static_cast<WORD>(state().msg_pt.y));
}

namespace {

// A window filter lets through messages for its children as well. A range of 0 to 0 means every
// message.
bool matches(const MSG &m, HWND hwnd, uint16_t min, uint16_t max) {
  if (hwnd && !is_descendant(hwnd, m.hwnd)) return false;
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

// The first window, parents before children and top windows first, that waits for WM_PAINT.
HWND find_paint(HWND filter) {
  // An invalid window with redraw switched off is passed over, but its children are still
  // searched. A minimized one hides its whole tree from painting.
  std::function<HWND(HWND)> walk = [&](HWND h) -> HWND {
    Wnd *w = get(h);
    if (!w || !w->visible) return 0;
    if (w->invalid && w->redraw && !w->iconic && (!filter || is_descendant(filter, h))) return h;
    if (w->iconic) return 0;
    for (HWND k : w->children)
      if (HWND r = walk(k)) return r;
    return 0;
  };
  auto z = state().zorder;
  for (auto it = z.rbegin(); it != z.rend(); ++it)
    if (HWND r = walk(*it)) return r;
  return 0;
}

enum class Got { Message, Quit, Nothing };

// Finds the next message in order of rank: posted messages, then quit, then device input, then
// painting. When remove is false, a posted message or the quit flag stays for the next call.
Got next_message(MSG *msg, HWND hwnd, uint16_t min, uint16_t max, bool remove) {
  State &s = state();
  for (;;) {
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it)
      if (matches(*it, hwnd, min, max)) {
        *msg = *it;
        if (remove) s.posted.erase(it);
        s.msg_time = msg->time;
        s.msg_pt = msg->pt;
        return msg->message == WM_QUIT ? Got::Quit : Got::Message;
      }
    if (s.quit) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(s.quit_code);
      // Clearing the flag means that one PostQuitMessage ends one loop.
      if (remove) s.quit = false;
      return Got::Quit;
    }
    // Device input becomes messages here. After a delivery the search starts over, so whatever it
    // posted is found first.
    if (plat::input::deliver_next(s.input)) continue;
    // WM_PAINT is never stored: it is made up when nothing else is left, and comes again for as
    // long as the window stays invalid.
    if (HWND p =
            (min == 0 && max == 0) || (min <= WM_PAINT && WM_PAINT <= max) ? find_paint(hwnd) : 0) {
      *msg = MSG{};
      msg->hwnd = p;
      msg->message = WM_PAINT;
      msg->time = GetCurrentTime();
      return Got::Message;
    }
    return Got::Nothing;
  }
}

}  // namespace

// Waits for the next message; FALSE means the loop should end. The screen is brought up to date
// only when nothing is left to handle, so a burst of messages costs one redraw.
BOOL GetMessage(MSG *msg, HWND hwnd, uint16_t min, uint16_t max) {
  ensure_started();
  State &s = state();
  int idle_rounds = 0;
  for (;;) {
    Got g = next_message(msg, hwnd, min, max, true);
    if (g == Got::Message) return TRUE;
    if (g == Got::Quit) return FALSE;
    if (s.backend) s.backend->present();
    if (s.backend && s.backend->wait_input()) continue;
    // Nothing will come by itself: ask the idle hook, else end the loop.
    bool more = false;
    // Limits one call to 1000 idle rounds, so a hook that keeps asking for more without producing
    // a message cannot hold the loop forever.
    if (s.idle && idle_rounds < 1000) {
      // Runs a copy, because the hook may replace or clear s.idle while it is running.
      std::function<bool()> idle = s.idle;
      more = idle();
      ++idle_rounds;
    }
    if (!more) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      return FALSE;
    }
  }
}

// Returns without waiting. Unlike GetMessage it returns TRUE for WM_QUIT too, so the caller has to
// look at the message.
BOOL PeekMessage(MSG *msg, HWND hwnd, uint16_t min, uint16_t max, uint16_t remove) {
  ensure_started();
  State &s = state();
  Got g = next_message(msg, hwnd, min, max, (remove & PM_REMOVE) != 0);
  if (g == Got::Nothing && s.backend) {
    // A loop that only peeks still shows its screen and sees what the device has typed.
    s.backend->present();
    s.backend->poll_input();
    g = next_message(msg, hwnd, min, max, (remove & PM_REMOVE) != 0);
  }
  return g == Got::Nothing ? FALSE : TRUE;
}

// Gives the standard answer to messages a window procedure does not handle itself. Much of the
// window behaviour starts here: closing, restoring the focus, opening menus and wheel scrolling.
LRESULT DefWindowProc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  State &s = state();
  Wnd *w = get(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_PAINT: {
      // Painting nothing is still needed: it clears the request, which find_paint would otherwise
      // report over and over.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      bool valid = false;
      COLORREF c = brush_color(w->cls->wc.hbrBackground, &valid);
      // A class without a usable background brush erases nothing, and 0 tells the sender so.
      if (!valid) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      HDC dc = static_cast<HDC>(wParam);
      HBRUSH b = CreateSolidBrush(c);
      FillRect(dc, &r, b);
      DeleteObject(b);
      return 1;
    }
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char *>(lParam) : "";
      mark_dirty();
      return TRUE;
    case WM_GETTEXT: {
      char *buf = reinterpret_cast<char *>(lParam);
      if (!buf || wParam == 0) return 0;
      // wParam counts the closing zero byte: with a limit of 5, a six-letter text is cut to 4
      // letters. The result is the number of bytes copied, without the zero.
      size_t n = std::min<size_t>(w->text.size(), wParam - 1u);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETREDRAW:
      w->redraw = wParam != 0;
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command and are masked off before comparing.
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
            s.drag = {hwnd, size, 0, 0, w->rect, true};
          }
          break;
        case SC_KEYMENU:
          if (w->menu && !is_child_style(w)) menu_begin(hwnd, -1, false);
          break;
        default:
          break;
      }
      return 0;
    case WM_ACTIVATE:
      // Gives the focus back to the control that had it when the window was last active. If that
      // one is gone or disabled, the window takes it itself, unless the focus is already inside.
      if (LOWORD(static_cast<uint32_t>(wParam)) != WA_INACTIVE && !w->iconic &&
          !s.suppress_activate_focus) {
        HWND back = w->last_focus;
        if (back && get(back) && is_descendant(hwnd, back) && IsWindowEnabled(back))
          SetFocus(back);
        else if (!is_descendant(hwnd, s.focus))
          SetFocus(hwnd);
      }
      return 0;
    case WM_MOUSEWHEEL: {
      if (w->style & WS_VSCROLL) {
        auto turn = static_cast<int16_t>(wParam);
        // Three lines for each full notch, so two notches give 6. A turn too small for a whole
        // line still scrolls one.
        int lines = std::abs(turn) * 3 / WHEEL_DELTA;
        if (lines == 0 && turn != 0) lines = 1;
        // The scroll handler may destroy the window, so its existence is checked before each line.
        for (int i = 0; i < lines && get(hwnd); ++i)
          SendMessage(hwnd, WM_VSCROLL, turn > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        return 0;
      }
      // A child that does not scroll passes the wheel to its parent, and so on up to a window that
      // does.
      if (is_child_style(w)) return SendMessage(w->parent, WM_MOUSEWHEEL, wParam, lParam);
      return 0;
    }
    case WM_SYSKEYDOWN: {
      // F10 and Alt with a letter open the menu bar of the top-level window.
      HWND top = top_level(hwnd);
      Wnd *t = get(top);
      // Alt alone opens the bar when it is released (SC_KEYMENU), Alt with a letter through
      // WM_SYSCHAR.
      if (wParam == VK_F10) {
        if (t && t->menu) menu_begin(top, 0, false);
      } else if (wParam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)) {
        PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    }
    case WM_SYSCHAR: {
      HWND top = top_level(hwnd);
      Wnd *t = get(top);
      if (wParam == ' ') {
        system_menu_begin(top);
        return 0;
      }
      // Looks for the first menu item whose marked letter matches the key, case aside, and opens
      // the bar at it. Without a match the key is answered with a beep.
      if (t && t->menu && wParam > ' ') {
        Menu *m = get_menu(t->menu);
        if (m)
          for (size_t i = 0; i < m->items.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(mnemonic_of(m->items[i].text))) ==
                std::toupper(static_cast<int>(wParam & 0xFF))) {
              menu_begin(top, static_cast<int>(i), true);
              return 0;
            }
      }
      MessageBeep(0);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_F10) {
        HWND top = top_level(hwnd);
        Wnd *t = get(top);
        if (t && t->menu) menu_begin(top, 0, false);
      }
      return 0;
    default:
      return 0;
  }
}

// ---- System ----

int16_t GetSystemMetrics(int16_t index) {
  ensure_started();
  State &s = state();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return static_cast<int16_t>(s.cols);
    case SM_CYSCREEN:
      return static_cast<int16_t>(s.rows);
    case SM_CYFULLSCREEN:
      // The full-screen client height leaves out the caption row.
      return static_cast<int16_t>(s.rows - 1);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYCAPTION:
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYMENU:
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
    case SM_CYICON:
      return 1;
    case SM_CXICON:
      return 3;
    case SM_MOUSEPRESENT:
      return 1;
    case SM_CXMIN:
      return 10;
    case SM_CYMIN:
      return 3;
    default:
      return 0;
  }
}

// Writes the name of a module, or the path of the running program when there is no instance or it
// has no name. The text is cut to limit - 1 bytes and closed with a zero; the result is its
// length.
int16_t GetModuleFileName(HINSTANCE instance, char *buffer, int16_t limit) {
  if (!buffer || limit <= 0) return 0;
  std::string name;
  const char *module = instance ? plat::ModuleName(instance) : nullptr;
  if (module && *module) {
    // Modules are named like programs of the original system, NAME.EXE; a module named by the path
    // of a program on this system keeps its path.
    name = module;
    // A bare name such as CALC becomes CALC.EXE. One with a dot or a slash is left as it is.
    if (name.find('.') == std::string::npos && name.find('/') == std::string::npos) name += ".EXE";
  } else {
    char path[512];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 0;
    // readlink does not close the text with a zero, so the length it returned is used.
    name.assign(path, static_cast<size_t>(n));
  }
  size_t n = std::min<size_t>(name.size(), static_cast<size_t>(limit - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return static_cast<int16_t>(n);
}

void MessageBeep(uint16_t) {}

// ---- Cursors and icons ----

namespace {
constexpr HCURSOR kArrow = 1, kWait = 2, kIbeam = 3, kCross = 4;
// A numeric id can be passed in place of a name, as a pointer value of at most 0xFFFF. A real
// string gives 0, and a null name does too.
uint16_t resource_id(const char *name) {
  auto v = reinterpret_cast<uintptr_t>(name);
  return v <= 0xFFFF ? static_cast<uint16_t>(v) : 0;
}
}  // namespace

HCURSOR LoadCursor(HINSTANCE instance, const char *name) {
  uint16_t id = resource_id(name);
  if (!id) return 0;
  return LoadCursor(instance, id);
}

HCURSOR LoadCursor(HINSTANCE instance, uint16_t id) {
  // Only the built-in cursors, asked for without an instance, are available here.
  if (instance) return 0;
  switch (id) {
    case IDC_ARROW:
      return kArrow;
    case IDC_WAIT:
      return kWait;
    case IDC_IBEAM:
      return kIbeam;
    case IDC_CROSS:
      return kCross;
    default:
      return 0;
  }
}

namespace {
// The busy cursor goes up before long work inside one message, when no loop waits and shows the
// screen: a terminal shows the change at once.
void show_busy_change(bool was_busy) {
  // The caller notes the state before its change and passes it in, so the screen is presented only
  // when the busy cursor really appears or goes.
  State &s = state();
  if (plat::headless::busy_cursor_shown() != was_busy && s.backend && s.backend->is_terminal())
    s.backend->present();
}
}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
  ensure_started();
  bool was_busy = plat::headless::busy_cursor_shown();
  HCURSOR old = state().cursor;
  state().cursor = cursor;
  mark_dirty();
  show_busy_change(was_busy);
  return old;
}

// Counts shows against hides and returns the new count; the cursor is shown from 0 up. After two
// hides the count is -2 and two shows are needed to bring it back.
int16_t ShowCursor(BOOL show) {
  ensure_started();
  bool was_busy = plat::headless::busy_cursor_shown();
  state().cursor_count = static_cast<int16_t>(state().cursor_count + (show ? 1 : -1));
  mark_dirty();
  show_busy_change(was_busy);
  return state().cursor_count;
}

void GetCursorPos(POINT *point) {
  if (point) *point = g_foreign ? g_foreign->cursor() : state().pointer;
}

// Moves the layer's own pointer position, which later posted messages carry. No mouse message is
// sent from here.
void SetCursorPos(int x, int y) {
  state().pointer = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

namespace plat::headless {
// The wait cursor must be both selected and not hidden by ShowCursor.
bool busy_cursor_shown() {
  return state().cursor == kWait && state().cursor_count >= 0;
}
}  // namespace plat::headless

namespace plat::win {
bool busy_cursor_on() {
  return plat::headless::busy_cursor_shown();
}
}  // namespace plat::win

namespace plat::win {
// Takes over a new screen size: maximized windows are stretched to it first, then the others are
// brought back into view. For a maximized window the second step corrects the place it will be
// restored to.
void resize_screen(int cols, int rows) {
  State &s = state();
  s.cols = std::clamp(cols, 1, 1000);
  s.rows = std::clamp(rows, 1, 1000);
  s.screen.assign(static_cast<size_t>(s.cols * s.rows), Cell{});
  // Listed first because resizing sends messages, whose handlers may change the z order or destroy
  // windows.
  std::vector<HWND> zoomed;
  for (HWND h : s.zorder)
    if (Wnd *w = get(h); w && w->zoomed) zoomed.push_back(h);
  for (HWND h : zoomed)
    if (Wnd *w = get(h))
      set_window_rect(w, RECT{0, 0, static_cast<int16_t>(s.cols), static_cast<int16_t>(s.rows)},
                      true);
  // A smaller screen leaves no window, frame or scroll bar out of reach.
  std::vector<HWND> tops = s.zorder;
  for (HWND h : tops) keep_on_screen(h);
  mark_dirty();
}
}  // namespace plat::win
