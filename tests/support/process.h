// Running part of a test in a child process, as another program of the user would.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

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

// A program run with posix_spawn, stopped (SIGTERM) and reaped when the object goes.
class Child {
 public:
  Child() = default;
  ~Child() { stop(); }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // With out and err, the program's standard output and error go to those files and its standard
  // input is /dev/null; without them it shares the test's. With input, its standard input is a pipe
  // instead, whose writing end *input receives (close it to end the input).
  bool start(const std::string &path, const std::vector<std::string> &args,
             const std::string &out = "", const std::string &err = "", int *input = nullptr) {
    stop();
    std::vector<std::string> strings;
    strings.push_back(path);
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    int pipe_ends[2] = {-1, -1};
    if (input != nullptr && pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (input != nullptr)
      posix_spawn_file_actions_adddup2(&files, pipe_ends[0], 0);
    else if (!out.empty())
      posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (!out.empty())
      posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!err.empty())
      posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    const bool ok = posix_spawn(&pid, path.c_str(), &files, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    if (input != nullptr) {
      close(pipe_ends[0]);
      if (ok)
        *input = pipe_ends[1];
      else
        close(pipe_ends[1]);
    }
    if (!ok) return false;
    pid_ = pid;
    status_ = -1;
    return true;
  }

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  void signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
  }

  // SIGTERM, then wait(). Returns the exit status as wait() does.
  int stop() {
    signal(SIGTERM);
    return wait();
  }

  // Waits for the child to end by itself: its exit code, 128 + the signal that killed it, or -1
  // when there was no child. A child still running after the timeout is killed, so that a
  // hanging program fails the test instead of hanging it. *cpu_ns, when given, receives the user
  // and system time the child used.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(15),
           int64_t *cpu_ns = nullptr) {
    if (pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    rusage ru{};
    pid_t r;
    while ((r = wait4(pid_, &status, WNOHANG, &ru)) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        r = wait4(pid_, &status, 0, &ru);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pid_ = -1;
    if (cpu_ns)
      *cpu_ns = (int64_t{ru.ru_utime.tv_sec} + ru.ru_stime.tv_sec) * 1000000000 +
                (int64_t{ru.ru_utime.tv_usec} + ru.ru_stime.tv_usec) * 1000;
    if (r < 0)
      status_ = -1;
    else if (WIFEXITED(status))
      status_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      status_ = 128 + WTERMSIG(status);
    else
      status_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace testsupport
