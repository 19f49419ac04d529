// Dialog boxes from templates in dialog units, their controls and the dialog manager; message
// boxes; the system-modal window.
//
// Dialog units map to character cells as a quarter of a character across and an eighth down: a
// control at x, y of size cx, cy covers every cell it touches, columns x/4 to (x+cx)/4 rounded up,
// rows y/8 to (y+cy)/8 rounded up (at least one cell each way); a control draws its text on one
// row, so neighbours that share a row do not overwrite each other. A template's size (rounded up)
// is the client area; the frame and caption are added outside.
#pragma once

#include <cstdint>
#include <span>

#include "platform/types.h"
#include "platform/window/wconst.h"
#include "platform/window/window.h"

namespace plat {

struct DialogItemTemplate {
  const char *class_name;  // "button", "static", "listbox" (any case)
  const char *text;        // "&" marks the mnemonic; the name of an icon for SS_ICON
  int16_t id;
  int16_t x, y, cx, cy;  // dialog units, relative to the client area
  uint32_t style;        // WS_* | BS_* / SS_* / LBS_*; WS_VISIBLE is implied, WS_CHILD always added
};

struct DialogTemplate {
  uint32_t style;        // WS_POPUP | WS_CAPTION | WS_BORDER | DS_*
  int16_t x, y, cx, cy;  // dialog units, relative to the owner's client area (screen with no owner)
  const char *caption;
  std::span<const DialogItemTemplate> items;
};

}  // namespace plat

// Runs a modal dialog: returns the EndDialog result, or -1 when the dialog could not be created (no
// such template, bad owner). The owner is disabled while it runs. When the modal loop receives
// WM_QUIT (headless input exhausted, or PostQuitMessage), the dialog ends with result 0 and WM_QUIT
// is posted again so the program's own loop ends too.
int16_t DialogBox(HINSTANCE instance, const char *template_name, HWND owner, FARPROC proc);
int16_t DialogBox(HINSTANCE instance, const char *template_name, HWND owner, DLGPROC proc);
int16_t DialogBoxIndirect(HINSTANCE instance, const plat::DialogTemplate *tmpl, HWND owner,
                          DLGPROC proc);
// A modeless dialog: made like DialogBox's, with init as WM_INITDIALOG's lParam, and shown when its
// template's style has WS_VISIBLE; it runs in the program's own loop, which passes each message to
// IsDialogMessage first, and ends with DestroyWindow. 0 when it could not be made.
HWND CreateDialogIndirectParam(HINSTANCE instance, const plat::DialogTemplate *tmpl, HWND owner,
                               DLGPROC proc, LPARAM init);
HWND CreateDialogIndirect(HINSTANCE instance, const plat::DialogTemplate *tmpl, HWND owner,
                          DLGPROC proc);
void EndDialog(HWND dialog, int16_t result);
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
FARPROC MakeProcInstance(DLGPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);
LRESULT DefDlgProc(HWND dialog, uint16_t message, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessage(HWND dialog, MSG *msg);
HWND GetDlgItem(HWND dialog, int16_t id);
int16_t GetDlgCtrlID(HWND control);
void SetDlgItemText(HWND dialog, int16_t id, const char *text);
int16_t GetDlgItemText(HWND dialog, int16_t id, char *buffer, int16_t limit);
LRESULT SendDlgItemMessage(HWND dialog, int16_t id, uint16_t message, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND dialog, int16_t id, uint16_t check);
uint16_t IsDlgButtonChecked(HWND dialog, int16_t id);

// Styles MB_OK .. MB_RETRYCANCEL, an MB_ICON*, MB_DEFBUTTON1..3,
// MB_APPLMODAL/MB_SYSTEMMODAL/MB_TASKMODAL. Returns the IDOK .. IDNO of the button chosen; Escape
// chooses Cancel, or OK in an MB_OK box; 0 when the box could not be shown or its loop received
// WM_QUIT (which is posted again).
int16_t MessageBox(HWND owner, const char *text, const char *caption, uint16_t style);

// While a system-modal window exists, input goes to it and its children only.
HWND SetSysModalWindow(HWND hwnd);  // previous system-modal window
HWND GetSysModalWindow();
