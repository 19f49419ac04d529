#include "fuzz/memfile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace fuzz {
namespace {

// A target without its file would fuzz nothing: stop at once.
[[noreturn]] void fail(const char *what) {
  std::perror(what);
  std::abort();
}

}  // namespace

MemFile::MemFile(const char *name) : fd_(memfd_create(name, MFD_CLOEXEC)) {
  if (fd_ < 0) fail("memfd_create");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

void MemFile::fill(const uint8_t *data, size_t size) {
  if (ftruncate(fd_, 0) != 0) fail("ftruncate");
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("pwrite");
    done += static_cast<size_t>(n);
  }
}

}  // namespace fuzz
