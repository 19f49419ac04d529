// SQLite's malloc and I/O error loop for any test: runs an operation once per failure point of one
// kind of call. Round n arms the n-th call of that kind to fail (and every later one, when
// sticky), runs the step, and lets it check the outcome; the loop ends after the first round in
// which the armed fault did not fire, since the operation then made fewer such calls than n.
//
//   testsupport::fault_loop({Op::Write}, [&](const testsupport::FaultRound &round) {
//     const bool ok = do_the_work();
//     EXPECT_EQ(ok, !round.fired()) << round.n;
//   });
#pragma once

#include <gtest/gtest.h>

#include "platform/fault.h"

namespace testsupport {

struct FaultSpec {
  plat::fault::Op op;
  plat::fault::Mode mode = plat::fault::Mode::Fail;
  int error = 0;  // 0: the call's usual errno
  bool sticky = false;
};

struct FaultRound {
  unsigned n;  // the call of the kind that fails in this round
  plat::fault::Op op;
  unsigned fired_before;
  // True once the armed call has failed in this round.
  bool fired() const { return plat::fault::fired(op) > fired_before; }
};

// Returns the number of failure points: the rounds in which the fault fired (the last, clean round
// is run too). A loop still firing after limit rounds fails the test.
template <typename Step>
unsigned fault_loop(const FaultSpec &spec, Step &&step, unsigned limit = 1000) {
  for (unsigned n = 1; n <= limit; ++n) {
    const FaultRound round{n, spec.op, plat::fault::fired(spec.op)};
    plat::fault::arm(spec.op, n, spec.mode, spec.error, spec.sticky);
    step(round);
    const bool fired = round.fired();
    plat::fault::disarm(spec.op);
    if (!fired) return n - 1;
  }
  ADD_FAILURE() << "the operation still reached the fault after " << limit << " rounds";
  return limit;
}

}  // namespace testsupport
