// The hooks on the path of input: journal record and playback at the system queue, the keyboard
// hook before a key message reaches its window, the window-procedure hook before a message is
// handled.
#include "platform/input/route.h"

#include "platform/clock.h"
#include "platform/input/seat.h"
#include "platform/input/system_hooks.h"
#include "platform/keystate.h"
#include "platform/messages.h"
#include "platform/vk.h"

namespace plat::input {

namespace {

bool down(uint16_t vk) {
  return (GetKeyState(vk) & 0x8000) != 0;
}

// Whether a modifier was held before the event: as the device reported it, else the key state.
bool held(const InputEvent &e, uint8_t modifier, uint16_t vk) {
  return (e.modifiers & MOD_KNOWN) ? (e.modifiers & modifier) != 0 : down(vk);
}

uint8_t scan_of(const InputEvent &e) {
  return e.scan ? e.scan : scan_code(e.vk);
}

// As the window layer will name the key message once this event has changed the key state.
uint16_t key_message(const InputEvent &e) {
  const bool up = e.kind == InputEvent::KeyUp;
  const bool ctrl = e.vk == VK_CONTROL ? !up : held(e, MOD_CTRL, VK_CONTROL);
  const bool alt = e.vk == VK_MENU ? true : held(e, MOD_ALT, VK_MENU);
  const bool sys = (alt && !ctrl) || e.vk == VK_F10;
  return up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
}

uint16_t button_base(uint16_t vk) {
  return vk == VK_RBUTTON ? WM_RBUTTONDOWN : vk == VK_MBUTTON ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
}

Seat *g_seat = nullptr;

// The seat in use: the one installed, else the window layer's own.
Seat &current_seat(Seat &own_seat) {
  return g_seat ? *g_seat : own_seat;
}

// Takes one event from the playback hook: asks for it, waits until it is due and asks again (the
// hook gives up an event that it is asked for too often), then plays it. True when one was played;
// *ended when the hook has gone.
bool play_one(Seat &own_seat, bool *ended) {
  for (int tries = 0; tries < 2000; ++tries) {
    EventRecord m{};
    const uint32_t asked = GetCurrentTime();
    LRESULT delay = call_hook(WH_JOURNALPLAYBACK, HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&m));
    if (!hook_installed(WH_JOURNALPLAYBACK)) {
      *ended = true;
      return false;
    }
    if (m.message == 0) continue;  // nothing yet; the hook counts the requests
    if (delay > 0) {
      current_seat(own_seat).wait_until(asked + static_cast<uint32_t>(delay));
      continue;
    }
    current_seat(own_seat).play(m);
    if (hook_installed(WH_JOURNALPLAYBACK)) call_hook(WH_JOURNALPLAYBACK, HC_SKIP, 0, 0);
    return true;
  }
  return false;
}

}  // namespace

bool from_eventmsg(const EventRecord &m, InputEvent *e) {
  *e = InputEvent{};
  e->time = GetCurrentTime();
  e->x = static_cast<int16_t>(m.paramL);
  e->y = static_cast<int16_t>(m.paramH);
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      e->kind = InputEvent::KeyDown;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      e->kind = InputEvent::KeyUp;
      break;
    case WM_MOUSEMOVE:
      e->kind = InputEvent::MouseMove;
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      e->kind = InputEvent::MouseDown;
      e->vk = VK_LBUTTON;
      return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      e->kind = InputEvent::MouseDown;
      e->vk = VK_RBUTTON;
      return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      e->kind = InputEvent::MouseDown;
      e->vk = VK_MBUTTON;
      return true;
    case WM_LBUTTONUP:
      e->kind = InputEvent::MouseUp;
      e->vk = VK_LBUTTON;
      return true;
    case WM_RBUTTONUP:
      e->kind = InputEvent::MouseUp;
      e->vk = VK_RBUTTON;
      return true;
    case WM_MBUTTONUP:
      e->kind = InputEvent::MouseUp;
      e->vk = VK_MBUTTON;
      return true;
    default:
      return false;
  }
  e->vk = m.paramL & 0xFF;
  e->scan = static_cast<uint8_t>(m.paramL >> 8);
  e->extended = (m.paramH & kExtendedKey) != 0;
  e->x = e->y = 0;
  return e->vk != 0;  // a key of code 0 is a nudge from the hook and reaches no window
}

void set_seat(Seat *s) {
  g_seat = s;
}

uint8_t scan_code(uint16_t vk) {
  static const char kLetters[] =
      "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1F\x14\x16\x2F\x11"
      "\x2D\x15\x2C";
  if (vk >= 'A' && vk <= 'Z') return static_cast<uint8_t>(kLetters[vk - 'A']);
  if (vk >= '1' && vk <= '9') return static_cast<uint8_t>(vk - '1' + 0x02);
  if (vk >= VK_F1 && vk <= VK_F10) return static_cast<uint8_t>(vk - VK_F1 + 0x3B);
  switch (vk) {
    case '0':
      return 0x0B;
    case VK_ESCAPE:
      return 0x01;
    case VK_BACK:
      return 0x0E;
    case VK_TAB:
      return 0x0F;
    case VK_RETURN:
      return 0x1C;
    case VK_CONTROL:
      return 0x1D;
    case VK_SHIFT:
      return 0x2A;
    case VK_MENU:
      return 0x38;
    case VK_SPACE:
      return 0x39;
    case VK_CAPITAL:
      return 0x3A;
    case VK_F11:
      return 0x57;
    case VK_F12:
      return 0x58;
    case VK_HOME:
      return 0x47;
    case VK_UP:
      return 0x48;
    case VK_PRIOR:
      return 0x49;
    case VK_LEFT:
      return 0x4B;
    case VK_RIGHT:
      return 0x4D;
    case VK_END:
      return 0x4F;
    case VK_DOWN:
      return 0x50;
    case VK_NEXT:
      return 0x51;
    case VK_INSERT:
      return 0x52;
    case VK_DELETE:
      return 0x53;
    default:
      return 0;
  }
}

bool to_eventmsg(const InputEvent &e, EventRecord *out) {
  *out = EventRecord{};
  out->time = static_cast<int32_t>(e.time);
  switch (e.kind) {
    case InputEvent::KeyDown:
    case InputEvent::KeyUp:
      out->message = key_message(e);
      out->paramL = static_cast<uint16_t>((e.vk & 0xFF) | (scan_of(e) << 8));
      out->paramH = e.extended ? 1 | kExtendedKey : 1;
      return true;
    case InputEvent::MouseMove:
      out->message = WM_MOUSEMOVE;
      break;
    case InputEvent::MouseDown:
      out->message = button_base(e.vk);
      break;
    case InputEvent::MouseUp:
      out->message = static_cast<uint16_t>(button_base(e.vk) + 1);
      break;
    case InputEvent::Char:
      return false;
  }
  out->paramL = static_cast<uint16_t>(e.x);
  out->paramH = static_cast<uint16_t>(e.y);
  return true;
}

bool deliver_next(std::deque<InputEvent> &device_queue, Seat &own_seat) {
  if (hook_installed(WH_JOURNALPLAYBACK)) {
    bool ended = false;
    if (play_one(own_seat, &ended)) return true;
    if (!ended) return false;
  }
  if (device_queue.empty()) return false;
  InputEvent e = device_queue.front();
  device_queue.pop_front();
  EventRecord m;
  if (!e.own_window && hook_installed(WH_JOURNALRECORD) && to_eventmsg(e, &m))
    call_hook(WH_JOURNALRECORD, HC_ACTION, 0, reinterpret_cast<LPARAM>(&m));
  current_seat(own_seat).deliver(e);
  return true;
}

bool keyboard_hook(const InputEvent &e) {
  if (!hook_installed(WH_KEYBOARD)) return false;
  const bool up = e.kind == InputEvent::KeyUp;
  uint32_t data = 1u | (static_cast<uint32_t>(scan_of(e)) << 16);
  if (e.extended) data |= 1u << 24;
  if (held(e, MOD_ALT, VK_MENU) || e.vk == VK_MENU) data |= 1u << 29;
  if (up || (!(e.modifiers & MOD_KNOWN) && down(e.vk))) data |= 1u << 30;
  if (up) data |= 1u << 31;
  return call_hook(WH_KEYBOARD, HC_ACTION, e.vk, static_cast<LPARAM>(data)) != 0;
}

void wndproc_hook(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  if (!hook_installed(WH_CALLWNDPROC)) return;
  CWPSTRUCT c{lParam, wParam, message, hwnd};
  call_hook(WH_CALLWNDPROC, HC_ACTION, 0, reinterpret_cast<LPARAM>(&c));
}

}  // namespace plat::input
