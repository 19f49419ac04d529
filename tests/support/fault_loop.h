// SQLite's malloc and I/O error loop for any test: runs an operation once per failure point of one
// kind of call. Round n arms the n-th call of that kind to fail (and every later one, when
// sticky), runs the step, and lets it check the outcome; the loop ends after the first round in
// which the armed fault did not fire, since the operation then made fewer such calls than n.
//
//   testsupport::fault_loop({Op::Write}, [&](const testsupport::FaultRound &round) {
//     const bool ok = do_the_work();
//     EXPECT_EQ(ok, !round.fired()) << round.n;
//   });
//
// When each round must first set the operation up, and tidy up after it, with no fault armed (the
// set-up and the tidying make calls of the same kind), the step arms the fault itself around the
// operation alone:
//
//   testsupport::fault_loop_with_setup({Op::Write}, [&](testsupport::FaultRound &round) {
//     prepare();
//     const bool ok = round.run([&] { return do_the_work(); });
//     tidy_up();
//     EXPECT_EQ(ok, !round.fired());
//   });
//
// Every round runs under a trace naming the failing call; a fatal failure ends the loop.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <utility>

#include "platform/fault.h"

namespace testsupport {

struct Fault {
  plat::fault::Op op;
  plat::fault::Mode mode = plat::fault::Mode::Fail;
  int error = 0;  // 0: the call's usual errno
  bool sticky = false;
};

inline const char *op_name(plat::fault::Op op) {
  static constexpr const char *kNames[] = {"Alloc", "Lock",      "Open",     "Seek",    "Read",
                                           "Write", "Sync",      "Truncate", "Remove",  "RangeLock",
                                           "Stat",  "Access",    "Rename",   "MakeDir", "Chmod",
                                           "Close", "Readlink",  "ShmOpen",  "ShmSize", "Map",
                                           "Unmap", "ShmUnlink", "Alive",    "Signal",  "Watch"};
  static_assert(std::size(kNames) == std::size_t(plat::fault::Op::Count));
  return kNames[std::size_t(op)];
}

class FaultRound {
 public:
  FaultRound(unsigned round, const Fault &fault) : n(round), op(fault.op), fault_(fault) {}
  FaultRound(const FaultRound &) = delete;
  FaultRound &operator=(const FaultRound &) = delete;

  const unsigned n;  // the call of the kind that fails in this round
  const plat::fault::Op op;

  // True once the armed call has failed in this round.
  bool fired() const { return armed_ ? plat::fault::fired(op) > fired_before_ : fired_; }

  // Runs work with the fault armed, once per round, and returns what it returns.
  template <typename Work>
  decltype(auto) run(Work &&work) {
    EXPECT_FALSE(ran_) << "the fault is armed once a round";
    ran_ = true;
    fired_before_ = plat::fault::fired(op);
    plat::fault::arm(op, n, fault_.mode, fault_.error, fault_.sticky);
    armed_ = true;
    const Disarm after{*this};
    return std::forward<Work>(work)();
  }

  // Ends the loop with this round although the fault fired: what fails from call n on is no longer
  // anything the operation needs (a sticky fault past its last needed call).
  void end_loop() { end_loop_ = true; }

  // For the loop.
  bool ran() const { return ran_; }
  bool ends_loop() const { return end_loop_; }

 private:
  struct Disarm {
    FaultRound &round;
    ~Disarm() {
      round.fired_ = round.fired();
      round.armed_ = false;
      plat::fault::disarm(round.op);
    }
  };

  Fault fault_;
  unsigned fired_before_ = 0;
  bool armed_ = false, fired_ = false, ran_ = false, end_loop_ = false;
};

// Returns the number of failure points: the rounds in which the fault fired (the last, clean round
// is run too, unless a round ended the loop). A loop still firing after limit rounds fails the
// test.
template <typename Step>
unsigned fault_loop_with_setup(const Fault &fault, Step &&step, unsigned limit = 1000) {
  for (unsigned n = 1; n <= limit; ++n) {
    SCOPED_TRACE(testing::Message()
                 << "call " << n << " of " << op_name(fault.op)
                 << (fault.mode == plat::fault::Mode::Short ? " falls short" : " fails")
                 << (fault.sticky ? " and every later one" : ""));
    FaultRound round(n, fault);
    step(round);
    if (testing::Test::HasFatalFailure()) return n;
    if (!round.ran()) {
      ADD_FAILURE() << "the round never ran the operation";
      return n;
    }
    if (!round.fired()) return n - 1;
    if (round.ends_loop()) return n;
  }
  ADD_FAILURE() << "the operation still reached the fault after " << limit << " rounds";
  return limit;
}

// The same loop with the fault armed for the whole step.
template <typename Step>
unsigned fault_loop(const Fault &fault, Step &&step, unsigned limit = 1000) {
  return fault_loop_with_setup(
      fault, [&](FaultRound &round) { round.run([&] { step(round); }); }, limit);
}

}  // namespace testsupport
