// A pseudo-terminal for the terminal backend: the test writes to its far end what a terminal would
// send; what the backend draws is read and dropped.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace testsupport {

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(slave, TIOCSWINSZ, &size);
    in_ = fdopen(slave, "r");
    out_ = fdopen(dup(slave), "w");
    drain_ = std::thread([this] {
      char buf[4096];
      while (read(master_, buf, sizeof buf) > 0) {
      }
    });
  }
  ~Pty() {
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    if (drain_.joinable()) drain_.join();  // the read fails once the slave is closed
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return in_ != nullptr && out_ != nullptr; }
  void send(const std::string &bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::FILE *in() const { return in_; }
  std::FILE *out() const { return out_; }

 private:
  int master_ = -1;
  std::FILE *in_ = nullptr, *out_ = nullptr;
  std::thread drain_;
};

}  // namespace testsupport
