// Win16-shaped basic types of the platform layer.
#pragma once

#include <morix/mxtypes.h>

#include <cstdint>

using BOOL = int16_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint16_t;
using LONG = int32_t;

using HANDLE = uint16_t;
using HGLOBAL = uint16_t;
using HLOCAL = uint16_t;
using HMENU = uint16_t;
using HDC = uint16_t;
using HCURSOR = uint16_t;
using HICON = uint16_t;
using HBRUSH = uint16_t;
using HGDIOBJ = uint16_t;
using HACCEL = uint16_t;
using HHOOK = uint32_t;
using COLORREF = uint32_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// right and bottom lie just past the last cell, so the controls use those of a client rectangle as
// its width and height.
struct RECT {
  int16_t left, top, right, bottom;
};
struct POINT {
  int16_t x, y;
};

using WNDPROC = LRESULT (*)(HWND, uint16_t message, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, uint16_t message, WPARAM, LPARAM);
using HOOKPROC = LRESULT (*)(int16_t code, WPARAM, LPARAM);
using FARPROC = void (*)();

constexpr WORD LOWORD(uint32_t v) {
  return static_cast<WORD>(v & 0xFFFFu);
}
constexpr WORD HIWORD(uint32_t v) {
  return static_cast<WORD>((v >> 16) & 0xFFFFu);
}
// hi is widened before the shift so that its top bit cannot run into the sign of an int.
// MAKELONG(2, 5) is 0x00050002, from which LOWORD gives 2 and HIWORD 5.
constexpr uint32_t MAKELONG(WORD lo, WORD hi) {
  return static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
}
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(MAKELONG(lo, hi));
}
// Red is the lowest byte and the top byte stays zero: RGB(1, 2, 3) is 0x00030201.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
