/*
 * Byte-string helpers in two groups: Win16-named calls that work directly on the caller's buffers,
 * and plat helpers that bound or size their own output. lstrcmp and lstrlen read a null text as
 * empty, while lstrcpy hands its pointers straight to strcpy, so both must be valid and the
 * destination must have room for the terminator.
 */
#include "platform/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

char *lstrcpy(char *destination, const char *source) {
  return std::strcpy(destination, source);
}

int lstrcmp(const char *a, const char *b) {
  int r = std::strcmp(a ? a : "", b ? b : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int lstrlen(const char *text) {
  return text ? static_cast<int>(std::strlen(text)) : 0;
}

char *AnsiUpper(char *text) {
  for (char *p = text; p && *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  return text;
}

char *AnsiNext(const char *current) {
  if (current == nullptr || *current == '\0') return const_cast<char *>(current);
  return const_cast<char *>(current + 1);
}

char *AnsiPrev(const char *start, const char *current) {
  if (current == nullptr || current <= start) return const_cast<char *>(start);
  return const_cast<char *>(current - 1);
}

void OemToAnsi(const char *source, char *destination) {
  if (source != destination) std::strcpy(destination, source);
}

namespace plat {
size_t copy_text(char *destination, size_t size, const char *source) {
  if (destination == nullptr || size == 0) return 0;
  size_t n = source ? std::strlen(source) : 0;
  // One byte is kept for the terminator: with size 4, "abcdef" is cut to "abc" and 3 is returned.
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(destination, source, n);
  destination[n] = '\0';
  return n;
}

std::string format(const char *fmt, ...) {
  va_list args, again;
  va_start(args, fmt);
  // Measuring uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  // vsnprintf needs room for its terminator, which the resize below drops; a failed measurement
  // gives an empty string.
  std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, again);
  va_end(again);
  text.resize(text.size() - 1);
  return text;
}
}  // namespace plat
