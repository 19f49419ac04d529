// Window classes: registered by name, found without regard to case.
#include <strings.h>

#include "platform/window/internal.h"

namespace plat::win {

WndClass *find_class(const char *name) {
  if (!name) return nullptr;
  for (auto &c : state().classes)
    if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
  return nullptr;
}

}  // namespace plat::win

using namespace plat::win;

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
