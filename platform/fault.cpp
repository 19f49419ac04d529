#include "platform/fault.h"

#include <signal.h>

#include <array>
#include <cstddef>

namespace plat::fault {
namespace {

struct Arming {
  bool armed = false;
  unsigned countdown = 0;
  Mode mode = Mode::Fail;
  int error = 0;
  bool sticky = false;
  bool firing = false;  // sticky and already reached
  unsigned fired = 0;
};

std::array<Arming, static_cast<size_t>(Op::Count)> g_armings;
unsigned g_armed_count = 0;  // fast path: nothing armed
uint32_t g_epoch = 1;

struct Crash {
  bool armed = false;
  unsigned countdown = 0;
  bool torn = false;
  bool happened = false;
  bool stop = false;      // stop the process there instead of freezing the disk
  bool stop_due = false;  // a torn write's half is going down: stop after it
} g_crash;

Arming &slot(Op op) {
  return g_armings[static_cast<size_t>(op)];
}

}  // namespace

void arm(Op op, unsigned nth, Mode mode, int error, bool sticky) {
  Arming &a = slot(op);
  if (!a.armed) ++g_armed_count;
  a.armed = true;
  a.countdown = nth == 0 ? 1 : nth;
  a.mode = mode;
  a.error = error;
  a.sticky = sticky;
  a.firing = false;
}

void disarm(Op op) {
  Arming &a = slot(op);
  if (a.armed) --g_armed_count;
  a.armed = false;
  a.firing = false;
}

void reset() {
  for (auto &a : g_armings) a = Arming{};
  g_armed_count = 0;
  g_crash = Crash{};
}

void arm_crash(unsigned nth, bool torn) {
  g_crash = Crash{true, nth == 0 ? 1 : nth, torn, false, false, false};
}

void arm_stop(unsigned nth, bool torn) {
  g_crash = Crash{true, nth == 0 ? 1 : nth, torn, false, true, false};
}

bool crashed() {
  return g_crash.happened;
}

uint32_t crash_write(uint32_t count) {
  if (!g_crash.armed) return count;
  if (g_crash.happened) return 0;
  if (--g_crash.countdown > 0) return count;
  g_crash.happened = true;
  if (g_crash.stop && !g_crash.torn) raise(SIGSTOP);
  g_crash.stop_due = g_crash.stop && g_crash.torn;
  return g_crash.torn ? count / 2 : 0;
}

unsigned fired(Op op) {
  return slot(op).fired;
}

Outcome check(Op op) {
  if (g_armed_count == 0) return {};
  Arming &a = slot(op);
  if (!a.armed) return {};
  if (!a.firing) {
    if (--a.countdown > 0) return {};
    if (a.sticky) {
      a.firing = true;
    } else {
      a.armed = false;
      --g_armed_count;
    }
  }
  ++a.fired;
  return Outcome{true, a.mode, a.error};
}

void after_torn_write() {
  if (!g_crash.stop_due) return;
  g_crash.stop_due = false;
  raise(SIGSTOP);
}

void reclaim_discardable() {
  ++g_epoch;
}
uint32_t reclaim_epoch() {
  return g_epoch;
}

}  // namespace plat::fault
