// Texts in double quotes as macro texts write them: any bytes on one line, read back the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morix::controller {

// A text of Latin-1 bytes in double quotes: printable ASCII and whole UTF-8 characters as they
// are, the quote and the backslash as \" and \\, and every other byte as \n, \t, \r or \xHH, so
// that any bytes come back from unquote() and the line stays one line.
std::string quote(std::string_view bytes);
// Reads a quoted text starting at text[*at] (the opening quote) into *bytes; *at moves past the
// closing quote. False with the reason ("expected a closing quote") when it is not one.
bool unquote(std::string_view text, size_t *at, std::string *bytes, std::string *why);

// The value of a hexadecimal digit in either case; -1 for any other character.
int hex_digit(char c);

}  // namespace morix::controller
