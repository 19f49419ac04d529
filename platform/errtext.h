// The standard texts of the system error numbers 1 to 36 (the numbers file and memory operations
// set).
#pragma once

namespace plat {
// nullptr for numbers outside 1..36.
const char *system_error_text(int number);
}  // namespace plat
