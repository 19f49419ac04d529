// Files the programs under test write: read whole, and waited for until they show a text.
#pragma once

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/eventually.h"

namespace testsupport {

// The whole file, byte for byte; empty when it cannot be read.
inline std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// How often the text occurs in the file.
inline size_t count_in_file(const std::string &path, const std::string &text) {
  const std::string all = read_text(path);
  size_t n = 0;
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

// Waits until the file holds the text; false when it still does not after the timeout.
inline bool file_shows(const std::string &path, const std::string &text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  return eventually([&] { return read_text(path).find(text) != std::string::npos; }, timeout);
}

}  // namespace testsupport
