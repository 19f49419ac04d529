// Names of keys and of hotkey functions.
#pragma once

#include <cstdint>

namespace db {
// The function-name lookup: writes the text of code (-2 .. -14) with the given size limit; returns
// 1 when a text was written or the code is -1 (empty text), else 0 (empty text).
int16_t function_name(int16_t code, char *buffer, int16_t size);
}  // namespace db
