// The system clock in milliseconds, real or virtual.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 32 bits.
uint32_t GetCurrentTime();

namespace plat::clock {
// The monotonic clock in nanoseconds, always the real one: for waits on real devices.
int64_t monotonic_ns();
// A virtual clock stands still until a test advances it.
void use_virtual(uint32_t start_ms = 0);
void use_real();
bool is_virtual();
void advance(uint32_t ms);
void set(uint32_t ms);
}  // namespace plat::clock
