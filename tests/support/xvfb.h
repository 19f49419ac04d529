// A private X server for a test: Xvfb started with -displayfd, so that it picks a free display
// number itself and tells it once it accepts connections. No window manager runs on it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// The Xvfb binary, or "" when it is not installed (tests then skip with a message).
inline std::string xvfb_path() {
  for (const char *p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// Starts an X server program with -displayfd, so that it picks a free display number itself and
// tells it once it accepts connections, then the given arguments; its standard streams lead to
// /dev/null and it runs in a process group of its own, so that the terminal's signals are not the
// server's. Its pid, with *display (":N") set; -1 (the server stopped again) when it did not tell
// its number within timeout_ms.
inline pid_t start_x_server(const std::string &path, const std::vector<std::string> &args,
                            int timeout_ms, std::string *display) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // The display number goes to the pipe's write end, which must survive the exec.
    int w = dup(fds[1]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setpgid(0, 0);
    std::vector<std::string> all{path, "-displayfd", std::to_string(w)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(path.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, timeout_ms) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  *display = ":" + number;
  return pid;
}

class Xvfb {
 public:
  Xvfb() = default;
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb &) = delete;
  Xvfb &operator=(const Xvfb &) = delete;

  // Starts the server (1280x1024, 24 bits), with further arguments of Xvfb's (-extension NAME
  // leaves one out); false when it could not be started within ten seconds.
  bool start(const std::vector<std::string> &extra = {}) {
    const std::string path = xvfb_path();
    if (path.empty()) return false;
    std::vector<std::string> args{"-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = start_x_server(path, args, 10000, &display_);
    return pid_ > 0;
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  // ":N", valid after a successful start.
  const std::string &display() const { return display_; }

  // Stops the server at once (SIGKILL), as a crash of the server or the end of a session does.
  void kill_now() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// openbox on a display, the window manager people meet: it decorates, focuses and activates
// windows. The binary, or "" when it is not installed.
inline std::string openbox_path() {
  for (const char *p : {"/usr/bin/openbox", "/usr/local/bin/openbox"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

class WindowManager {
 public:
  WindowManager() = default;
  ~WindowManager() { stop(); }
  WindowManager(const WindowManager &) = delete;
  WindowManager &operator=(const WindowManager &) = delete;

  // Starts openbox on the display and waits until it manages it (it then names itself on the root
  // window); false when it is not installed or did not start within ten seconds. ready() tells
  // whether it manages the display: the caller checks it with its own connection.
  template <typename Ready>
  bool start(const std::string &display, Ready ready) {
    const std::string path = openbox_path();
    if (path.empty()) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      setenv("DISPLAY", display.c_str(), 1);
      execl(path.c_str(), "openbox", "--sm-disable", static_cast<char *>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 1000; ++i) {
      if (ready()) return true;
      usleep(10 * 1000);
    }
    stop();
    return false;
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace testsupport
