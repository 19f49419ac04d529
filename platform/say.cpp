#include "platform/say.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace plat {

namespace {
std::mutex g_mutex;
std::string g_prefix = "morix: ";  // GUARDED_BY(g_mutex)
}  // namespace

void set_message_prefix(const std::string &prefix) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_prefix = prefix;
}

std::string message_prefix() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_prefix;
}

void say(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // One write, so that a line of another thread cannot come in between its parts.
  const std::string line = message_prefix() + text;
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace plat
