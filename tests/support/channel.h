// One-byte messages between a test and the processes it starts.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

struct Channel {
  int fd[2];
  Channel() { EXPECT_EQ(pipe(fd), 0); }
  ~Channel() {
    close(fd[0]);
    if (fd[1] >= 0) close(fd[1]);
  }
  void say() const {
    char c = 1;
    EXPECT_EQ(write(fd[1], &c, 1), 1);
  }
  // False when nothing comes for long: a peer that failed early must not hang the test.
  bool hear() const {
    pollfd p{fd[0], POLLIN, 0};
    char c = 0;
    return poll(&p, 1, 30000) == 1 && read(fd[0], &c, 1) == 1;
  }
  // Without waiting; also true once every other writer has gone (see leave_saying).
  bool heard() const {
    pollfd p{fd[0], POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  // In every process but the one that says: so that its end, however it comes, is heard.
  void leave_saying() {
    close(fd[1]);
    fd[1] = -1;
  }
};

}  // namespace testsupport
