// Windows, window classes, the message queue, painting into character cells, scroll bars, carets,
// cursors and icons. One screen unit is one character cell.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "platform/window/wconst.h"

struct MSG {
  HWND hwnd;
  uint16_t message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // GetCurrentTime when the message was queued
  POINT pt;    // pointer position in screen cells at that time
};

struct WNDCLASS {
  uint16_t style;  // CS_*
  WNDPROC lpfnWndProc;
  int16_t cbClsExtra;
  int16_t cbWndExtra;  // bytes of window words (GetWindowWord at offsets >= 0)
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;  // brush that WM_ERASEBKGND fills with; 0 = no erasing
  const char *lpszMenuName;
  const char *lpszClassName;
};

// lParam of WM_CREATE and WM_NCCREATE.
struct CREATESTRUCT {
  void *lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int16_t cy, cx, y, x;
  uint32_t style;
  const char *lpszName;
  const char *lpszClass;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;   // the background still has to be erased (the class has no brush)
  RECT rcPaint;  // client cells to repaint; drawing outside is clipped
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};

struct TEXTMETRIC {
  int16_t tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
  int16_t tmAveCharWidth, tmMaxCharWidth, tmWeight;
  BYTE tmItalic, tmUnderlined, tmStruckOut, tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
  BYTE tmPitchAndFamily, tmCharSet;
  int16_t tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
};

// Classes and windows.
BOOL RegisterClass(const WNDCLASS *wc);
HWND CreateWindow(const char *class_name, const char *title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void *param);
// As CreateWindow, with the extended styles WS_EX_* of wconst.h.
HWND CreateWindowEx(DWORD ex_style, const char *class_name, const char *title, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void *param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int16_t command);  // previous visibility
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
void GetWindowRect(HWND hwnd, RECT *rect);  // screen cells
void GetClientRect(HWND hwnd, RECT *rect);  // 0, 0, width, height
void ClientToScreen(HWND hwnd, POINT *point);
void ScreenToClient(HWND hwnd, POINT *point);
HWND WindowFromPoint(POINT point);
HWND GetParent(HWND hwnd);  // the parent of a child, the owner of a popup
WORD GetWindowWord(HWND hwnd, int16_t index);
void SetWindowText(HWND hwnd, const char *text);
int GetWindowText(HWND hwnd, char *buffer, int limit);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // TRUE when it was disabled before
BOOL IsWindowEnabled(HWND hwnd);

// Focus and activation.
HWND SetFocus(HWND hwnd);  // previous focus
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetCapture(HWND hwnd);
void ReleaseCapture();

// Messages.
BOOL GetMessage(MSG *msg, HWND hwnd, uint16_t min, uint16_t max);  // FALSE on WM_QUIT
BOOL PeekMessage(MSG *msg, HWND hwnd, uint16_t min, uint16_t max, uint16_t remove);
enum : uint16_t { PM_NOREMOVE = 0, PM_REMOVE = 1 };
BOOL PostMessage(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam);
LRESULT DispatchMessage(const MSG *msg);
BOOL TranslateMessage(const MSG *msg);
void PostQuitMessage(int16_t exit_code);
LRESULT DefWindowProc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam);
DWORD GetMessageTime();

// Painting. Device contexts draw into the client cells of a window.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT *ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT *ps);
HDC GetDC(HWND hwnd);
int16_t ReleaseDC(HWND hwnd, HDC dc);
void InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase);  // null rect = the whole client area
void ValidateRect(HWND hwnd, const RECT *rect);
void UpdateWindow(HWND hwnd);
BOOL TextOut(HDC dc, int x, int y, const char *text, int count);  // on the background colour
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetSysColor(int16_t index);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC *tm);
HGDIOBJ GetStockObject(int16_t index);
HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteObject(HGDIOBJ object);
int16_t FillRect(HDC dc, const RECT *rect, HBRUSH brush);

// Scroll bars of a window (SB_HORZ, SB_VERT). An empty range (max <= min) keeps the bar but draws
// no thumb.
void SetScrollRange(HWND hwnd, int16_t bar, int16_t min, int16_t max, BOOL redraw);
int16_t SetScrollPos(HWND hwnd, int16_t bar, int16_t pos, BOOL redraw);  // previous position
int16_t GetScrollPos(HWND hwnd, int16_t bar);

// The caret: one for the system, owned by one window. Created hidden.
void CreateCaret(HWND hwnd, HANDLE bitmap, int16_t width, int16_t height);
void DestroyCaret();
void SetCaretPos(int16_t x, int16_t y);
void ShowCaret(HWND hwnd);
void HideCaret(HWND hwnd);

namespace plat {
// An icon as it is drawn: a short text in its colours (one row). Registered as ResourceKind::Icon.
struct IconTemplate {
  const char *text;
  COLORREF fg, bg;
};
}  // namespace plat

// Cursors and icons. Name arguments are resource names or MAKEINTRESOURCE values of the IDC_/IDI_
// ids.
inline const char *MAKEINTRESOURCE(uint16_t id) {
  return reinterpret_cast<const char *>(static_cast<uintptr_t>(id));
}
HCURSOR LoadCursor(HINSTANCE instance, const char *name);
HCURSOR LoadCursor(HINSTANCE instance, uint16_t id);
HCURSOR SetCursor(HCURSOR cursor);  // previous cursor
int16_t ShowCursor(BOOL show);      // the new show count; the cursor shows while it is >= 0
HICON LoadIcon(HINSTANCE instance, const char *name);
HICON LoadIcon(HINSTANCE instance, uint16_t id);
void GetCursorPos(POINT *point);
void SetCursorPos(int x, int y);

// System.
int16_t GetSystemMetrics(int16_t index);
int16_t GetModuleFileName(HINSTANCE instance, char *buffer, int16_t limit);
void MessageBeep(uint16_t type);
