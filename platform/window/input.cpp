// The path of input from the system queue to a window, and the translation of keys into characters.
#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/input/route.h"
#include "platform/keystate.h"
#include "platform/window/internal.h"

namespace plat::win {

namespace {
constexpr uint32_t kDoubleClickMs = 500;

struct OemKey {
  uint16_t vk;
  char plain, shifted;
};
const OemKey kOem[] = {{0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'},
                       {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'},
                       {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'}};
const char kShiftedDigits[] = ")!@#$%^&*(";

bool down(uint16_t vk) {
  return (GetKeyState(vk) & 0x8000) != 0;
}

LPARAM key_lparam(bool up, bool alt) {
  uint32_t v = 1;
  if (alt) v |= 1u << 29;
  if (up) v |= (1u << 30) | (1u << 31);
  return static_cast<LPARAM>(v);
}

HWND key_target() {
  State &s = state();
  if (s.sysmodal && !is_descendant(s.sysmodal, s.focus)) {
    Wnd *m = get(s.sysmodal);
    HWND back = m && m->last_focus && get(m->last_focus) ? m->last_focus : s.sysmodal;
    SetFocus(back);
  }
  if (s.focus) return s.focus;
  return s.active;
}

WPARAM mouse_keys() {
  WPARAM k = 0;
  if (down(VK_LBUTTON)) k |= MK_LBUTTON;
  if (down(VK_RBUTTON)) k |= MK_RBUTTON;
  if (down(VK_SHIFT)) k |= MK_SHIFT;
  if (down(VK_CONTROL)) k |= MK_CONTROL;
  return k;
}

// The close key goes down with exactly its modifiers held.
bool is_close_key(const InputEvent &ev) {
  State &s = state();
  if (s.close_vk == 0 || ev.kind != InputEvent::KeyDown || ev.vk != s.close_vk) return false;
  uint8_t held =
      static_cast<uint8_t>((down(VK_SHIFT) ? MOD_SHIFT : 0) | (down(VK_CONTROL) ? MOD_CTRL : 0) |
                           (down(VK_MENU) ? MOD_ALT : 0));
  return held == s.close_modifiers;
}

void deliver_key(const InputEvent &ev) {
  State &s = state();
  bool up = ev.kind == InputEvent::KeyUp;
  if (is_close_key(ev)) {
    s.alt_alone = false;
    ui_request_close();
    return;
  }
  if (ev.vk == VK_MENU) {
    if (!up) s.alt_alone = true;
  } else if (!up) {
    s.alt_alone = false;
  }
  if (s.menu.active) {
    if (!up) menu_key(ev);
    if (up && ev.vk == VK_MENU) s.alt_alone = false;
    return;
  }
  if (frame_drag_key(ev)) return;
  HWND target = key_target();
  if (!target) return;
  if (!up && ev.own_window && ev.ch) {
    s.device_chars.emplace_back(ev.vk, ev.ch);
    if (s.device_chars.size() > 16) s.device_chars.pop_front();
  }
  bool alt = down(VK_MENU) || (up && ev.vk == VK_MENU);
  bool sys = (alt && !down(VK_CONTROL)) || ev.vk == VK_F10;
  uint16_t msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
  post(target, msg, ev.vk, key_lparam(up, alt));
  if (up && ev.vk == VK_MENU && s.alt_alone) {
    s.alt_alone = false;
    HWND top = top_level(target);
    if (Wnd *t = get(top); t && t->menu) post(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
  }
}

// A wheel turn goes to the window under the pointer, its frame and scroll bars included, while no
// menu, drag or modal window keeps it from there.
void deliver_wheel(const InputEvent &ev) {
  State &s = state();
  if (s.menu.active || s.scroll.hwnd || s.drag.hwnd) return;
  HWND target = s.capture ? s.capture : WindowFromPoint(POINT{ev.x, ev.y});
  Wnd *w = get(target);
  if (!w) return;
  for (Wnd *a = w; a; a = is_child_style(a) ? get(a->parent) : nullptr)
    if (!a->enabled) return;
  if (s.sysmodal && !is_descendant(s.sysmodal, target)) return;
  int turn = std::clamp(ev.wheel * WHEEL_DELTA, -32768, 32767);
  post(target, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<int16_t>(turn)),
       MAKELPARAM(static_cast<WORD>(ev.x), static_cast<WORD>(ev.y)));
}

void deliver_mouse(const InputEvent &ev) {
  State &s = state();
  s.pointer = {ev.x, ev.y};
  if (ev.kind == InputEvent::MouseMove && ev.wheel != 0) return deliver_wheel(ev);
  if (s.menu.active && menu_mouse(ev)) return;
  if (scroll_drag_mouse(ev)) return;
  if (frame_drag_mouse(ev)) return;
  if (ev.kind == InputEvent::MouseDown && !s.capture && nonclient_mouse(ev)) return;
  HWND target = s.capture ? s.capture : WindowFromPoint(POINT{ev.x, ev.y});
  Wnd *w = get(target);
  if (!w) return;
  if (!s.capture) {
    // Only the client area of an enabled window, and only inside the system-modal window.
    RECT c = client_screen_rect(w);
    if (ev.x < c.left || ev.x >= c.right || ev.y < c.top || ev.y >= c.bottom) return;
    for (Wnd *a = w; a; a = is_child_style(a) ? get(a->parent) : nullptr)
      if (!a->enabled) {
        if (ev.kind == InputEvent::MouseDown) MessageBeep(0);
        return;
      }
    if (s.sysmodal && !is_descendant(s.sysmodal, target)) return;
  }
  POINT o = client_origin(w);
  LPARAM where = MAKELPARAM(static_cast<WORD>(ev.x - o.x), static_cast<WORD>(ev.y - o.y));
  if (ev.kind == InputEvent::MouseMove) {
    post(target, WM_MOUSEMOVE, mouse_keys(), where);
    return;
  }
  uint16_t base = ev.vk == VK_RBUTTON   ? WM_RBUTTONDOWN
                  : ev.vk == VK_MBUTTON ? WM_MBUTTONDOWN
                                        : WM_LBUTTONDOWN;
  if (ev.kind == InputEvent::MouseUp) {
    post(target, static_cast<uint16_t>(base + 1), mouse_keys(), where);
    return;
  }
  HWND top = top_level(target);
  if (top != s.active) activate(top, true);
  if (!get(target)) return;
  bool dbl = s.last_click_hwnd == target && s.last_click_button == ev.vk &&
             ev.time - s.last_click_time <= kDoubleClickMs &&
             std::abs(ev.x - s.last_click_x) <= 1 && std::abs(ev.y - s.last_click_y) <= 1;
  if (dbl && (w->cls->wc.style & CS_DBLCLKS)) {
    s.last_click_hwnd = 0;
    post(target, static_cast<uint16_t>(base + 2), mouse_keys(), where);
    return;
  }
  s.last_click_hwnd = target;
  s.last_click_button = ev.vk;
  s.last_click_time = ev.time;
  s.last_click_x = ev.x;
  s.last_click_y = ev.y;
  post(target, base, mouse_keys(), where);
}

}  // namespace

uint16_t key_char(uint16_t vk, bool shift, bool ctrl, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<uint16_t>(vk - 'A' + 1);
    return (shift != caps) ? vk : static_cast<uint16_t>(vk - 'A' + 'a');
  }
  if (vk >= '0' && vk <= '9') {
    if (ctrl) return 0;
    return shift ? static_cast<uint16_t>(static_cast<uint8_t>(kShiftedDigits[vk - '0'])) : vk;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<uint16_t>('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE:
      return ' ';
    case VK_RETURN:
      return ctrl ? 10 : 13;
    case VK_BACK:
      return ctrl ? 127 : 8;
    case VK_TAB:
      return ctrl ? 0 : 9;
    case VK_ESCAPE:
      return 27;
    case VK_MULTIPLY:
      return '*';
    case VK_ADD:
      return '+';
    case VK_SUBTRACT:
      return '-';
    case VK_DECIMAL:
      return '.';
    case VK_DIVIDE:
      return '/';
    default:
      break;
  }
  for (const OemKey &k : kOem)
    if (k.vk == vk) {
      if (ctrl) return 0;
      return static_cast<uint8_t>(shift ? k.shifted : k.plain);
    }
  return 0;
}

bool char_key(uint8_t ch, uint16_t *vk, bool *shift, bool *ctrl) {
  *shift = *ctrl = false;
  if (ch >= 'a' && ch <= 'z') {
    *vk = static_cast<uint16_t>(ch - 'a' + 'A');
    return true;
  }
  if (ch >= 'A' && ch <= 'Z') {
    *vk = ch;
    *shift = true;
    return true;
  }
  if (ch >= '0' && ch <= '9') {
    *vk = ch;
    return true;
  }
  for (int d = 0; d < 10; ++d)
    if (static_cast<uint8_t>(kShiftedDigits[d]) == ch) {
      *vk = static_cast<uint16_t>('0' + d);
      *shift = true;
      return true;
    }
  switch (ch) {
    case ' ':
      *vk = VK_SPACE;
      return true;
    case 13:
      *vk = VK_RETURN;
      return true;
    case 8:
      *vk = VK_BACK;
      return true;
    case 9:
      *vk = VK_TAB;
      return true;
    case 27:
      *vk = VK_ESCAPE;
      return true;
    default:
      break;
  }
  if (ch >= 1 && ch <= 26) {
    *vk = static_cast<uint16_t>('A' + ch - 1);
    *ctrl = true;
    return true;
  }
  for (const OemKey &k : kOem) {
    if (static_cast<uint8_t>(k.plain) == ch) {
      *vk = k.vk;
      return true;
    }
    if (static_cast<uint8_t>(k.shifted) == ch) {
      *vk = k.vk;
      *shift = true;
      return true;
    }
  }
  return false;
}

}  // namespace plat::win

using namespace plat::win;
using plat::Cell;
using plat::InputEvent;

namespace plat {

void queue_input_event(const InputEvent &event) {
  win::ensure_started();
  InputEvent e = event;
  if (!e.device_time) e.time = GetCurrentTime();
  if (e.kind == InputEvent::KeyDown || e.kind == InputEvent::MouseDown)
    keystate::set_async_down(e.vk, true);
  if (e.kind == InputEvent::KeyUp || e.kind == InputEvent::MouseUp)
    keystate::set_async_down(e.vk, false);
  state().input.push_back(e);
}

void deliver_input_event(const InputEvent &event) {
  State &s = state();
  // The key state follows the input as it is taken from the system queue, so a window procedure
  // sees the state that went with its message.
  switch (event.kind) {
    case InputEvent::KeyDown:
      // A real display's keys reach the keyboard hook before any window has them.
      if (!event.own_window && plat::input::keyboard_hook(event)) break;  // swallowed by a hook
      if (event.vk == VK_CAPITAL || event.vk == VK_NUMLOCK || event.vk == VK_SCROLL)
        keystate::set_toggled(event.vk, (GetKeyState(event.vk) & 1) == 0);
      keystate::set_down(event.vk, true);
      deliver_key(event);
      break;
    case InputEvent::KeyUp:
      if (!event.own_window && plat::input::keyboard_hook(event)) break;
      keystate::set_down(event.vk, false);
      deliver_key(event);
      break;
    case InputEvent::Char: {
      if (s.menu.active) {
        InputEvent k = event;
        menu_key(k);
        break;
      }
      HWND target = key_target();
      if (target)
        post(target, (GetKeyState(VK_MENU) & 0x8000) ? WM_SYSCHAR : WM_CHAR, event.ch,
             key_lparam(false, false));
      break;
    }
    case InputEvent::MouseDown:
      keystate::set_down(event.vk, true);
      deliver_mouse(event);
      break;
    case InputEvent::MouseUp:
      keystate::set_down(event.vk, false);
      deliver_mouse(event);
      break;
    case InputEvent::MouseMove:
      deliver_mouse(event);
      break;
  }
}

}  // namespace plat

BOOL TranslateMessage(const MSG *msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  uint16_t ch = key_char(msg->wParam, shift, ctrl, caps);
  auto &typed = state().device_chars;
  for (auto it = typed.begin(); it != typed.end(); ++it)
    if (it->first == msg->wParam) {
      if (!ctrl || !ch) ch = it->second;
      typed.erase(typed.begin(), it + 1);
      break;
    }
  if (!ch) return FALSE;
  MSG m = *msg;
  m.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  m.wParam = ch;
  // The character comes before anything posted later.
  state().posted.push_front(m);
  return TRUE;
}
