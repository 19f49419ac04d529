// What the platform says on standard error (a lost display, a shared instance it cannot use) goes
// under the program's own prefix, the same one as the program's lines: "morix play: ", "morixfv: ".
#pragma once

#include <string>

namespace plat {

// The prefix of the platform's lines; "morix: " until the program sets its own.
void set_message_prefix(const std::string &prefix);
std::string message_prefix();
// printf to standard error under the prefix, as one write.
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plat
