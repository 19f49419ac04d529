// Opening a macro file for one command, and reporting MORIXDB's errors on standard error.
#pragma once

#include <cstdint>
#include <string>

namespace morix::controller {

enum class Open { Existing, CreateIfMissing };

// Names the file and begins the data base. Existing: a missing file is refused (7065) instead of
// being created. Reports failures on standard error. The event buffer defaults to the largest
// DB_BEGIN takes: large bodies record and move several times faster than through a small one.
bool begin_file(const std::string &path, Open how, int16_t buffer_size = 32767);
void end_file();

// Prints the pending error report (MERR_TEXT) to standard error, with a leading context line.
void report_errors(const char *context);

// Entry number of the macro with that exact name, or MDEX_NONE.
int16_t find_macro(const std::string &name);

}  // namespace morix::controller
