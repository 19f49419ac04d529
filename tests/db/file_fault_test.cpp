// Every operation that writes the file, failed at each platform call in turn: the call fails
// cleanly, and afterwards the file opens and keeps the rules of its format (or does not exist).
#include <filesystem>

#include "file_helpers.h"
#include "tests/support/fault_loop.h"

namespace dbtest {
namespace {

using plat::fault::Op;

// Puts four operations that write the file (creating it, growing the index, growing the name
// block, rearranging) through rounds in which the n-th platform call of one kind fails. The setup
// of each round restores the starting state, so no round inherits what an earlier failure left.
// FaultLoops::loop runs the operation, ends the data base and reloads the library, so that the
// check reads the file and not leftover memory. expect_sound_file is the shared part of that check
// and needs a data base already begun.
const Op kOps[] = {Op::Alloc, Op::Lock, Op::Open, Op::Seek, Op::Read, Op::Write};

struct Range {
  int64_t first, last;
};

// The rules every operation keeps: blocks and pieces inside the file space, nothing overlapping.
// After a failure FREE entries may be stale (stores that did not happen): then they must at least
// never hand out bytes of a macro or a block.
void expect_sound_file(bool strict = true) {
  db::Access a;
  const auto &fh = a->file_header;
  const auto &ih = a->index_header;
  const auto &nh = a->name_header;
  // Both ends of a Range are inclusive, and the sums are made in 64 bits so that a damaged start
  // or size cannot wrap into a plausible range.
  std::vector<Range> used = {{ih.start, int64_t{ih.start} + ih.size - 1},
                             {nh.start, int64_t{nh.start} + nh.size - 1}};
  std::vector<Range> pieces;
  int64_t free_total = 0;
  for (int16_t i = 0; i < int16_t(db::entries_in_use()); ++i) {
    ENTRY e;
    ASSERT_TRUE(db::get_entry(i, e));
    if (e.type == ENTRY_FREE) free_total += e.size;
    if (e.type == ENTRY_MACRO) used.push_back({e.start, int64_t{e.start} + e.size - 1});
    // In strict mode a FREE piece counts as used space and may overlap nothing; otherwise it is
    // set aside for the allocation check at the end.
    if (e.type == ENTRY_FREE)
      (strict ? used : pieces).push_back({e.start, int64_t{e.start} + e.size - 1});
  }
  EXPECT_GE(+fh.free, 0);
  EXPECT_LE(+fh.free, +fh.eof - 1152);
  if (strict) {
    EXPECT_LE(+fh.free, free_total);  // merges take in bytes that were never counted
  }
  auto apart = [](Range x, Range y) { return x.last < y.first || y.last < x.first; };
  for (size_t i = 0; i < used.size(); ++i) {
    EXPECT_GE(used[i].first, 128) << i;
    EXPECT_LT(used[i].last, +fh.eof) << i;
    for (size_t j = i + 1; j < used.size(); ++j)
      EXPECT_TRUE(apart(used[i], used[j])) << i << " " << j;
  }
  for (const Range &p : pieces) {
    const int32_t length = int32_t(p.last - p.first + 1);
    if (length <= 0) continue;
    // Asking for exactly the length of a stale piece invites the allocator to hand out that piece,
    // which is where an overlap would show.
    const int32_t at = db::allocate_space(length);
    ASSERT_GE(at, 128);
    for (const Range &u : used)
      EXPECT_TRUE(apart({at, int64_t{at} + length - 1}, u)) << "handed out " << at;
  }
}

class FaultLoops : public DbFixture {
 protected:
  // Runs body with the n-th call of op failing, for n = 1, 2, ... until no fault fires; each round
  // starts from a library just loaded and checks with the data base ended.
  template <typename Setup, typename Body, typename Check>
  void loop(Op op, Setup setup, Body body, Check check) {
    testsupport::fault_loop_with_setup(
        {op},
        [&](testsupport::FaultRound &round) {
          reset_library();
          setup();
          const bool ok = round.run(body);
          DB_END();
          reset_library();
          check(ok, round.fired());
          // A fatal assertion in setup or check leaves only that lambda, so the round has to stop
          // here itself.
          if (HasFatalFailure()) return;
          // The round without a fault must succeed, or a body that always fails would go
          // unnoticed.
          if (!round.fired()) {
            EXPECT_TRUE(ok) << "the operation fails without a fault";
          }
        },
        499);
  }
};

TEST_F(FaultLoops, BeginOfANewFile) {
  const Bytes sound = new_file_bytes();
  for (Op op : kOps) {
    loop(
        op, [&] { std::filesystem::remove(path()); }, [&] { return begin(); },
        [&](bool, bool) {
          // A failed creation may leave no file, but a file that is there must equal a finished
          // new one byte for byte.
          if (!exists()) return;
          EXPECT_EQ(read_file(), sound);
          ASSERT_TRUE(begin());
          EXPECT_EQ(DB_GET_MAX_MDEX(), 10);
          expect_sound_file();
          DB_END();
        });
  }
}

TEST_F(FaultLoops, GrowthOfTheIndex) {
  ASSERT_TRUE(begin_new());
  HOTKEY_REC r{};
  r.function = HK_DEBUG;
  while (DB_GET_MAX_MDEX() < 19) ASSERT_EQ(DB_ADD_HOTKEY(&r), 1);
  end();
  const Bytes full = read_file();
  for (Op op : kOps) {
    loop(
        op,
        [&] {
          write_file(full);
          ASSERT_TRUE(begin());
        },
        [&] {
          HOTKEY_REC k{};
          k.key = key('X', KEY_DOWN);
          k.function = HK_RECORD;
          k.flags = HOTKEY_UNIVERSAL;
          return DB_ADD_HOTKEY(&k) == 1;
        },
        [&](bool ok, bool fired) {
          ASSERT_TRUE(begin());
          expect_sound_file();
          HOTKEY_REC got{};
          for (int16_t i = 0; i < 10; ++i) ASSERT_EQ(DB_GET_HOTKEY(i, &got), 1) << i;
          // A fault can fire and the operation still succeed; then too the hotkey must be in the
          // file.
          if (ok || !fired) {
            // One add takes the count from 19 to 21, so the growth uses an entry besides the
            // hotkey's own.
            EXPECT_EQ(DB_GET_MAX_MDEX(), 21);
            EXPECT_EQ(DB_HOTKEY(key('X', KEY_DOWN), ""), HK_RECORD);
          }
          DB_END();
        });
  }
}

TEST_F(FaultLoops, GrowthOfTheNameBlock) {
  ASSERT_TRUE(begin_new());
  {
    db::Access a;
    ASSERT_EQ(db::add_name(std::string(505, 'n').c_str()), 0);
    ASSERT_EQ(db::write_pending(), 1);
  }
  end();
  const Bytes full = read_file();
  for (Op op : kOps) {
    loop(
        op,
        [&] {
          write_file(full);
          ASSERT_TRUE(begin());
        },
        [&] {
          HOTKEY_REC k{};
          k.key = key('X', KEY_DOWN);
          k.function = HK_RECORD;
          std::strcpy(k.appl, "APPLICATION");
          return DB_ADD_HOTKEY(&k) == 1;
        },
        [&](bool ok, bool fired) {
          ASSERT_TRUE(begin());
          expect_sound_file();
          char name[100];
          ASSERT_EQ(DB_GET_NAME(0, name, 96), 1);
          EXPECT_EQ(std::string(name), std::string(96, 'n'));
          if (ok || !fired) {
            EXPECT_EQ(DB_HOTKEY(key('X', KEY_DOWN), "APPLICATION"), HK_RECORD);
          }
          DB_END();
        });
  }
}

TEST_F(FaultLoops, RearrangingWithAMove) {
  ASSERT_TRUE(begin_new());
  Bytes body(300);
  // The pattern repeats only after 256 bytes, so a piece of 128 copied to the wrong place shows up
  // in the comparison.
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 5 + 1);
  {
    db::Access a;
    a->buffer_size = 128;  // the move takes three pieces
    a->file_header.eof = 3000;
    ASSERT_EQ(db::file_write(body.data(), 2400, 300), 300);
    // The macro will lie at 2400 to 2699, between free pieces at 2000 to 2399 and 2705 to 2999;
    // bytes 2700 to 2704 belong to none of them.
    ASSERT_EQ(db::release_space(2000, 400), 1);
    ASSERT_EQ(db::release_space(2705, 295), 1);
  }
  add_macro("moved", "", key(0), true, 2400, 300);
  {
    db::Access a;
    ASSERT_EQ(db::write_pending(), 1);
  }
  end();
  const Bytes start = read_file();
  for (Op op : kOps) {
    loop(
        op,
        [&] {
          write_file(start);
          ASSERT_TRUE(begin("test.mxm", 128));
        },
        [&] {
          db::Access a;
          return db::rearrange(true) >= 0;
        },
        [&](bool, bool fired) {
          ASSERT_TRUE(begin()) << ::testing::PrintToString(errors());
          expect_sound_file(!fired);
          // Entries 0 to 9 are the default hotkeys and 10 and 11 the two free pieces, so the macro
          // is entry 12.
          ENTRY m = get(12);
          ASSERT_EQ(+m.type, ENTRY_MACRO);
          ASSERT_EQ(+m.size, 300);
          Bytes f = read_file();
          ASSERT_GE(f.size(), size_t(+m.start) + 300);
          EXPECT_TRUE(std::equal(body.begin(), body.end(), f.begin() + +m.start))
              << "body at " << +m.start;
          if (!fired) {
            EXPECT_EQ(+m.start, 2000);
          } else {
            // The new place, 2000 to 2299, does not touch the old body at 2400, so whichever start
            // the entry holds after a failure, the full body must be there.
            EXPECT_TRUE(+m.start == 2000 || +m.start == 2400) << +m.start;
          }
          DB_END();
        });
  }
}

}  // namespace
}  // namespace dbtest
