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

}  // namespace morix::controller
