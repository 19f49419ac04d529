/*
 * Gives the program its prefixed standard error. messages() hands out a stdio stream made with
 * fopencookie, whose writes land in write_prefixed; that function splits them into lines and puts
 * the prefix before each. The command, the verbosity and the log settings are globals read at the
 * time of use, so a change also affects a stream that is already open. progress() and detail()
 * filter by verbosity before anything reaches that stream.
 */
#include "controller/messages.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "platform/say.h"

namespace morix::controller {
namespace {

std::string g_command;
Verbosity g_verbosity = Verbosity::Normal;
bool g_stamped = false;
void (*g_after_write)() = nullptr;

// "2027-01-04 12:00:00 ", the local time.
std::string time_stamp() {
  // If the local time cannot be had, the result is empty and the line goes out without a stamp.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "";
  if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%F %T ", &local);
  return text;
}

// The state of the prefixing stream: whether the next byte begins a line.
struct Prefixing {
  bool at_line_start = true;
};

// Lines may arrive in pieces, so the state outlives the call. At a line start, "a\nb" writes the
// prefix and "a\n", then the prefix and "b"; the next write continues after "b" without a prefix.
ssize_t write_prefixed(void *cookie, const char *bytes, size_t size) {
  auto *p = static_cast<Prefixing *>(cookie);
  // Built once per write, so all lines of one write carry the same time.
  const std::string prefix = (g_stamped ? time_stamp() : "") + message_prefix();
  size_t at = 0;
  while (at < size) {
    if (p->at_line_start) std::fwrite(prefix.data(), 1, prefix.size(), stderr);
    const void *end = std::memchr(bytes + at, '\n', size - at);
    const size_t next =
        end ? static_cast<size_t>(static_cast<const char *>(end) - bytes) + 1 : size;
    std::fwrite(bytes + at, 1, next - at, stderr);
    p->at_line_start = end != nullptr;
    at = next;
  }
  std::fflush(stderr);
  // Called after the flush, so that the callback finds this write already handed over.
  if (g_after_write) g_after_write();
  // Reports the full size whatever fwrite returned; a smaller count would put the stream into its
  // error state.
  return static_cast<ssize_t>(size);
}

ssize_t write_nowhere(void *, const char *, size_t size) {
  return static_cast<ssize_t>(size);
}

std::FILE *open_stream(cookie_write_function_t *write, void *cookie) {
  cookie_io_functions_t io{};
  io.write = write;
  std::FILE *f = fopencookie(cookie, "w", io);
  if (f == nullptr) return stderr;  // no memory for it: the lines go out without their prefix
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

}  // namespace

void set_log_lines(bool stamped, void (*after_write)()) {
  g_stamped = stamped;
  g_after_write = after_write;
}

void set_command(const std::string &command) {
  g_command = command;
  // The platform layer keeps its own copy of the prefix, which must change along with g_command.
  plat::set_message_prefix(message_prefix());
}

std::string message_prefix() {
  return g_command.empty() ? "morix: " : "morix " + g_command + ": ";
}

std::FILE *messages() {
  // One state for the one stream, both created on first use and kept until the program ends.
  static Prefixing state;
  static std::FILE *const stream = open_stream(write_prefixed, &state);
  return stream;
}

void say(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(messages(), format, args);
  va_end(args);
}

void set_verbosity(Verbosity verbosity) {
  g_verbosity = verbosity;
}

Verbosity verbosity() {
  return g_verbosity;
}

std::FILE *progress() {
  static std::FILE *const nowhere = open_stream(write_nowhere, nullptr);
  return g_verbosity == Verbosity::Quiet ? nowhere : messages();
}

void detail(const char *format, ...) {
  if (g_verbosity != Verbosity::Verbose) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(messages(), format, args);
  va_end(args);
}

std::string report_cause(const std::string &report) {
  // The trailing newlines go first; otherwise the search for the last newline would find the one
  // at the end and erase the whole text. Then the earlier lines, the number up to the first blank,
  // and the detail from " -- " on are removed.
  std::string line = report;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  if (const size_t last = line.rfind('\n'); last != std::string::npos) line.erase(0, last + 1);
  if (const size_t blank = line.find(' '); blank != std::string::npos) line.erase(0, blank + 1);
  if (const size_t detail = line.find(" -- "); detail != std::string::npos) line.resize(detail);
  return line;
}

}  // namespace morix::controller
