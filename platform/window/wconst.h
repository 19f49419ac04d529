// Constants of the window layer that platform/messages.h does not carry. Typed constants rather
// than enumerators, so that they combine with the enumerators of platform/messages.h without
// warnings.
#pragma once

#include <cstdint>

#include "platform/messages.h"

constexpr uint16_t WM_NCCREATE = 0x0081;
constexpr uint16_t WM_GETDLGCODE = 0x0087;
constexpr uint16_t WM_NEXTDLGCTL = 0x0028;
constexpr uint16_t WM_CTLCOLOR = 0x0019;
constexpr uint16_t WM_NCACTIVATE = 0x0086;
constexpr uint16_t WM_GETTEXTLENGTH = 0x000E;
// The mouse wheel turned: wParam the turn (signed, WHEEL_DELTA a notch, positive away from the
// user), lParam the pointer's screen cell (MAKELPARAM(x, y)). It goes to the window under the
// pointer; DefWindowProc scrolls a window with a vertical scroll bar by three lines a notch
// (WM_VSCROLL SB_LINEUP or SB_LINEDOWN) and passes it from any other child to its parent.
constexpr uint16_t WM_MOUSEWHEEL = 0x020A;
constexpr int16_t WHEEL_DELTA = 120;
// The person starts and ends moving or sizing a window by its frame (the caption, the corner, or
// Move and Size of the system menu): the WM_MOVE and WM_SIZE in between are the person's doing.
// Sent to the top-level window; wParam and lParam 0.
constexpr uint16_t WM_ENTERSIZEMOVE = 0x0231;
constexpr uint16_t WM_EXITSIZEMOVE = 0x0232;

// WM_ACTIVATE wParam.
constexpr uint16_t WA_INACTIVE = 0;
constexpr uint16_t WA_ACTIVE = 1;
constexpr uint16_t WA_CLICKACTIVE = 2;

// WM_SYSCOMMAND wParam.
constexpr uint16_t SC_SIZE = 0xF000;
constexpr uint16_t SC_MOVE = 0xF010;
constexpr uint16_t SC_MINIMIZE = 0xF020;
constexpr uint16_t SC_MAXIMIZE = 0xF030;
constexpr uint16_t SC_CLOSE = 0xF060;
constexpr uint16_t SC_KEYMENU = 0xF100;
constexpr uint16_t SC_RESTORE = 0xF120;

// Messages of the dialog manager and of the controls (class-specific numbers).
constexpr uint16_t DM_GETDEFID = WM_USER + 0;
constexpr uint16_t DM_SETDEFID = WM_USER + 1;
constexpr uint16_t BM_GETSTATE = WM_USER + 2;
constexpr uint16_t BM_SETSTATE = WM_USER + 3;
constexpr uint16_t BM_SETSTYLE = WM_USER + 4;
constexpr uint16_t LB_INSERTSTRING = WM_USER + 2 + 0x100;
constexpr uint16_t LB_DELETESTRING = WM_USER + 3 + 0x100;
constexpr uint16_t LB_GETTEXT = WM_USER + 10 + 0x100;
constexpr uint16_t LB_GETTEXTLEN = WM_USER + 11 + 0x100;
constexpr uint16_t LB_GETTOPINDEX = WM_USER + 15 + 0x100;
constexpr uint16_t LB_SETTOPINDEX = WM_USER + 24 + 0x100;
constexpr uint16_t STM_SETICON = 0x0170;
constexpr uint16_t STM_GETICON = 0x0171;
constexpr uint16_t DC_HASDEFID = 0x534B;

// WM_GETDLGCODE results.
constexpr uint16_t DLGC_WANTARROWS = 0x0001;
constexpr uint16_t DLGC_WANTTAB = 0x0002;
constexpr uint16_t DLGC_WANTALLKEYS = 0x0004;
constexpr uint16_t DLGC_HASSETSEL = 0x0008;
constexpr uint16_t DLGC_DEFPUSHBUTTON = 0x0010;
constexpr uint16_t DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr uint16_t DLGC_RADIOBUTTON = 0x0040;
constexpr uint16_t DLGC_WANTCHARS = 0x0080;
constexpr uint16_t DLGC_STATIC = 0x0100;
constexpr uint16_t DLGC_BUTTON = 0x2000;

// Control styles (low word of the window style).
constexpr uint32_t BS_PUSHBUTTON = 0x0;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr uint32_t BS_CHECKBOX = 0x2;
constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t BS_GROUPBOX = 0x7;
constexpr uint32_t BS_TYPEMASK = 0xF;
constexpr uint32_t SS_LEFT = 0x0;
constexpr uint32_t SS_CENTER = 0x1;
constexpr uint32_t SS_RIGHT = 0x2;
constexpr uint32_t SS_ICON = 0x3;
constexpr uint32_t SS_TYPEMASK = 0xF;
constexpr uint32_t SS_NOPREFIX = 0x80;
constexpr uint32_t LBS_NOTIFY = 0x1;
constexpr uint32_t LBS_SORT = 0x2;
constexpr uint32_t LBS_NOREDRAW = 0x4;
constexpr uint32_t LBS_STANDARD = 0x00A00003u;
// Edit controls: one line of text, scrolled sideways under the caret.
constexpr uint32_t ES_LEFT = 0x0;
constexpr uint32_t ES_AUTOHSCROLL = 0x80;
constexpr uint16_t EM_GETSEL = WM_USER + 0;  // LOWORD the start, HIWORD the end of the selection
constexpr uint16_t EM_SETSEL = WM_USER + 1;  // lParam MAKELONG(start, end); end -1: to the end
constexpr uint16_t EM_LIMITTEXT = WM_USER + 21;  // wParam the most characters, 0 for no limit
constexpr uint16_t EN_SETFOCUS = 0x0100;
constexpr uint16_t EN_KILLFOCUS = 0x0200;
constexpr uint16_t EN_CHANGE = 0x0300;
constexpr uint16_t EN_MAXTEXT = 0x0501;
constexpr uint32_t DS_ABSALIGN = 0x01;
constexpr uint32_t DS_SYSMODAL = 0x02;
constexpr uint32_t DS_MODALFRAME = 0x80;

// Message box styles beyond platform/messages.h.
constexpr uint16_t MB_TYPEMASK = 0x000F;
constexpr uint16_t MB_ICONMASK = 0x00F0;
constexpr uint16_t MB_DEFBUTTON1 = 0x0000;
constexpr uint16_t MB_DEFBUTTON2 = 0x0100;
constexpr uint16_t MB_DEFBUTTON3 = 0x0200;
constexpr uint16_t MB_DEFMASK = 0x0F00;
constexpr uint16_t MB_APPLMODAL = 0x0000;
constexpr uint16_t MB_TASKMODAL = 0x2000;
constexpr uint16_t MB_MODEMASK = 0x3000;

// ShowWindow commands beyond platform/messages.h.
constexpr int16_t SW_NORMAL = 1;
constexpr int16_t SW_MAXIMIZE = 3;
constexpr int16_t SW_SHOWNOACTIVATE = 4;
constexpr int16_t SW_MINIMIZE = 6;
constexpr int16_t SW_SHOWMINNOACTIVE = 7;
constexpr int16_t SW_SHOWNA = 8;
constexpr int16_t SW_RESTORE = 9;

// Menus.
constexpr uint16_t MF_BYCOMMAND = 0x0000;
constexpr uint16_t MF_BYPOSITION = 0x0400;
constexpr uint16_t MF_ENABLED = 0x0000;
constexpr uint16_t MF_GRAYED = 0x0001;
constexpr uint16_t MF_DISABLED = 0x0002;
constexpr uint16_t MF_UNCHECKED = 0x0000;
constexpr uint16_t MF_CHECKED = 0x0008;
constexpr uint16_t MF_POPUP = 0x0010;
constexpr uint16_t MF_MENUBARBREAK = 0x0020;
constexpr uint16_t MF_SEPARATOR = 0x0800;
constexpr uint16_t MF_HELP = 0x4000;

// Accelerator entry flags.
constexpr uint8_t FVIRTKEY = 0x01;
constexpr uint8_t FNOINVERT = 0x02;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;

// More system colours, stock objects, metrics, cursors and icons.
constexpr int16_t COLOR_SCROLLBAR = 0;
constexpr int16_t COLOR_BACKGROUND = 1;
constexpr int16_t COLOR_ACTIVECAPTION = 2;
constexpr int16_t COLOR_INACTIVECAPTION = 3;
constexpr int16_t COLOR_MENU = 4;
constexpr int16_t COLOR_WINDOWFRAME = 6;
constexpr int16_t COLOR_MENUTEXT = 7;
constexpr int16_t COLOR_CAPTIONTEXT = 9;
constexpr int16_t COLOR_ACTIVEBORDER = 10;
constexpr int16_t COLOR_INACTIVEBORDER = 11;
constexpr int16_t COLOR_APPWORKSPACE = 12;
constexpr int16_t COLOR_HIGHLIGHT = 13;
constexpr int16_t COLOR_HIGHLIGHTTEXT = 14;
constexpr int16_t COLOR_BTNFACE = 15;
constexpr int16_t COLOR_BTNSHADOW = 16;
constexpr int16_t COLOR_GRAYTEXT = 17;
constexpr int16_t COLOR_BTNTEXT = 18;
constexpr int16_t COLOR_COUNT = 19;
constexpr int16_t LTGRAY_BRUSH = 1;
constexpr int16_t GRAY_BRUSH = 2;
constexpr int16_t DKGRAY_BRUSH = 3;
constexpr int16_t BLACK_BRUSH = 4;
constexpr int16_t NULL_BRUSH = 5;
constexpr int16_t SYSTEM_FONT = 13;
constexpr int16_t ANSI_FIXED_FONT = 11;
constexpr int16_t OEM_FIXED_FONT = 10;
constexpr int16_t SM_CXVSCROLL = 2;
constexpr int16_t SM_CYHSCROLL = 3;
constexpr int16_t SM_CYCAPTION = 4;
constexpr int16_t SM_CXBORDER = 5;
constexpr int16_t SM_CYBORDER = 6;
constexpr int16_t SM_CXDLGFRAME = 7;
constexpr int16_t SM_CYDLGFRAME = 8;
constexpr int16_t SM_CYVTHUMB = 9;
constexpr int16_t SM_CXHTHUMB = 10;
constexpr int16_t SM_CXICON = 11;
constexpr int16_t SM_CYICON = 12;
constexpr int16_t SM_CXCURSOR = 13;
constexpr int16_t SM_CYCURSOR = 14;
constexpr int16_t SM_CYMENU = 15;
constexpr int16_t SM_CXFULLSCREEN = 16;
constexpr int16_t SM_CYFULLSCREEN = 17;
constexpr int16_t SM_MOUSEPRESENT = 19;
constexpr int16_t SM_CXMIN = 28;
constexpr int16_t SM_CYMIN = 29;
constexpr int16_t SM_CXFRAME = 32;
constexpr int16_t SM_CYFRAME = 33;
constexpr uint16_t IDC_IBEAM = 32513;
constexpr uint16_t IDC_CROSS = 32515;
constexpr uint16_t IDI_APPLICATION = 32512;
constexpr uint16_t IDI_QUESTION = 32514;
constexpr uint16_t IDI_EXCLAMATION = 32515;
constexpr uint16_t IDI_ASTERISK = 32516;

// Window words and mouse key flags.
constexpr int16_t GWW_HWNDPARENT = -8;
constexpr int16_t GWW_ID = -12;
constexpr uint16_t MK_LBUTTON = 0x0001;
constexpr uint16_t MK_RBUTTON = 0x0002;
constexpr uint16_t MK_SHIFT = 0x0004;
constexpr uint16_t MK_CONTROL = 0x0008;

// Extended styles (CreateWindowEx). A topmost window stays above every window that is not; a
// transparent one lets the mouse through to what lies below it; a window that does not activate is
// never the active window and never has the focus (status displays, tool tips).
constexpr uint32_t WS_EX_TOPMOST = 0x00000008u;
constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020u;
constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000u;

// Default position and size for CreateWindow.
constexpr int CW_USEDEFAULT = -32768;
