// Running part of a test in a child process, as another program of the user would.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

// Runs fn in a child and returns its pid; the child ends with fn's result through exit (not _exit),
// so that it leaves the shared instance the way programs do.
template <typename Fn>
pid_t spawn(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) std::exit(fn());
  return pid;
}

inline int exit_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
