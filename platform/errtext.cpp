#include "platform/errtext.h"

namespace plat {
namespace {
// Fixed here rather than taken from strerror, so the texts do not change with the locale.
constexpr const char *kTexts[] = {
    "Operation not permitted",
    "No such file or directory",
    "No such process",
    "Interrupted system call",
    "Input/output error",
    "No such device or address",
    "Argument list too long",
    "Exec format error",
    "Bad file descriptor",
    "No child processes",
    "Resource temporarily unavailable",
    "Cannot allocate memory",
    "Permission denied",
    "Bad address",
    "Block device required",
    "Device or resource busy",
    "File exists",
    "Invalid cross-device link",
    "No such device",
    "Not a directory",
    "Is a directory",
    "Invalid argument",
    "Too many open files in system",
    "Too many open files",
    "Inappropriate ioctl for device",
    "Text file busy",
    "File too large",
    "No space left on device",
    "Illegal seek",
    "Read-only file system",
    "Too many links",
    "Broken pipe",
    "Numerical argument out of domain",
    "Numerical result out of range",
    "Resource deadlock avoided",
    "File name too long",
};
static_assert(sizeof kTexts / sizeof kTexts[0] == 36);
}  // namespace

const char *system_error_text(int number) {
  if (number < 1 || number > 36) return nullptr;
  return kTexts[number - 1];
}
}  // namespace plat
