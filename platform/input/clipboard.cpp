// The system clipboard, CF_TEXT only.
#include "platform/input/clipboard.h"

#include <cstring>

#include "platform/memory.h"

namespace {
struct Clipboard {
  bool open = false;
  HWND owner = 0;
  HANDLE text = 0;
};
Clipboard g_clip;
plat::input::ClipboardSource *g_source = nullptr;

void drop_text() {
  if (g_clip.text) GlobalFree(g_clip.text);
  g_clip.text = 0;
}
}  // namespace

BOOL OpenClipboard(HWND owner) {
  if (g_clip.open) return FALSE;
  g_clip.open = true;
  g_clip.owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!g_clip.open) return FALSE;
  g_clip.open = false;
  g_clip.owner = 0;
  return TRUE;
}

BOOL EmptyClipboard() {
  if (!g_clip.open) return FALSE;
  drop_text();
  return TRUE;
}

HANDLE SetClipboardData(uint16_t format, HANDLE data) {
  if (!g_clip.open || format != CF_TEXT) return 0;
  if (data != g_clip.text) drop_text();
  g_clip.text = data;
  return data;
}

HANDLE GetClipboardData(uint16_t format) {
  if (!g_clip.open || format != CF_TEXT) return 0;
  if (g_source) plat::input::set_clipboard_text(g_source->text());
  return g_clip.text;
}

BOOL IsClipboardFormatAvailable(uint16_t format) {
  if (format != CF_TEXT) return FALSE;
  if (g_source) return g_source->has_text() ? TRUE : FALSE;
  return g_clip.text != 0;
}

namespace plat::input {

void set_clipboard_source(ClipboardSource *source) {
  g_source = source;
}

void set_clipboard_text(const std::string &text) {
  drop_text();
  if (text.empty()) return;
  HANDLE h = GlobalAlloc(GMEM_MOVEABLE, static_cast<uint32_t>(text.size() + 1));
  if (!h) return;
  if (auto *p = static_cast<char *>(GlobalLock(h))) {
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(h);
  }
  g_clip.text = h;
}

std::string clipboard_text() {
  if (!g_clip.text) return "";
  const auto *p = static_cast<const char *>(GlobalLock(g_clip.text));
  if (!p) return "";
  std::string s(p, strnlen(p, GlobalSize(g_clip.text)));
  GlobalUnlock(g_clip.text);
  return s;
}

bool clipboard_open() {
  return g_clip.open;
}

}  // namespace plat::input
