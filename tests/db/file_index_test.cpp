// Index and name blocks: entries, names, file space, growth, moving data, rearranging, write-back.
#include <filesystem>

#include "file_helpers.h"
#include "tests/support/fault_loop.h"

namespace dbtest {
namespace {

using Errors = std::vector<int16_t>;

class IndexBlocks : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    ASSERT_TRUE(begin_new());
  }
  // Fills a new file's index up to its 19 slots with hotkeys without a key.
  void fill_index() {
    HOTKEY_REC r{};
    r.function = HK_DEBUG;
    while (DB_GET_MAX_MDEX() < 19) ASSERT_EQ(DB_ADD_HOTKEY(&r), 1);
  }
  db::DbState &s() { return raw(); }
};

TEST_F(IndexBlocks, GetEntryInRangeOnly) {
  ENTRY e;
  std::memset(&e, 0x5A, sizeof e);
  EXPECT_EQ(DB_GET_ENTRY(-1, &e), 0);
  EXPECT_EQ(DB_GET_ENTRY(10, &e), 0);
  EXPECT_EQ(+e.type, 0x5A);  // untouched
  EXPECT_EQ(DB_GET_ENTRY(9, &e), 1);
  EXPECT_EQ(+e.type, ENTRY_HOTKEY);
  EXPECT_EQ(+e.key.vk, 'L');
  EXPECT_EQ(DB_GET_MAX_MDEX(), 10);
  plat::fault::arm(plat::fault::Op::Lock, 1);
  clear_errors();
  EXPECT_EQ(DB_GET_ENTRY(0, &e), 0);
  EXPECT_EQ(errors(), Errors{7053});
}

TEST_F(IndexBlocks, GetNameOfReferences) {
  char buffer[100] = "junk";
  EXPECT_EQ(DB_GET_NAME(-1, buffer, 96), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(DB_GET_NAME(-2, buffer, 96), 1);
  EXPECT_STREQ(buffer, "Universal");
  EXPECT_EQ(DB_GET_NAME(-10, buffer, 96), 1);
  EXPECT_STREQ(buffer, "Popup macro control box");
  EXPECT_EQ(DB_GET_NAME(-15, buffer, 96), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(DB_GET_NAME(-2, buffer, 4), 1);
  EXPECT_STREQ(buffer, "Uni");  // a loaded text holds at most max - 1 characters
  EXPECT_EQ(DB_GET_NAME(0, nullptr, 96), 1);

  int16_t ref;
  {
    db::Access a;
    ref = db::add_name("ABCDEFGHIJKLMNOPQRST");
  }
  EXPECT_EQ(ref, 0);
  EXPECT_EQ(DB_GET_NAME(ref, buffer, 16), 1);
  EXPECT_STREQ(buffer, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(DB_GET_NAME(5, buffer, 96), 1);
  EXPECT_STREQ(buffer, "FGHIJKLMNOPQRST");
  EXPECT_EQ(DB_GET_NAME(21, buffer, 96), 0);  // = next
  EXPECT_STREQ(buffer, "");
  plat::fault::arm(plat::fault::Op::Lock, 1);
  clear_errors();
  EXPECT_EQ(DB_GET_NAME(0, buffer, 96), 0);
  EXPECT_EQ(errors(), Errors{7060});
}

TEST_F(IndexBlocks, UnterminatedNameEndsAtTheBlocksEnd) {
  {
    db::Access a;
    uint8_t *b = a->name_block.lock();
    std::memset(b, 'x', 512);
    a->name_block.unlock();
    a->name_header.next = 512;
  }
  char buffer[200];
  EXPECT_EQ(DB_GET_NAME(500, buffer, 96), 1);
  EXPECT_EQ(std::string(buffer), std::string(12, 'x'));
  EXPECT_EQ(DB_GET_NAME(511, buffer, 96), 1);
  EXPECT_EQ(std::string(buffer), "x");
}

TEST_F(IndexBlocks, StoreAndAddEntriesKeepOnlyTheirBits) {
  ENTRY e = entry(ENTRY_MACRO, 5000, 10);
  e.attr = 0xFFFF;
  std::memset(e.reserved, 0xEE, 4);
  int16_t n = add_raw(e);
  EXPECT_EQ(n, 10);
  ENTRY got = get(n);
  EXPECT_EQ(+got.attr, 3);
  EXPECT_EQ(got.reserved[0], 0);
  {
    db::Access a;
    EXPECT_EQ(db::store_entry(n, e), 1);  // stored as given
    EXPECT_EQ(db::store_entry(11, e), 0);
    EXPECT_EQ(db::store_entry(-1, e), 0);
  }
  EXPECT_EQ(+get(n).attr, 0xFFFF);
}

TEST_F(IndexBlocks, AddingTheTwentiethEntryGrowsTheIndex) {
  fill_index();
  ASSERT_EQ(DB_GET_MAX_MDEX(), 19);
  EXPECT_EQ(add_raw(entry(ENTRY_HOTKEY)), 20);
  EXPECT_EQ(+s().file_header.eof, 2176);
  EXPECT_EQ(+s().file_header.free, 512);
  EXPECT_EQ(+s().index_header.start, 1152);
  EXPECT_EQ(+s().index_header.size, 1024);
  EXPECT_EQ(+s().index_header.max_entries, 39);
  ENTRY old = get(19);
  EXPECT_EQ(+old.type, ENTRY_FREE);
  EXPECT_EQ(+old.start, 128);
  EXPECT_EQ(+old.size, 512);
  EXPECT_EQ(+old.appl, -1);
  EXPECT_EQ(+old.name, -1);
  // The growth has written everything; the file opens with the new index.
  Bytes b = read_file();
  EXPECT_EQ(get32(b, 10), 2176u);
  EXPECT_EQ(get32(b, 66), 1152u);
  EXPECT_EQ(get16(b, 70), 1024);
  end();
  reset_library();
  ASSERT_TRUE(begin());
  EXPECT_EQ(DB_GET_MAX_MDEX(), 21);
  EXPECT_EQ(+get(19).type, ENTRY_FREE);
}

TEST_F(IndexBlocks, UnusedSlotsAreReusedOnlyWhenFull) {
  ASSERT_EQ(DB_DEL_HOTKEY(3), 1);
  EXPECT_EQ(add_raw(entry(ENTRY_HOTKEY)), 10);
  fill_index();
  EXPECT_EQ(add_raw(entry(ENTRY_HOTKEY)), 3);
  EXPECT_EQ(+s().index_header.size, 512);
}

TEST_F(IndexBlocks, BlocksGrowNoFurtherThan16384Bytes) {
  {
    db::Access a;
    ASSERT_TRUE(a->index_block.realloc(16384, true));
    a->index_header.size = 16384;
    a->index_header.max_entries = uint16_t(16384 / 26);
    a->index_header.num_entries = a->index_header.max_entries;
    a->file_header.eof = 128 + 16384 + 1024;
  }
  clear_errors();
  EXPECT_EQ(add_raw(entry(ENTRY_HOTKEY)), MDEX_NONE);
  EXPECT_EQ(errors(), Errors{7043});
}

TEST_F(IndexBlocks, FirstFitAllocationFromTheLowEnd) {
  db::Access a;
  a->file_header.eof = 1502;
  a->file_header.free = 350;
  store_raw(4, entry(ENTRY_FREE, 1152, 50));
  store_raw(5, entry(ENTRY_FREE, 1202, 200));
  store_raw(6, entry(ENTRY_FREE, 1402, 100));
  EXPECT_EQ(db::allocate_space(100), 1202);
  EXPECT_EQ(+get(5).start, 1302);
  EXPECT_EQ(+get(5).size, 100);
  EXPECT_EQ(+a->file_header.free, 250);
  EXPECT_EQ(db::allocate_space(50), 1152);  // an exact fit becomes UNUSED
  EXPECT_EQ(+get(4).type, ENTRY_UNUSED);
  EXPECT_EQ(+get(4).size, 0);
  EXPECT_EQ(db::allocate_space(101), 1502);  // none large enough: at eof
  EXPECT_EQ(+a->file_header.eof, 1603);
  EXPECT_EQ(db::allocate_space(0), -1);
  EXPECT_EQ(db::allocate_space(-5), -1);
}

TEST_F(IndexBlocks, FreeEntriesThatFailTheCheckAreDiscarded) {
  db::Access a;
  a->file_header.eof = 3000;
  a->file_header.free = 1000;
  struct {
    const char *what;
    ENTRY e;
  } bad[] = {
      {"below 128", entry(ENTRY_FREE, 100, 100)},
      {"in the index block", entry(ENTRY_FREE, 600, 100)},
      {"in the name block", entry(ENTRY_FREE, 1100, 100)},
      {"past eof", entry(ENTRY_FREE, 2950, 100)},
      {"over a macro", entry(ENTRY_FREE, 2000, 100)},
      {"over another FREE", entry(ENTRY_FREE, 2500, 100)},
  };
  for (int i = 0; i < 6; ++i) store_raw(int16_t(i), bad[i].e);
  store_raw(6, entry(ENTRY_MACRO, 2050, 10));
  store_raw(7, entry(ENTRY_FREE, 2550, 100));
  store_raw(8, entry(ENTRY_FREE, 1500, 100));
  // Entry 7 overlapped entry 5; once 5 is discarded, 7 is sound and serves first.
  EXPECT_EQ(db::allocate_space(100), 2550);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(bad[i].what);
    EXPECT_EQ(get(int16_t(i)).type, ENTRY_UNUSED);
  }
  EXPECT_EQ(+a->file_header.free, 900);  // discarded pieces are not counted off
  EXPECT_EQ(db::allocate_space(100), 1500);
}

TEST_F(IndexBlocks, ReleasedSpaceBecomesAFreeEntry) {
  db::Access a;
  a->file_header.eof = 2000;
  EXPECT_EQ(db::release_space(1500, 100), 1);
  ENTRY e = get(10);
  EXPECT_EQ(+e.type, ENTRY_FREE);
  EXPECT_EQ(+e.start, 1500);
  EXPECT_EQ(+e.size, 100);
  EXPECT_EQ(+e.key.vk, 0);
  EXPECT_EQ(+a->file_header.free, 100);
}

TEST_F(IndexBlocks, NamesAppendWhileASpareByteRemains) {
  db::Access a;
  EXPECT_EQ(db::add_name(""), -1);
  EXPECT_EQ(db::add_name(nullptr), -1);
  EXPECT_EQ(db::add_name("alpha"), 0);
  EXPECT_EQ(db::add_name("beta-gamma"), 6);  // 10 characters at 6..15, zero at 16
  std::string filler(512 - 17 - 12 - 1, 'f');
  EXPECT_EQ(db::add_name(filler.c_str()), 17);
  EXPECT_EQ(+a->name_header.next, 500);
  ASSERT_EQ(db::release_name(6), 1);
  EXPECT_EQ(+a->name_header.next, 500);
  // next + 12 < size: appended.
  EXPECT_EQ(db::add_name("0123456789A"), 500);
  EXPECT_EQ(+a->name_header.next, 512);
  ASSERT_EQ(db::release_name(500), 1);
  EXPECT_EQ(+a->name_header.next, 512);  // next never moves back
}

TEST_F(IndexBlocks, NamesFillGapsThenGrowTheBlock) {
  db::Access a;
  EXPECT_EQ(db::add_name("alpha"), 0);
  EXPECT_EQ(db::add_name("0123456789"), 6);
  std::string filler(512 - 17 - 11 - 1, 'f');
  EXPECT_EQ(db::add_name(filler.c_str()), 17);
  ASSERT_EQ(+a->name_header.next, 501);
  ASSERT_EQ(db::release_name(6), 1);
  // next + 11 = size: no append; the gap at 6 (preceded by alpha's zero) takes it.
  EXPECT_EQ(db::add_name("abcdefghij"), 6);
  EXPECT_EQ(+a->name_header.next, 501);
  // The tail run after the last name is a gap too: the name reaches next and moves it.
  EXPECT_EQ(db::add_name("ABCDEFGHIJ"), 501);
  EXPECT_EQ(+a->name_header.next, 512);
  // No room anywhere: the name block grows, names keep their offsets.
  EXPECT_EQ(db::add_name("grown"), 512);
  EXPECT_EQ(+a->name_header.size, 1024);
  EXPECT_EQ(+a->name_header.start, 1152);
  EXPECT_EQ(+a->file_header.eof, 2176);
  char buffer[100];
  EXPECT_EQ(db::get_name(6, buffer, 96), 1);
  EXPECT_STREQ(buffer, "abcdefghij");
  ENTRY old = get(10);
  EXPECT_EQ(+old.type, ENTRY_FREE);
  EXPECT_EQ(+old.start, 640);
  EXPECT_EQ(+old.size, 512);
}

TEST_F(IndexBlocks, AGapAtTheBlocksStartBeginsAtOffsetOne) {
  db::Access a;
  EXPECT_EQ(db::add_name("alpha"), 0);
  EXPECT_EQ(db::add_name("0123456789"), 6);
  std::string filler(489, 'f');
  EXPECT_EQ(db::add_name(filler.c_str()), 17);
  ASSERT_EQ(+a->name_header.next, 507);
  ASSERT_EQ(db::release_name(0), 1);
  // Zeros at 0..5: offset 0 starts no run, so the five zeros 1..5 hold a name of four.
  EXPECT_EQ(db::add_name("abcd"), 1);
  EXPECT_EQ(+a->name_header.next, 507);
  char buffer[100];
  EXPECT_EQ(db::get_name(1, buffer, 96), 1);
  EXPECT_STREQ(buffer, "abcd");
}

TEST_F(IndexBlocks, NameGrowthFailureGivesMinus998) {
  db::Access a;
  std::string filler(510, 'f');
  ASSERT_EQ(db::add_name(filler.c_str()), 0);
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  clear_errors();
  EXPECT_EQ(db::add_name("more"), db::kNameFail);
  EXPECT_EQ(errors(), Errors{7046});
}

TEST_F(IndexBlocks, MoveDataCopiesTowardsLowerOffsets) {
  db::Access a;
  a->buffer_size = 7;  // several pieces
  Bytes body(100);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i + 1);
  ASSERT_EQ(db::file_write(body.data(), 1200, 100), 100);
  a->file_header.eof = 1300;
  EXPECT_EQ(db::move_data(1160, 1200, 100), 1);
  Bytes f = read_file();
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(f[1160 + i], uint8_t(i + 1)) << i;
  EXPECT_EQ(db::move_data(1160, 1160, 100), 1);
  EXPECT_EQ(db::move_data(1160, 1200, 0), 1);
  struct {
    const char *what;
    int32_t destination, source, length;
  } refused[] = {{"destination below 128", 100, 1200, 10}, {"source below 128", 127, 127, 10},
                 {"negative length", 1160, 1200, -1},      {"upwards", 1200, 1160, 10},
                 {"source past eof", 1160, 1250, 100},     {"into the name block", 1100, 1200, 10},
                 {"out of the index", 1160, 300, 10}};
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    clear_errors();
    EXPECT_EQ(db::move_data(c.destination, c.source, c.length), 0);
    EXPECT_EQ(errors(), Errors{7062});
  }
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  EXPECT_EQ(db::move_data(1160, 1200, 10), 0);
  EXPECT_EQ(errors(), (Errors{7016, 7062}));
  plat::fault::arm(plat::fault::Op::Lock, 1);
  EXPECT_EQ(db::move_data(1160, 1200, 10), 0);
  EXPECT_EQ(errors(), (Errors{7057, 7062}));
  plat::fault::arm(plat::fault::Op::Read, 1);
  EXPECT_EQ(db::move_data(1160, 1201, 10), 0);
  EXPECT_EQ(errors(), (Errors{EIO, 7111, 7062}));
}

class Rearranging : public IndexBlocks {
 protected:
  void SetUp() override {
    IndexBlocks::SetUp();
    db::Access a;
    a->file_header.eof = 3000;
  }
  int16_t free_piece(int32_t start, int32_t size) {
    db::Access a;
    EXPECT_EQ(db::release_space(start, size), 1);
    return int16_t(DB_GET_MAX_MDEX() - 1);
  }
};

TEST_F(Rearranging, NeighboursWithinTenBytesMerge) {
  int16_t a = free_piece(2000, 100);  // [2000, 2099]
  int16_t b = free_piece(2105, 95);   // [2105, 2199]
  add_macro("tail", "", key(0), true, 2500, 500);
  db::Access lock;
  EXPECT_EQ(db::rearrange(false), 1);
  EXPECT_EQ(+get(a).type, ENTRY_UNUSED);
  EXPECT_EQ(+get(b).start, 2000);
  EXPECT_EQ(+get(b).size, 200);
  EXPECT_EQ(+raw().file_header.free, 195);  // the bytes taken in between are not counted
}

TEST_F(Rearranging, AGapOfElevenBytesKeepsThemApart) {
  int16_t a = free_piece(2000, 100);  // [2000, 2099]
  int16_t b = free_piece(2111, 89);   // [2111, 2199]
  add_macro("tail", "", key(0), true, 2500, 500);
  db::Access lock;
  EXPECT_EQ(db::rearrange(false), 0);
  EXPECT_EQ(+get(a).start, 2000);
  EXPECT_EQ(+get(b).start, 2111);
}

TEST_F(Rearranging, AFreePieceAtTheEndIsGivenBack) {
  add_macro("body", "", key(0), true, 2000, 100);
  int16_t tail = free_piece(2900, 95);  // ends 5 bytes before eof
  db::Access lock;
  EXPECT_EQ(db::rearrange(false), 0);
  EXPECT_EQ(+get(tail).type, ENTRY_UNUSED);
  EXPECT_EQ(+raw().file_header.eof, 2900);
  EXPECT_EQ(+raw().file_header.free, 0);
  EXPECT_EQ(get32(read_file(), 10), 2900u);  // written
}

TEST_F(Rearranging, AMacroMovesDownIntoTheFreePieceBelowIt) {
  Bytes body(100);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(200 - i);
  {
    db::Access a;
    ASSERT_EQ(db::file_write(body.data(), 2100, 100), 100);
  }
  int16_t hole = free_piece(2000, 100);
  int16_t m = add_macro("moved", "", key(0), true, 2100, 100);
  add_macro("tail", "", key(0), true, 2500, 500);
  db::Access lock;
  // free * 100 / eof = 3: too little free space, nothing moves.
  EXPECT_EQ(db::rearrange(true), 0);
  EXPECT_EQ(+get(m).start, 2100);
  raw().file_header.free = 150;  // 5 %
  EXPECT_EQ(db::rearrange(true), 0);
  EXPECT_EQ(+get(m).start, 2000);
  EXPECT_EQ(+get(hole).start, 2100);
  EXPECT_EQ(+get(hole).size, 100);
  Bytes f = read_file();
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(f[2000 + i], uint8_t(200 - i)) << i;
}

TEST_F(Rearranging, NothingMovesBelowTheBlocksOfADamagedFile) {
  // A FREE piece inside the name block must neither receive a macro nor lower eof into the blocks.
  ENTRY bad = entry(ENTRY_FREE, 1100, 100);
  store_raw(0, bad);
  int16_t m = add_macro("m", "", key(0), true, 1200, 1795);
  {
    db::Access a;
    a->file_header.free = 500;
    EXPECT_EQ(db::rearrange(true), 0);
  }
  EXPECT_EQ(+get(m).start, 1200);
  store_raw(m, entry(ENTRY_UNUSED));
  {
    db::Access a;
    store_raw(0, entry(ENTRY_FREE, 1100, 1895));
    EXPECT_EQ(db::rearrange(false), 0);
    EXPECT_EQ(+a->file_header.eof, 3000);
  }
}

TEST_F(Rearranging, FailuresPush7034) {
  free_piece(2000, 100);
  free_piece(2100, 100);
  add_macro("tail", "", key(0), true, 2500, 500);
  db::Access lock;
  plat::fault::arm(plat::fault::Op::Write, 1);
  clear_errors();
  EXPECT_EQ(db::rearrange(false), -1);
  Errors e = errors();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back(), 7034);
  EXPECT_EQ(db::write_pending(), 1);  // still pending, written now
}

TEST_F(IndexBlocks, WritePendingInOrderStopsAtTheFirstFailure) {
  const int16_t pushed[] = {7160, 7170, 7200, 7180, 7190};
  const unsigned writes = testsupport::fault_loop_with_setup(
      {plat::fault::Op::Write},
      [&](testsupport::FaultRound &round) {
        db::Access a;
        for (auto &c : a->changed) c = 1;
        clear_errors();
        const int16_t written = round.run([] { return db::write_pending(); });
        if (!round.fired()) {
          EXPECT_EQ(written, 1);
          for (int k = 0; k < 5; ++k) EXPECT_EQ(a->changed[k], 0) << k;
          return;
        }
        const unsigned n = round.n - 1;  // the structure that could not be written
        ASSERT_LT(n, std::size(pushed));
        EXPECT_EQ(written, 0);
        EXPECT_EQ(errors(), (Errors{ENOSPC, 7181, pushed[n]}));
        for (unsigned k = 0; k < 5; ++k) EXPECT_EQ(a->changed[k], k >= n ? 1 : 0) << k;
        EXPECT_EQ(db::write_pending(), 1);
      },
      6);
  EXPECT_EQ(writes, 5u);
  db::Access a;
  for (auto &c : a->changed) c = 1;
  plat::fault::arm(plat::fault::Op::Lock, 1);
  clear_errors();
  EXPECT_EQ(db::write_pending(), 0);
  EXPECT_EQ(errors(), (Errors{7053, 7180}));
}

}  // namespace
}  // namespace dbtest

namespace dbtest {
namespace {

TEST_F(Rearranging, GivingBackMergedPiecesNeverMakesFreeNegative) {
  free_piece(2900, 50);  // [2900, 2949]
  free_piece(2955, 45);  // [2955, 2999]: 5 uncounted bytes between them
  {
    db::Access a;
    EXPECT_EQ(db::rearrange(false), 1);
    EXPECT_EQ(+a->file_header.eof, 2900);
    EXPECT_EQ(+a->file_header.free, 0);
  }
  end();
  reset_library();
  EXPECT_TRUE(begin());
}

TEST_F(Rearranging, HandingOutAMergedPieceNeverMakesFreeNegative) {
  free_piece(2000, 100);  // [2000, 2099]
  free_piece(2105, 95);   // [2105, 2199]: 5 uncounted bytes between them
  add_macro("tail", "", key(0), true, 2500, 500);
  {
    db::Access a;
    EXPECT_EQ(db::rearrange(false), 1);
    EXPECT_EQ(+a->file_header.free, 195);
    EXPECT_EQ(db::allocate_space(200), 2000);
    EXPECT_EQ(+a->file_header.free, 0);
    EXPECT_EQ(db::write_pending(), 1);
  }
  end();
  reset_library();
  EXPECT_TRUE(begin());
}

}  // namespace
}  // namespace dbtest
