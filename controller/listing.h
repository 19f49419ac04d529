// Text listings of a macro file through MORIXDB's exports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "controller/printable.h"

namespace morix::controller {

// The three headers as read raw from the file.
void print_headers(std::FILE *out);
// Every entry with its type, range, key (KEY_TO_TEXT), application and name.
void print_entries(std::FILE *out);
// The events of macro mdex, one line each: the viewer's text, the type and the data bytes.
bool print_events(std::FILE *out, int16_t mdex);

}  // namespace morix::controller
