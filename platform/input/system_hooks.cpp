// Hook chains of the system.
#include "platform/input/system_hooks.h"

#include <algorithm>
#include <vector>

namespace {

struct Hook {
  HHOOK handle;
  HOOKPROC proc;
};

constexpr int kTypes = 5;
std::vector<Hook> g_chains[kTypes];  // newest first
HHOOK g_next_handle = 1;
unsigned g_failing_unhooks = 0;
void (*g_listener)(int16_t, bool) = nullptr;

bool valid_type(int16_t type) {
  return type >= 0 && type < kTypes && type != 3;
}

}  // namespace

HHOOK SetWindowsHook(int16_t type, HOOKPROC proc) {
  if (!valid_type(type) || !proc) return 0;
  HHOOK h = g_next_handle++;
  if (g_next_handle == 0) g_next_handle = 1;
  auto &chain = g_chains[type];
  chain.insert(chain.begin(), Hook{h, proc});
  if (chain.size() == 1 && g_listener) g_listener(type, true);
  return h;
}

BOOL UnhookWindowsHook(int16_t type, HOOKPROC proc) {
  if (!valid_type(type)) return FALSE;
  if (g_failing_unhooks > 0) {
    --g_failing_unhooks;
    return FALSE;
  }
  auto &chain = g_chains[type];
  auto it = std::find_if(chain.begin(), chain.end(), [&](const Hook &k) { return k.proc == proc; });
  if (it == chain.end()) return FALSE;
  chain.erase(it);
  if (chain.empty() && g_listener) g_listener(type, false);
  return TRUE;
}

LRESULT DefHookProc(int16_t code, WPARAM wParam, LPARAM lParam, HHOOK *hook) {
  if (!hook) return 0;
  for (auto &chain : g_chains)
    for (size_t i = 0; i < chain.size(); ++i)
      if (chain[i].handle == *hook) {
        if (i + 1 >= chain.size()) return 0;
        HOOKPROC next = chain[i + 1].proc;
        return next(code, wParam, lParam);
      }
  return 0;
}

namespace plat::input {

bool hook_installed(int16_t type) {
  return valid_type(type) && !g_chains[type].empty();
}

LRESULT call_hook(int16_t type, int16_t code, WPARAM wParam, LPARAM lParam) {
  if (!hook_installed(type)) return 0;
  HOOKPROC proc = g_chains[type].front().proc;
  return proc(code, wParam, lParam);
}

void fail_unhook(unsigned n) {
  g_failing_unhooks = n;
}

void set_hook_listener(void (*listener)(int16_t, bool)) {
  g_listener = listener;
}

void remove_all_hooks() {
  for (auto &chain : g_chains) chain.clear();
  g_failing_unhooks = 0;
}

}  // namespace plat::input
