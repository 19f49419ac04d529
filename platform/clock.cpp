#include "platform/clock.h"

#include <time.h>

#include "platform/os.h"

namespace {
bool g_virtual = false;
uint32_t g_virtual_now = 0;
}  // namespace

uint32_t GetCurrentTime() {
  if (g_virtual) return g_virtual_now;
  timespec ts{};
  // The fine monotonic clock: the coarse one ticks only every few milliseconds, which stretches
  // played delays, and the X server stamps its events with this clock in milliseconds.
  plat::os().clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

namespace plat::clock {
int64_t monotonic_ns() {
  timespec ts{};
  plat::os().clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void use_virtual(uint32_t start_ms) {
  g_virtual = true;
  g_virtual_now = start_ms;
}
void use_real() {
  g_virtual = false;
}
bool is_virtual() {
  return g_virtual;
}
void advance(uint32_t ms) {
  g_virtual_now += ms;
}
void set(uint32_t ms) {
  g_virtual_now = ms;
}
}  // namespace plat::clock
