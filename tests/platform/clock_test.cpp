// The real clock: the monotonic clock in whole milliseconds, the clock the X server stamps its
// events with.
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <vector>

#include "platform/os.h"

namespace {

uint32_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// Reads the clock until it shows another value than `from`; false if it never moves.
bool next_value(uint32_t from, uint32_t *to) {
  for (long i = 0; i < 200'000'000; ++i) {
    uint32_t t = GetCurrentTime();
    if (t != from) {
      *to = t;
      return true;
    }
  }
  return false;
}

class RealClock : public ::testing::Test {
 protected:
  void SetUp() override { plat::clock::use_real(); }
  void TearDown() override { plat::clock::use_real(); }
};

}  // namespace

TEST_F(RealClock, ReadsTheMonotonicClock) {
  int outside = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t before = monotonic_ms();
    const uint32_t now = GetCurrentTime();
    const uint32_t after = monotonic_ms();
    if (static_cast<uint32_t>(now - before) > static_cast<uint32_t>(after - before)) ++outside;
  }
  EXPECT_EQ(outside, 0);
}

TEST_F(RealClock, StepsByOneMillisecond) {
  // A busy reader sees each millisecond go by unless the processor is taken from it just then; the
  // first change may come after a part of a millisecond, so the step after it is the one measured.
  std::vector<uint32_t> steps;
  bool one_seen = false;
  for (int attempt = 0; attempt < 200 && !one_seen; ++attempt) {
    uint32_t first = 0, second = 0;
    ASSERT_TRUE(next_value(GetCurrentTime(), &first));
    ASSERT_TRUE(next_value(first, &second));
    steps.push_back(second - first);
    one_seen = second - first == 1;
  }
  EXPECT_TRUE(one_seen) << "steps seen: " << testing::PrintToString(steps);
}

// The clock is read through the seam, so a wrapper can stand in for it.
TEST_F(RealClock, IsReadThroughTheSeam) {
  struct Fixed : plat::OsWrapper {
    using OsWrapper::OsWrapper;
    int clock_gettime(clockid_t clock, timespec *now) override {
      seen = clock;
      *now = timespec{4294967, 296'000'123};  // 2^32 ms and a bit: the millisecond clock wraps
      return 0;
    }
    clockid_t seen = CLOCK_REALTIME;
  } fixed(plat::os());
  plat::Os *before = plat::set_os(&fixed);
  EXPECT_EQ(GetCurrentTime(), 0u);
  EXPECT_EQ(plat::clock::monotonic_ns(), int64_t{4294967296000123});
  EXPECT_EQ(fixed.seen, CLOCK_MONOTONIC);
  plat::set_os(before);
}
