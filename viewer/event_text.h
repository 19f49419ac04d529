// The brief text of one macro event, as the macro view shows it ({KD:H}, {MM:100,200}, {EM}); the
// controller's listings and macro texts show events in the same words.
#pragma once

#include <cstdint>

namespace fv {

constexpr int kEventTextLimit = 179;  // characters, braces included
// Text of one event into out (180 bytes); returns its length. Texts longer than the limit end in
// "...}".
int16_t event_text(int16_t kind, int16_t length, const uint8_t *data, char *out, int16_t limit);

}  // namespace fv
