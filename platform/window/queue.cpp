// The message queue: posting, sending and dispatching, and the loops' retrieval of messages, input
// and paints.
#include <functional>

#include "platform/clock.h"
#include "platform/input/route.h"
#include "platform/window/internal.h"

using namespace plat::win;

BOOL PostMessage(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  ensure_started();
  // A handle of 0 is accepted and queues a message for no window; a nonzero handle must name a
  // live one.
  if (hwnd && !get(hwnd)) return FALSE;
  post(hwnd, message, wParam, lParam);
  return TRUE;
}

// The window procedure runs at once on the caller's stack, past the queue, so it may destroy
// windows before this returns. Callers holding a Wnd pointer must look it up again.
LRESULT SendMessage(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
  if (hwnd >= state().wnds.size()) return 0;
  Wnd *w = state().wnds[hwnd].get();
  if (!w) return 0;
  plat::input::wndproc_hook(hwnd, message, wParam, lParam);
  return w->proc(hwnd, message, wParam, lParam);
}

LRESULT DispatchMessage(const MSG *msg) {
  if (!msg || !msg->hwnd) return 0;
  Wnd *w = get(msg->hwnd);
  // The window may have been destroyed since the message was queued.
  if (!w) return 0;
  plat::input::wndproc_hook(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// This sets a flag instead of queuing a message, so posted messages that match the caller's filter
// are still delivered before the quit.
void PostQuitMessage(int16_t exit_code) {
  state().quit = true;
  state().quit_code = exit_code;
}

DWORD GetMessageTime() {
  return state().msg_time;
}

namespace {

bool matches(const MSG &m, HWND hwnd, uint16_t min, uint16_t max) {
  // The filter window also lets through messages for its child windows at any depth.
  if (hwnd && !is_descendant(hwnd, m.hwnd)) return false;
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

// The first window, parents before children and top windows first, that waits for WM_PAINT.
HWND find_paint(HWND filter) {
  std::function<HWND(HWND)> walk = [&](HWND h) -> HWND {
    Wnd *w = get(h);
    if (!w || !w->visible) return 0;
    if (w->invalid && w->redraw && !w->iconic && (!filter || is_descendant(filter, h))) return h;
    // A minimised window hides its children too, so the walk does not go down into it.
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

// Sources are tried in a fixed order: posted messages, the quit flag, device input, painting, file
// changes. After input or a file change the search starts over, since that may have posted
// something of higher rank.
Got next_message(MSG *msg, HWND hwnd, uint16_t min, uint16_t max, bool remove) {
  State &s = state();
  for (;;) {
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it)
      if (matches(*it, hwnd, min, max)) {
        *msg = *it;
        if (remove) s.posted.erase(it);
        // The time is recorded even when the message is only peeked at. A paint made up below
        // leaves it alone.
        s.msg_time = msg->time;
        return msg->message == WM_QUIT ? Got::Quit : Got::Message;
      }
    if (s.quit) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(s.quit_code);
      if (remove) s.quit = false;
      return Got::Quit;
    }
    // Delivering can end the loop (a device that went away), even when it delivered nothing.
    if (plat::input::deliver_next(s.input, own_seat()) || s.quit) continue;
    // The remove argument plays no part for paints: nothing here clears the invalid mark, so the
    // same window is reported again until it is validated.
    if (HWND p =
            (min == 0 && max == 0) || (min <= WM_PAINT && WM_PAINT <= max) ? find_paint(hwnd) : 0) {
      *msg = MSG{};
      msg->hwnd = p;
      msg->message = WM_PAINT;
      msg->time = GetCurrentTime();
      return Got::Message;
    }
    if (take_file_changes()) continue;
    return Got::Nothing;
  }
}

}  // namespace

BOOL GetMessage(MSG *msg, HWND hwnd, uint16_t min, uint16_t max) {
  ensure_started();
  State &s = state();
  int idle_rounds = 0;
  for (;;) {
    Got g = next_message(msg, hwnd, min, max, true);
    if (g == Got::Message) return TRUE;
    if (g == Got::Quit) return FALSE;
    // The screen is shown before the wait, so that the person sees the effect of everything
    // handled so far.
    if (s.backend) s.backend->present();
    if (s.backend && s.backend->wait_input()) continue;
    // Nothing will come by itself: ask the idle hook, else end the loop.
    bool more = false;
    // The limit of 1000 rounds applies to one call and keeps a hook that always asks for more from
    // holding the loop forever.
    if (s.idle && idle_rounds < 1000) {
      // The hook is called through a copy, so it may replace or clear s.idle while it runs.
      std::function<bool()> idle = s.idle;
      more = idle();
      ++idle_rounds;
    }
    if (!more) {
      *msg = MSG{};
      // The loop ends as on a quit, but with exit code 0 and without touching the quit flag.
      msg->message = WM_QUIT;
      return FALSE;
    }
  }
}

BOOL PeekMessage(MSG *msg, HWND hwnd, uint16_t min, uint16_t max, uint16_t remove) {
  ensure_started();
  State &s = state();
  // Only the PM_REMOVE bit counts. A quit makes the result TRUE as well, so the caller has to
  // check for WM_QUIT itself.
  Got g = next_message(msg, hwnd, min, max, (remove & PM_REMOVE) != 0);
  if (g == Got::Nothing && s.backend) {
    // A loop that only peeks still shows its screen and sees what the device has typed.
    s.backend->present();
    s.backend->poll_input();
    g = next_message(msg, hwnd, min, max, (remove & PM_REMOVE) != 0);
  }
  return g == Got::Nothing ? FALSE : TRUE;
}
