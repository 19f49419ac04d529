// Making and destroying windows: handles, WM_NCCREATE/WM_CREATE, and the order of WM_DESTROY and
// WM_NCDESTROY through a window's owned windows and children.
#include <algorithm>

#include "platform/window/internal.h"

namespace plat::win {

namespace {

HWND alloc_handle() {
  State &s = state();
  if (s.wnds.empty()) s.wnds.resize(1);
  // Handles are not reused soon, so a stale handle is seen as gone. The upper half of the range is
  // kept for the proxies of foreign windows.
  for (int tries = 0; tries < kFirstForeignWindow; ++tries) {
    HWND h = s.next_handle;
    s.next_handle =
        static_cast<HWND>(s.next_handle == kFirstForeignWindow - 1 ? 1 : s.next_handle + 1);
    if (h >= s.wnds.size()) {
      s.wnds.resize(static_cast<size_t>(h) + 1);
      return h;
    }
    if (!s.wnds[h]) return h;
  }
  return 0;
}

std::unique_ptr<Wnd> new_window(HWND h, WndClass *cls, const char *title, DWORD style, HWND parent,
                                HMENU menu, HINSTANCE instance) {
  auto w = std::make_unique<Wnd>();
  w->handle = h;
  w->cls = cls;
  w->proc = cls->wc.lpfnWndProc;
  w->style = style & ~WS_VISIBLE;
  w->instance = instance;
  w->text = title ? title : "";
  w->words.assign(static_cast<size_t>(std::max<int16_t>(cls->wc.cbWndExtra, 0) + 1) / 2, 0);
  w->enabled = (style & WS_DISABLED) == 0;
  if (style & WS_CHILD) {
    w->parent = parent;
    w->id = static_cast<int16_t>(menu);
  } else {
    w->owner = parent ? top_level(parent) : 0;
    w->menu = menu;
  }
  return w;
}

// Where a window goes when its creator leaves it to the system: top-level windows cascade.
void default_placement(int *x, int *y, int *width, int *height) {
  const State &s = state();
  if (*x == CW_USEDEFAULT) {
    int n = static_cast<int>(s.zorder.size() % 8);
    *x = 2 + 2 * n;
    *y = 1 + n;
  }
  if (*width == CW_USEDEFAULT) {
    *width = s.cols * 3 / 4;
    *height = s.rows * 3 / 4;
  }
}

// WM_NCCREATE, then WM_CREATE; -1 when the window refused to be made or went away meanwhile.
LRESULT send_create(HWND h, CREATESTRUCT *cs) {
  LRESULT r = SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(cs));
  if (get(h) && r != 0) return SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(cs));
  return -1;
}

void remove_from_parent(Wnd *w) {
  if (is_child_style(w)) {
    Wnd *p = get(w->parent);
    if (p) std::erase(p->children, w->handle);
  } else {
    std::erase(state().zorder, w->handle);
  }
}

// The pointer, the scroll bars, the frame and the caret let go of a window that goes away.
void release_pointer_and_caret(HWND hwnd) {
  State &s = state();
  if (is_descendant(hwnd, s.capture)) s.capture = 0;
  if (s.scroll.hwnd && is_descendant(hwnd, s.scroll.hwnd)) s.scroll = {};
  if (s.drag.hwnd == hwnd) s.drag = {};
  if (s.caret_owner && is_descendant(hwnd, s.caret_owner)) DestroyCaret();
  plat::ui_unwatch_files(hwnd);
}

// The activation passes on from a top-level window that goes away; the focus leaves it.
void release_focus_and_activation(HWND hwnd, Wnd *w) {
  State &s = state();
  if (!is_child_style(w) && s.active == hwnd) {
    HWND next = next_active(hwnd);
    kill_focus_within(hwnd);
    SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    s.active = 0;
    if (next) activate(next, false);
  } else if (is_descendant(hwnd, s.focus)) {
    kill_focus_within(hwnd);
    if (is_child_style(w)) SetFocus(top_level(hwnd) == s.active ? s.active : 0);
  }
}

// The system-modal window goes back to the one it replaced, if that is still there.
void drop_sysmodal(HWND h) {
  State &s = state();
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
}

// After its WM_NCDESTROY: nothing refers to the window any more, and it is gone.
void forget(Wnd *c) {
  State &s = state();
  HWND h = c->handle;
  destroy_dialog_state(c);
  remove_from_parent(c);
  if (c->menu && !is_child_style(c)) DestroyMenu(c->menu);
  std::erase_if(s.posted, [h](const MSG &m) { return m.hwnd == h; });
  drop_sysmodal(h);
  for (auto &o : s.wnds)
    if (o && o->last_focus == h) o->last_focus = 0;
  if (s.last_click_hwnd == h) s.last_click_hwnd = 0;
  s.wnds[h].reset();
}

// WM_DESTROY goes to the parent first, WM_NCDESTROY to the children first.
void send_destroy(HWND h) {
  SendMessage(h, WM_DESTROY, 0, 0);
  Wnd *c = get(h);
  if (!c) return;
  std::vector<HWND> kids = c->children;
  for (HWND k : kids) {
    if (Wnd *kw = get(k)) kw->destroying = true;
    send_destroy(k);
  }
}

void send_ncdestroy(HWND h) {
  Wnd *c = get(h);
  if (!c) return;
  std::vector<HWND> kids = c->children;
  for (HWND k : kids) send_ncdestroy(k);
  SendMessage(h, WM_NCDESTROY, 0, 0);
  if ((c = get(h))) forget(c);
}

}  // namespace

}  // namespace plat::win

using namespace plat::win;

HWND CreateWindow(const char *class_name, const char *title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void *param) {
  return CreateWindowEx(0, class_name, title, style, x, y, width, height, parent, menu, instance,
                        param);
}

HWND CreateWindowEx(DWORD ex_style, const char *class_name, const char *title, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void *param) {
  ensure_started();
  State &s = state();
  WndClass *cls = find_class(class_name);
  if (!cls) return 0;
  bool child = (style & WS_CHILD) != 0;
  if (child && !get(parent)) return 0;
  if (parent && !get(parent)) return 0;
  HWND h = alloc_handle();
  if (!h) return 0;
  std::unique_ptr<Wnd> owned = new_window(h, cls, title, style, parent, menu, instance);
  Wnd *w = owned.get();
  w->ex_style = ex_style;
  default_placement(&x, &y, &width, &height);
  w->rect = make_rect(x, y, width, height);
  w->normal_rect = w->rect;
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
  LRESULT r = send_create(h, &cs);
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
  if (style & WS_VISIBLE) ShowWindow(h, child ? int16_t{SW_SHOWNA} : int16_t{SW_SHOWNORMAL});
  return get(h) ? h : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  State &s = state();
  Wnd *w = get(hwnd);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  if (s.menu.active && is_descendant(hwnd, s.menu.hwnd)) menu_end();
  // Owned windows go first.
  std::vector<HWND> owned;
  for (HWND z : s.zorder)
    if (Wnd *o = get(z); o && o->owner == hwnd) owned.push_back(z);
  for (HWND o : owned) DestroyWindow(o);
  w = get(hwnd);
  if (w->visible) {
    w->visible = false;
    invalidate_parent_area(w);
  }
  release_pointer_and_caret(hwnd);
  release_focus_and_activation(hwnd, w);
  send_destroy(hwnd);
  send_ncdestroy(hwnd);
  mark_dirty();
  return TRUE;
}
