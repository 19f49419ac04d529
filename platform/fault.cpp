#include "platform/fault.h"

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

Arming &slot(Op op) { return g_armings[static_cast<size_t>(op)]; }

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
}

unsigned fired(Op op) { return slot(op).fired; }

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

void reclaim_discardable() { ++g_epoch; }
uint32_t reclaim_epoch() { return g_epoch; }

}  // namespace plat::fault
