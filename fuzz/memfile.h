// For fuzz targets: an input handed to the code under test as a file that exists only in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A memfd made once per process and named by its /proc/self/fd path: the code under test opens,
// reads and writes it like any file, and nothing is left on disk however the process ends (a crash,
// a timeout, -max_total_time, a kill).
class MemFile {
 public:
  explicit MemFile(const char *name);
  MemFile(const MemFile &) = delete;
  MemFile &operator=(const MemFile &) = delete;

  // The file holds exactly these bytes afterwards.
  void fill(const uint8_t *data, size_t size);
  const char *path() const { return path_.c_str(); }

 private:
  int fd_;
  std::string path_;
};

}  // namespace fuzz
