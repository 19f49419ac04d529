// The program's session: asking it to close, the close key, telling its windows that it ends.
#include "platform/window/internal.h"

namespace plat {

using win::get;
using win::state;
using win::Wnd;

void ui_request_close() {
  win::ensure_started();
  std::vector<HWND> tops = state().zorder;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (Wnd *w = get(*it); w && w->owner == 0 && !w->destroying)
      win::post(*it, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void ui_set_close_key(uint16_t vk, uint8_t modifiers) {
  win::ensure_started();
  state().close_vk = vk;
  state().close_modifiers = static_cast<uint8_t>(modifiers & (MOD_SHIFT | MOD_CTRL | MOD_ALT));
}

void ui_end_session(bool ending) {
  std::vector<HWND> tops = state().zorder;
  for (HWND h : tops)
    if (get(h)) SendMessage(h, WM_ENDSESSION, ending ? TRUE : FALSE, 0);
}

}  // namespace plat
