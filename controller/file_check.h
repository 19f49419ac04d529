// Checks the bytes of a macro file against every rule of the format, without the data base: for
// files that the data base refuses or that may be damaged.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace morix::controller {

struct Problem {
  bool error;  // false: a warning (the file works, but not as the library writes it)
  std::string text;
};

// The most check reads of a file. Every rule concerns bytes below eof, a signed 32-bit field, and
// the library never lets a file grow past it, so no valid file has more to read.
constexpr int64_t kMaxCheckedBytes = std::numeric_limits<int32_t>::max();

// What check reads: the bytes below the header's eof (only the 128-byte header area when eof is
// below it), never past the physical end of the file, never more than kMaxCheckedBytes.
struct FileImage {
  std::vector<uint8_t> bytes;
  int64_t physical_size = 0;  // of the file when it was read; may exceed bytes.size()
};

// Whether path names a regular file (through symbolic links), asked without opening it: else
// *why says why, with the file's name.
bool regular_for_check(const std::string &path, std::string *why);

// What check reads of a file's bytes: those below the header's eof (at least the 128-byte header
// area), never past the physical end, never more than kMaxCheckedBytes.
void trim_for_check(FileImage *image);

// Reads a regular file for check, through symbolic links. Anything else (a directory, a FIFO, a
// device, a socket) is refused unopened, so nothing can block or stream without end; on failure
// *why says why, with the file's name.
bool read_for_check(const std::string &path, FileImage *image, std::string *why);

// The rules on the bytes of a whole file.
std::vector<Problem> check_file_bytes(const std::vector<uint8_t> &bytes);
// The rules on what read_for_check read: bytes below eof that lie past physical_size are missing,
// and the bodies and blocks among them are named as damaged.
std::vector<Problem> check_file_bytes(const std::vector<uint8_t> &bytes, int64_t physical_size);

}  // namespace morix::controller
