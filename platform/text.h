// Small text operations of the platform. Texts are single-byte.
#pragma once

#include <cstddef>
#include <string>

char *lstrcpy(char *destination, const char *source);
int lstrcmp(const char *a, const char *b);  // case-sensitive, bytes compared unsigned
int lstrlen(const char *text);
char *AnsiUpper(char *text);  // in place
char *AnsiNext(const char *current);
char *AnsiPrev(const char *start, const char *current);
void OemToAnsi(const char *source, char *destination);  // in place when both are the same

namespace plat {
// Copies at most size - 1 bytes and always terminates (size > 0); returns the length copied.
size_t copy_text(char *destination, size_t size, const char *source);
// printf into a string as long as the result is.
__attribute__((format(printf, 1, 2))) std::string format(const char *fmt, ...);
}  // namespace plat
