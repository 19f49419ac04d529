// System hooks: procedures that see input and messages on their way to windows.
//
// Each hook type keeps a chain, newest first. SetWindowsHook returns the new hook's own handle; a
// procedure passes the call on with DefHookProc and that handle, which calls the next hook of the
// chain.
#pragma once

#include <cstdint>

#include "platform/types.h"

enum : int16_t {
  WH_JOURNALRECORD = 0,    // lParam: EVENTMSG * of each event as it leaves the system queue
  WH_JOURNALPLAYBACK = 1,  // while installed the system takes its input from the hook
  WH_KEYBOARD = 2,         // wParam: virtual key; lParam: key data; non-zero swallows the key
  WH_CALLWNDPROC = 4,      // lParam: CWPSTRUCT * of each message sent to a window procedure
};
enum : int16_t { HC_ACTION = 0, HC_GETNEXT = 1, HC_SKIP = 2 };

struct CWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  uint16_t message;
  HWND hwnd;
};

// 0 when the hook cannot be installed (unknown type).
HHOOK SetWindowsHook(int16_t type, HOOKPROC proc);
// FALSE when proc is not installed for type.
BOOL UnhookWindowsHook(int16_t type, HOOKPROC proc);
// Calls the hook after *hook in its chain; 0 when it is the last.
LRESULT DefHookProc(int16_t code, WPARAM wParam, LPARAM lParam, HHOOK *hook);

namespace plat::input {
bool hook_installed(int16_t type);
// Calls the newest hook of a type; 0 when none is installed.
LRESULT call_hook(int16_t type, int16_t code, WPARAM wParam, LPARAM lParam);
// Tests: the next n removals fail.
void fail_unhook(unsigned n);
// Removes every hook (a fresh desktop).
void remove_all_hooks();
// Called whenever the first hook of a type is installed or its last one removed: a real display
// starts and stops taking in its devices then. nullptr: nobody listens.
void set_hook_listener(void (*listener)(int16_t type, bool installed));
}  // namespace plat::input
