// The file stays sound through long random sequences of definitions and deletions, and after a
// failure injected at any allocation, lock, read or write of a definition or a deletion.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "events_helpers.h"
#include "tests/support/fault_loop.h"

namespace {

using dbtest::Bytes;
using evtest::Event;
using evtest::macro_rec;
using plat::fault::Op;

// The data base reads and writes its file at offsets (no seek): Sync and Stat take Seek's place.
const std::vector<Op> kOps = {Op::Alloc, Op::Read, Op::Write, Op::Open, Op::Sync, Op::Stat};

std::string name_of(int16_t ref) {
  char buffer[200] = "";
  DB_GET_NAME(ref, buffer, 150);
  return buffer;
}

class Integrity : public dbtest::DbFixture {
 protected:
  // Every MACRO entry reads back as the events last defined under its name.
  void expect_bodies(const std::map<std::string, std::vector<Event>> &model) {
    for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
      ENTRY e = evtest::entry(i);
      if (e.type != ENTRY_MACRO) continue;
      const std::string name = name_of(e.name);
      auto it = model.find(name);
      ASSERT_NE(it, model.end()) << "entry " << i << " named '" << name << "'";
      ASSERT_EQ(DB_GET_EVENT_START(i, 1), 1) << "entry " << i;
      EXPECT_TRUE(evtest::same(evtest::read_body(), it->second)) << "entry " << i << " " << name;
      DB_GET_EVENT_STOP();
    }
  }
  // Ends the data base, opens the file again and checks it raw and through the library.
  void reopen_and_check(const std::map<std::string, std::vector<Event>> &model,
                        int16_t buffer_size) {
    end();
    const std::string problem = evtest::check_file(read_file());
    ASSERT_EQ(problem, "");
    dbtest::reset_library();
    ASSERT_TRUE(begin("test.mxm", buffer_size)) << "reopen";
    expect_bodies(model);
  }
};

std::vector<Event> random_events(std::mt19937 &rng, size_t bytes) {
  std::vector<Event> out{{EVT_MOUSE_MODE, {uint8_t(rng() & 3), 0}}};
  size_t used = 4 + 4;
  while (used < bytes) {
    size_t n = std::min<size_t>(rng() % 127, bytes - used);
    Bytes data(n);
    for (auto &b : data) b = uint8_t(rng());
    int16_t type = int16_t(1 + rng() % 9);
    out.push_back({type == EVT_END ? int16_t(EVT_SP) : type, data});
    used += n + 2;
  }
  return out;
}

TEST_F(Integrity, RandomDefinitionsAndDeletions) {
  std::mt19937 rng(20261222);
  const int16_t buffer_size = 97;  // odd on purpose: moves and recordings cross pieces
  ASSERT_TRUE(begin_new("test.mxm", buffer_size));
  std::map<std::string, std::vector<Event>> model;
  std::map<int16_t, std::string> live;  // entry number -> name
  int serial = 0, defined = 0, deleted = 0, renamed = 0;
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const unsigned op = rng() % 10;
    if (op < 5 || live.empty()) {
      const size_t size = 4 + rng() % (rng() % 4 == 0 ? 3000 : 300);
      auto events = random_events(rng, size);
      const std::string name = "m" + std::to_string(serial++);
      const uint16_t vk = rng() % 3 == 0 ? 0 : uint16_t('A' + rng() % 26);
      int16_t m = evtest::define(events, macro_rec(name, rng() % 2 ? "APP" : "", vk));
      ASSERT_GE(m, 0) << ::testing::PrintToString(dbtest::errors());
      model[name] = events;
      live[m] = name;
      ++defined;
    } else if (op < 9) {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      ASSERT_EQ(DB_DEL_MACRO(it->first, int16_t(rng() % 2)), 1);
      model.erase(it->second);
      live.erase(it);
      ++deleted;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      const std::string name = "r" + std::to_string(serial++);
      MACRO_REC r = macro_rec(name, "NEW", uint16_t('A' + rng() % 26));
      ASSERT_EQ(DB_REN_MACRO(it->first, &r), 1);
      model[name] = model[it->second];
      model.erase(it->second);
      it->second = name;
      ++renamed;
    }
    // Every change has been written: the file alone must be sound.
    ASSERT_EQ(evtest::check_file(read_file()), "");
    if (step % 25 == 0) expect_bodies(model);
    if (step % 100 == 99) reopen_and_check(model, buffer_size);
  }
  reopen_and_check(model, buffer_size);
  EXPECT_GT(defined, 100);
  EXPECT_GT(deleted, 100);
  EXPECT_GT(renamed, 20);
}

// A file with free space between macros, so that defining fills a FREE piece and deleting with
// rearranging moves a macro.
class FaultLoop : public Integrity {
 protected:
  void SetUp() override {
    Integrity::SetUp();
    ASSERT_TRUE(begin_new("test.mxm", kBuffer));
    std::mt19937 rng(7);
    for (int i = 0; i < 6; ++i) {
      const std::string name = "base" + std::to_string(i);
      model_[name] = random_events(rng, 150 + 40 * i);
      int16_t m = evtest::define(model_[name], macro_rec(name, "APP", uint16_t('A' + i)));
      ASSERT_GE(m, 0);
      mdex_[name] = m;
    }
    ASSERT_EQ(DB_DEL_MACRO(mdex_["base1"], 0), 1);
    ASSERT_EQ(DB_DEL_MACRO(mdex_["base3"], 0), 1);
    model_.erase("base1");
    model_.erase("base3");
    end();
    base_ = read_file();
    ASSERT_EQ(evtest::check_file(base_), "");
    dbtest::reset_library();
  }

  // Runs the operation with the n-th call of op failing, for n = 1, 2, ... until it no longer
  // fires; after each run the file must open and be sound. Returns the number of runs that failed.
  template <typename Prepare, typename Run>
  int loop(Op op, Prepare prepare, Run run) {
    int failures = 0;
    testsupport::fault_loop_with_setup(
        {op},
        [&](testsupport::FaultRound &round) {
          write_file(base_);
          dbtest::reset_library();
          EXPECT_TRUE(begin("test.mxm", kBuffer));
          auto model = model_;
          prepare(model);
          const bool ok = round.run(run);
          if (!ok) ++failures;
          EXPECT_TRUE(ok || round.fired());
          reopen_and_check(model, kBuffer);
        },
        399);
    return failures;
  }

  int define_loop(Op op) {
    std::mt19937 rng(99);
    const auto events = random_events(rng, 160);  // fits base1's piece
    return loop(
        op,
        [&](auto &model) {
          ASSERT_TRUE(evtest::record(events));
          model["new"] = events;
        },
        [&] {
          MACRO_REC r = macro_rec("new", "APP", 'N');
          return DB_DEFINE_MACRO(&r) >= 0;
        });
  }
  // base2 lies between the FREE pieces of base1 and base3: deleting it merges the three, and with
  // free space above 5 % base4 moves down.
  int delete_loop(Op op, const char *victim = "base2") {
    return loop(
        op, [&](auto &) {}, [&] { return DB_DEL_MACRO(mdex_[victim], 1) == 1; });
  }

  static constexpr int16_t kBuffer = 64;
  Bytes base_;
  std::map<std::string, std::vector<Event>> model_;
  std::map<std::string, int16_t> mdex_;
};

TEST_F(FaultLoop, DefineMacro) {
  for (Op op : kOps) EXPECT_GT(define_loop(op), 0) << "op " << int(op);
}

TEST_F(FaultLoop, DeleteMacroWithRearrange) {
  for (Op op : kOps) EXPECT_GT(delete_loop(op), 0) << "op " << int(op);
  // Without a fault the deletion does move a macro.
  end();
  write_file(base_);
  dbtest::reset_library();
  ASSERT_TRUE(begin("test.mxm", kBuffer));
  const ENTRY base4 = evtest::entry(mdex_["base4"]);
  ASSERT_EQ(DB_DEL_MACRO(mdex_["base2"], 1), 1);
  EXPECT_LT(+evtest::entry(mdex_["base4"]).start, +base4.start);
}

// Deleting base5 lets rearranging move base2 down into base1's smaller piece: a copy that overlaps
// its own bytes, which is staged through the end of the file so that no failure leaves a damaged
// body.
TEST_F(FaultLoop, OverlappingMove) {
  for (Op op : kOps) delete_loop(op, "base5");
  // Without a fault the macro does move down, and its body reads as before.
  end();
  write_file(base_);
  dbtest::reset_library();
  ASSERT_TRUE(begin("test.mxm", kBuffer));
  const ENTRY before = evtest::entry(mdex_["base2"]);
  ASSERT_EQ(DB_DEL_MACRO(mdex_["base5"], 1), 1);
  EXPECT_LT(+evtest::entry(mdex_["base2"]).start, +before.start);
  auto model = model_;
  model.erase("base5");
  reopen_and_check(model, kBuffer);
}

// The index block failing to lock anywhere in a definition or a deletion: matching fails instead of
// selecting part of the index, the walk never merges pieces out of order, an unreachable FREE piece
// is kept, and entries that change together are stored together.
TEST_F(FaultLoop, LockFaults) {
  EXPECT_GT(define_loop(Op::Lock), 0);
  EXPECT_GT(delete_loop(Op::Lock), 0);
}

}  // namespace
