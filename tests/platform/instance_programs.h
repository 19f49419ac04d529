// Programs of one shared instance of "platformtest", each a process of its own, for the tests of
// the segment and its lock: started with fork, told when to go on, stopped, killed, and read back
// through their exit status and what they wrote to standard error.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/instance.h"
#include "platform/os.h"
#include "tests/support/channel.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace instancetest {

constexpr size_t kPayload = 4096;
constexpr uint32_t kLayout = 9;

inline plat::instance::Attached attach() {
  return plat::instance::attach("platformtest", kPayload, kLayout);
}

// Says what attach() gave: bit 0 shared, bit 1 fresh.
inline int attached_as(const plat::instance::Attached &a) {
  return (a.shared ? 1 : 0) | (a.fresh ? 2 : 0);
}

// A seam that tells of one process that it started at another time: its pid is another
// process's now, as far as this program can see.
class ReusedPid : public plat::OsWrapper {
 public:
  explicit ReusedPid(pid_t pid) : OsWrapper(plat::os()), pid_(pid) {}
  uint64_t start_time(pid_t pid) override {
    const uint64_t real = target().start_time(pid);
    return pid == pid_ ? real + 1 : real;
  }

 private:
  pid_t pid_;
};

// A process that stops itself (SIGSTOP) just before the first call of a kind through the seam.
class StopBefore : public plat::OsWrapper {
 public:
  enum Call { Write, ShmSize, Map };
  explicit StopBefore(Call call) : OsWrapper(plat::os()), call_(call) {}
  ssize_t write(int fd, const void *buffer, size_t count) override {
    stop_at(Write);
    return target().write(fd, buffer, count);
  }
  int shm_size(int fd, off_t length) override {
    stop_at(ShmSize);
    return target().shm_size(fd, length);
  }
  void *mmap(void *address, size_t length, int protection, int flags, int fd,
             off_t offset) override {
    if (fd >= 0) stop_at(Map);
    return target().mmap(address, length, protection, flags, fd, offset);
  }

 private:
  void stop_at(Call call) {
    if (call != call_ || stopped_) return;
    stopped_ = true;
    kill(getpid(), SIGSTOP);
  }
  Call call_;
  bool stopped_ = false;
};

class InstancePrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = "programs-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("MORIX_INSTANCE", instance_.c_str(), 1);
  }
  void TearDown() override {
    for (pid_t p : children_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    shm_unlink(segment().c_str());
    unsetenv("MORIX_INSTANCE");
  }

  std::string segment() const {
    return "/morix-platformtest-" + std::to_string(geteuid()) + "-" + instance_;
  }
  // The warning of a program that goes on with a private instance.
  std::string warning(const std::string &what) const {
    return "morix: shared instance " + segment() + ": " + what + "; using a private instance\n";
  }
  std::string stderr_of(int n) const { return folder_.file("stderr-" + std::to_string(n)); }

  // Runs body in a child whose standard error goes to stderr_of(n); the child ends with body's
  // result through exit, as programs do. The test kills it at the end if it is still there.
  template <typename Body>
  pid_t start(int n, Body body) {
    const std::string err = stderr_of(n);
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, 2) != 2) _exit(100);
      std::exit(body());
    }
    children_.push_back(pid);
    return pid;
  }

  // The exit status of a child started here (-1 when it did not exit by itself).
  int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    forget(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits until the child has stopped itself.
  static bool stopped(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
  }

  void kill_child(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    forget(pid);
  }

  std::string said(int n) const { return testsupport::read_text(stderr_of(n)); }

 private:
  void forget(pid_t pid) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
      if (*it == pid) {
        children_.erase(it);
        return;
      }
    }
  }

  std::string instance_;
  testsupport::TempFolder folder_{"morix-instance"};
  std::vector<pid_t> children_;
};

}  // namespace instancetest
