// Menus and accelerator tables, loaded from templates that each module declares as static data and
// registers with plat::RegisterResource (ResourceKind::Menu, ResourceKind::Accelerator).
#pragma once

#include <cstdint>
#include <span>

#include "platform/types.h"
#include "platform/window/wconst.h"
#include "platform/window/window.h"

namespace plat {

// One menu item. In a text, "&" marks the mnemonic ("&&" is a literal "&") and a backspace (0x08)
// right-aligns what follows it: a popup item's accelerator name, or a menu-bar item that begins
// with it.
struct MenuItemTemplate {
  const char *text;  // ignored for MF_SEPARATOR
  uint16_t id;       // WM_COMMAND wParam; ignored for popups
  uint16_t flags;    // MF_POPUP, MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR
  std::span<const MenuItemTemplate> popup = {};  // items of an MF_POPUP
};

struct MenuTemplate {
  std::span<const MenuItemTemplate> items;  // the menu bar
};

// fVirt FVIRTKEY: key is a virtual key matched against WM_KEYDOWN/WM_SYSKEYDOWN with the FSHIFT,
// FCONTROL, FALT state; otherwise key is a character code matched against WM_CHAR/WM_SYSCHAR.
struct AccelEntry {
  uint8_t fVirt;
  uint16_t key;
  uint16_t cmd;
};

struct AccelTemplate {
  std::span<const AccelEntry> entries;
};

}  // namespace plat

HMENU LoadMenu(HINSTANCE instance, const char *name);
HMENU LoadMenuIndirect(const plat::MenuTemplate *tmpl);
HMENU GetMenu(HWND hwnd);
BOOL DestroyMenu(HMENU menu);
// Both return the previous state (MF_CHECKED / MF_GRAYED|MF_DISABLED), or -1 when there is no such
// item.
int16_t CheckMenuItem(HMENU menu, uint16_t item,
                      uint16_t flags);  // MF_BYCOMMAND|MF_BYPOSITION + MF_CHECKED
uint16_t GetMenuState(HMENU menu, uint16_t item,
                      uint16_t flags);  // 0xFFFF when there is no such item

HACCEL LoadAccelerators(HINSTANCE instance, const char *name);
// Sends WM_COMMAND (wParam the command, lParam MAKELONG(0, 1)) to hwnd and returns 1 when msg
// matches an entry; the state of a menu item with the same command does not matter.
int16_t TranslateAccelerator(HWND hwnd, HACCEL table, const MSG *msg);
// Frees an accelerator table or a menu loaded by handle.
BOOL FreeResource(HANDLE resource);
