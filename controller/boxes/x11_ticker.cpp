/*
 * Calls a function four times a second from the desktop's loop, through a timer descriptor that is
 * made on the first set(true) and afterwards only armed or disarmed.
 */
#include "controller/boxes/x11_ticker.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "platform/x11/x11.h"

namespace morix::controller {

X11Ticker::X11Ticker(std::function<void()> tick) : tick_(std::move(tick)) {}

X11Ticker::~X11Ticker() {
  if (fd_ >= 0) {
    // Unwatched before it is closed, as the callback uses this object and the number may be
    // reused.
    plat::x11::unwatch_fd(fd_);
    close(fd_);
  }
}

void X11Ticker::set(bool on) {
  if (fd_ < 0) {
    if (!on) return;
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) return;
    plat::x11::watch_fd(fd_, [this] {
      uint64_t n;
      // Reading takes the expiry count and makes the descriptor unreadable again, so the loop does
      // not wake at once; ticks missed meanwhile become one call.
      [[maybe_unused]] const ssize_t r = read(fd_, &n, sizeof n);
      if (tick_) tick_();
    });
  }
  // 250000000 ns is a quarter of a second, for the first tick and the interval; an all-zero value
  // disarms the timer.
  const itimerspec every = on ? itimerspec{{0, 250000000}, {0, 250000000}} : itimerspec{};
  timerfd_settime(fd_, 0, &every, nullptr);
}

}  // namespace morix::controller
