// Checks the bytes of a macro file against every rule of the format, without the data base: for
// files that the data base refuses or that may be damaged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morix::controller {

struct Problem {
  bool error;  // false: a warning (the file works, but not as the library writes it)
  std::string text;
};

std::vector<Problem> check_file_bytes(const std::vector<uint8_t> &bytes);

}  // namespace morix::controller
