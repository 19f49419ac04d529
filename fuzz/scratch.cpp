#include "fuzz/scratch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fuzz {
namespace {

std::string *g_dir = nullptr;

[[noreturn]] void fail(const char *what) {
  std::perror(what);
  std::abort();
}

void remove_at_exit() {
  std::error_code ec;
  std::filesystem::remove_all(*g_dir, ec);
}

// A crash or a timeout ends the process through _exit or a signal, past atexit. The watcher is a
// shell in a session of its own that reads a pipe only this process writes: the read ends when the
// process is gone, however it went, and the shell removes the folder.
void watch(const std::string &dir) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
  const char *path = dir.c_str();
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // The process may have threads: only calls that are safe after fork, then exec.
    setsid();
    dup2(ends[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execl("/bin/sh", "sh", "-c", "cat > /dev/null; exec rm -rf -- \"$1\"", "sh", path,
          static_cast<char *>(nullptr));
    _exit(127);
  }
  // The writing end stays open, unused, as long as the process lives; exec closes it in children.
  close(ends[0]);
}

}  // namespace

const std::string &scratch_dir() {
  if (g_dir != nullptr) return *g_dir;
  const char *base = std::getenv("TMPDIR");
  std::string templ =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/morix-fuzz-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) fail("mkdtemp");
  g_dir = new std::string(templ);
  watch(*g_dir);
  std::atexit(remove_at_exit);
  return *g_dir;
}

void empty_scratch_dir() {
  std::error_code ec;
  std::vector<std::filesystem::path> left;
  for (std::filesystem::directory_iterator it(scratch_dir(), ec), end; !ec && it != end;
       it.increment(ec))
    left.push_back(it->path());
  for (const auto &path : left) std::filesystem::remove_all(path, ec);
}

}  // namespace fuzz
