// The clipboard: one for the system, opened by one window at a time. Data are global memory blocks
// that the clipboard owns once they are set.
#pragma once

#include <string>

#include "platform/types.h"

enum : uint16_t { CF_TEXT = 1 };

BOOL OpenClipboard(HWND owner);  // FALSE when another window has it open
BOOL CloseClipboard();
BOOL EmptyClipboard();                                  // needs the clipboard open
HANDLE SetClipboardData(uint16_t format, HANDLE data);  // needs the clipboard open; 0 on failure
HANDLE GetClipboardData(uint16_t format);               // needs the clipboard open; 0 when absent
BOOL IsClipboardFormatAvailable(uint16_t format);

namespace plat::input {

// The clipboard of a real display, which other programs own. While a source is installed,
// IsClipboardFormatAvailable asks it and GetClipboardData fetches its text afresh.
class ClipboardSource {
 public:
  virtual ~ClipboardSource() = default;
  virtual bool has_text() = 0;
  // The text in the system's single-byte character set; empty when there is none.
  virtual std::string text() = 0;
};
// nullptr: back to the clipboard kept here. The caller keeps the source alive while it is
// installed.
void set_clipboard_source(ClipboardSource *source);

// Tests: replaces the clipboard's text as an application would (empty text: no CF_TEXT at all).
void set_clipboard_text(const std::string &text);
std::string clipboard_text();
bool clipboard_open();
}  // namespace plat::input
