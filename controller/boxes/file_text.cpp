/*
 * Creates new files and reads small ones through the platform layer, and reports failures as the
 * system's error text.
 */
#include "controller/boxes/file_text.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/os.h"

namespace morix::controller {

bool write_new_file(const std::string &path, const std::string &text, std::string *error) {
  plat::Os &os = plat::os();
  // O_EXCL makes the check for an existing file and the creation one step, so no other file can
  // appear in between.
  const int fd = os.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  const bool written = os.write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Saved at once, because the close that follows may change errno.
  const int write_error = errno;
  const bool closed = os.close(fd) == 0;
  if (!written || !closed) {
    *error = std::strerror(written ? errno : write_error);
    os.unlink(path.c_str());
    return false;
  }
  return true;
}

bool read_small_file(const std::string &path, size_t limit, std::string *text, std::string *error) {
  plat::Os &os = plat::os();
  // O_NONBLOCK keeps the open from waiting when the path is a pipe without a writer.
  const int fd = os.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  text->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = os.read(fd, buffer, sizeof buffer);
    if (n < 0) {
      *error = std::strerror(errno);
      os.close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
    // Exactly limit bytes are accepted; one more is refused.
    if (text->size() > limit) {
      *error = std::strerror(EFBIG);
      os.close(fd);
      return false;
    }
  }
  os.close(fd);
  return true;
}

}  // namespace morix::controller
