// The window layer's own seat: device input and played events go straight to the layer's input
// path, and waits pass on the platform clock.
#include <time.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/input/seat.h"
#include "platform/window/internal.h"

namespace plat::win {

namespace {

// Played events are not device input: they change the key state as their messages are delivered,
// but never GetAsyncKeyState's device state, so an Escape inside a macro does not look like the
// user's.
class OwnSeat : public input::Seat {
 public:
  void deliver(const InputEvent &e) override { deliver_input_event(e); }
  void play(const input::EventRecord &m) override {
    InputEvent e;
    if (input::from_eventmsg(m, &e)) deliver_input_event(e);
  }
  void wait_until(uint32_t due) override {
    const auto ms = static_cast<int32_t>(due - GetCurrentTime());
    if (ms <= 0) return;
    if (clock::is_virtual()) {
      clock::advance(static_cast<uint32_t>(ms));
      return;
    }
    const int64_t at = clock::monotonic_ns() + int64_t{ms} * 1000000;
    const timespec ts{static_cast<time_t>(at / 1000000000), static_cast<long>(at % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
};

OwnSeat g_own_seat;

}  // namespace

input::Seat &own_seat() {
  return g_own_seat;
}

}  // namespace plat::win
