// Waiting for what another process or thread does: poll until it is so, with a deadline generous
// enough for sanitizer builds on small machines, so that a test that fails does not hang.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// True as soon as done() is; false when it still is not after the timeout.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(15),
                std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
}

}  // namespace testsupport
