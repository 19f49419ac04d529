// Texts of macros (export and import from the Morix window) read from and written to files
// through the platform, for the user alone, never over a file that is there.
#pragma once

#include <string>

namespace morix::controller {

// Writes text to a new file at path (mode 0600 before the umask; refused when something is there
// already): false with *error.
bool write_new_file(const std::string &path, const std::string &text, std::string *error);
// Reads a whole file of at most limit bytes: false with *error.
bool read_small_file(const std::string &path, size_t limit, std::string *text, std::string *error);

}  // namespace morix::controller
