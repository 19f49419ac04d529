// Names from a macro file as the terminal may show them.
#pragma once

#include <string>
#include <string_view>

namespace morix::controller {

// A name as it is printed: control bytes (below 0x20, 0x7F, and the C1 controls U+0080..U+009F),
// bytes that are not UTF-8 and the backslash are written as \n, \t, \r, \\ or \xNN, so that a
// name from a damaged or hostile file can neither forge lines nor send the terminal commands. A
// name of printable characters is printed as it is.
std::string printable(std::string_view name);

// Whether the bytes are UTF-8 throughout (no overlong forms, surrogates or codes above U+10FFFF).
bool valid_utf8(std::string_view bytes);
// The characters of a name from a macro file: its bytes read as UTF-8 when they are valid UTF-8,
// else each byte as the Latin-1 character of that code (the names of older files). Every listing
// reads names this way, so a name reads the same in each.
std::u32string name_characters(std::string_view bytes);
// A name as the listings for people and the tab-separated one print it: its characters (see
// name_characters) in UTF-8, with the control characters (C0, DEL, C1) and the backslash written
// as \n, \t, \r, \\ or \xNN of the bytes that hold them.
std::string listed_name(std::string_view bytes);

}  // namespace morix::controller
