// Recording into the event buffer, reading bodies back, and the macro stack.
#include <gtest/gtest.h>

#include "events_helpers.h"

namespace {

using dbtest::Bytes;
using dbtest::errors;
using evtest::Event;

class EventStream : public dbtest::DbFixture {
 protected:
  // Defines a macro from the events; fails the test when it cannot.
  int16_t make(const std::vector<Event> &events, const std::string &name = "") {
    int16_t m = evtest::define(events, evtest::macro_rec(name));
    EXPECT_GE(m, 0) << "define " << name;
    return m;
  }
  Bytes body(int16_t mdex) {
    ENTRY e = evtest::entry(mdex);
    Bytes f = read_file();
    return Bytes(f.begin() + e.start, f.begin() + e.start + e.size);
  }
};

TEST_F(EventStream, RecordingLandsAtEofAndLeavesHeadersAlone) {
  for (int16_t size : {4096, 1, 2, 5, 32767}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(begin_new("t.mxm", size));
    const int32_t eof = evtest::file_header().eof;
    const Bytes before = read_file("t.mxm");
    ASSERT_EQ(DB_PUT_EVENT_START(), 1);
    const uint8_t data[2] = {0xAB, 0xCD};
    ASSERT_EQ(DB_PUT_EVENT_NEXT(EVT_MOUSE_MODE, 2, data), 1);
    ASSERT_EQ(DB_PUT_EVENT_STOP(), 1);
    Bytes f = read_file("t.mxm");
    ASSERT_EQ(f.size(), size_t(eof) + 6);
    EXPECT_EQ(Bytes(f.begin() + eof, f.end()), (Bytes{0x06, 0x04, 0xAB, 0xCD, 0x02, 0x02}));
    EXPECT_EQ(Bytes(f.begin(), f.begin() + eof), before);
    EXPECT_EQ(+evtest::file_header().eof, eof);
    db::MacroLevel l0 = evtest::level(0);
    EXPECT_EQ(+l0.start, eof);
    EXPECT_EQ(l0.bytes_done, 6);
    EXPECT_EQ(l0.events_done, 2);
    EXPECT_EQ(l0.mdex, MDEX_NONE);
    end();
    dbtest::reset_library();
  }
}

TEST_F(EventStream, EmptyRecordAndBufferOfOneByte) {
  ASSERT_TRUE(begin_new("t.mxm", 1));
  const int32_t eof = evtest::file_header().eof;
  ASSERT_TRUE(evtest::record({{EVT_SP, {}}, {EVT_KEYSTATE, {1, 0}}}));
  Bytes f = read_file("t.mxm");
  EXPECT_EQ(Bytes(f.begin() + eof, f.end()), (Bytes{4, 2, 3, 4, 1, 0, 2, 2}));
  EXPECT_EQ(evtest::level(0).events_done, 3);
}

TEST_F(EventStream, FullBufferIsWrittenAtTheNextPutNotAtOnce) {
  ASSERT_TRUE(begin_new("t.mxm", 6));
  const int32_t eof = evtest::file_header().eof;
  ASSERT_EQ(DB_PUT_EVENT_START(), 1);
  const uint8_t data[4] = {1, 2, 3, 4};
  ASSERT_EQ(DB_PUT_EVENT_NEXT(EVT_SP, 4, data), 1);  // exactly fills the buffer
  EXPECT_EQ(read_file("t.mxm").size(), size_t(eof));
  ASSERT_EQ(DB_PUT_EVENT_NEXT(EVT_SP, 0, nullptr), 1);
  EXPECT_EQ(read_file("t.mxm").size(), size_t(eof) + 6);
  ASSERT_EQ(DB_PUT_EVENT_STOP(), 1);
  Bytes f = read_file("t.mxm");
  EXPECT_EQ(Bytes(f.begin() + eof, f.end()), (Bytes{4, 6, 1, 2, 3, 4, 4, 2, 2, 2}));
}

TEST_F(EventStream, WriterRefusesRecordsTheReaderCannotRead) {
  ASSERT_TRUE(begin_new());
  ASSERT_EQ(DB_PUT_EVENT_START(), 1);
  Bytes big(130, 7);
  for (int16_t n : {127, 128, -1}) EXPECT_EQ(DB_PUT_EVENT_NEXT(EVT_SP, n, big.data()), 0) << n;
  EXPECT_EQ(evtest::level(0).bytes_done, 0);
  EXPECT_EQ(evtest::level(0).events_done, 0);
  ASSERT_EQ(DB_PUT_EVENT_NEXT(EVT_STRING, 126, big.data()), 1);
  ASSERT_EQ(DB_PUT_EVENT_STOP(), 1);
  MACRO_REC r = evtest::macro_rec("big");
  int16_t m = DB_DEFINE_MACRO(&r);
  ASSERT_GE(m, 0);
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  auto got = evtest::read_body();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, Bytes(126, 7));
}

TEST_F(EventStream, PutOutsideARecordingFails) {
  ASSERT_TRUE(begin_new());
  EXPECT_EQ(DB_PUT_EVENT_NEXT(EVT_SP, 0, nullptr), 0);
  EXPECT_EQ(DB_PUT_EVENT_STOP(), 0);
}

TEST_F(EventStream, NoEventBufferPushes7007) {
  // Named but never begun.
  DB_SET_FNAME(path().c_str());
  EXPECT_EQ(DB_PUT_EVENT_START(), 0);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7007}));
  dbtest::clear_errors();
  EXPECT_EQ(DB_GET_EVENT_START(0, 1), 0);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7007}));
  EXPECT_EQ(DB_PUT_EVENT_STOP(), 0);
}

TEST_F(EventStream, PinFailureReports7056) {
  ASSERT_TRUE(begin_new());
  int16_t m = make({{EVT_SP, {1}}});
  plat::fault::arm(plat::fault::Op::Lock, 1);
  EXPECT_EQ(DB_PUT_EVENT_START(), 0);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7056}));
  plat::fault::arm(plat::fault::Op::Lock, 1);
  // Reading the entry locks the index first: the second lock is the pin.
  plat::fault::arm(plat::fault::Op::Lock, 2);
  EXPECT_EQ(DB_GET_EVENT_START(m, 1), 0);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7056}));
}

TEST_F(EventStream, FailedWriteDropsTheBufferAndTheRecordingCannotBeDefined) {
  ASSERT_TRUE(begin_new("t.mxm", 4));
  ASSERT_EQ(DB_PUT_EVENT_START(), 1);
  ASSERT_EQ(DB_PUT_EVENT_NEXT(EVT_SP, 2, "ab"), 1);
  plat::fault::arm(plat::fault::Op::Write, 1);
  EXPECT_EQ(DB_PUT_EVENT_NEXT(EVT_SP, 2, "cd"), 0);
  auto e = errors();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back(), 7210);
  EXPECT_EQ(DB_PUT_EVENT_STOP(), 0);
  MACRO_REC r = evtest::macro_rec("x");
  EXPECT_EQ(DB_DEFINE_MACRO(&r), MDEX_NONE);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7141}));
}

TEST_F(EventStream, ReadingTypeTwiceSkippingAndTheEndEvent) {
  ASSERT_TRUE(begin_new());
  int16_t m =
      make({{EVT_MOUSE_MODE, {1, 0}}, {EVT_JOURNAL, evtest::filler(10, 3)}, {EVT_SP, {9, 8, 7}}});
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  int16_t count = -1;
  EXPECT_EQ(DB_GET_EVENT_TYPE(&count), EVT_MOUSE_MODE);
  EXPECT_EQ(count, 2);
  count = -1;
  EXPECT_EQ(DB_GET_EVENT_TYPE(&count), EVT_MOUSE_MODE);
  EXPECT_EQ(count, 2);
  uint8_t data[128];
  EXPECT_EQ(DB_GET_EVENT_NEXT(data), 2);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(DB_GET_EVENT_TYPE(&count), EVT_JOURNAL);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(DB_GET_EVENT_NEXT(nullptr), 10);  // skipped
  EXPECT_EQ(DB_GET_EVENT_TYPE(&count), EVT_SP);
  EXPECT_EQ(DB_GET_EVENT_NEXT(data), 3);
  EXPECT_EQ(Bytes(data, data + 3), (Bytes{9, 8, 7}));
  for (int i = 0; i < 3; ++i) {
    count = -1;
    EXPECT_EQ(DB_GET_EVENT_TYPE(&count), EVT_END);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DB_GET_EVENT_NEXT(data), 0);
  }
  EXPECT_EQ(evtest::level(0).events_done, 3);  // the end event is never taken
  EXPECT_TRUE(errors().empty());
  // Reset after the end starts over from the first event.
  ASSERT_EQ(DB_GET_EVENT_RESET(), 1);
  EXPECT_EQ(DB_GET_EVENT_TYPE(&count), EVT_MOUSE_MODE);
  EXPECT_EQ(evtest::read_body().size(), 3u);
  EXPECT_EQ(DB_GET_EVENT_STOP(), 1);
}

TEST_F(EventStream, DataBeforeATypePushes7125) {
  ASSERT_TRUE(begin_new());
  int16_t m = make({{EVT_SP, {1}}});
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  uint8_t data[128];
  EXPECT_EQ(DB_GET_EVENT_NEXT(data), -1);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7125}));
}

TEST_F(EventStream, BadRecordHeaders) {
  struct Case {
    Bytes header;
    int16_t type;                 // result of DB_GET_EVENT_TYPE
    std::vector<int16_t> errors;  // after it
  };
  const Case cases[] = {
      {{4, 1}, -1, {7075, 7125}},
      {{4, 0}, -1, {7075, 7125}},
      {{10, 2}, -1, {7075, 7125}},
      {{255, 4}, -1, {7075, 7125}},
      {{4, 129}, -1, {7075, 7125}},
      {{4, 128}, 4, {}},
      {{9, 2}, 9, {}},
      {{0, 4}, 0, {}},
  };
  for (int16_t size : {4096, 1}) {
    ASSERT_TRUE(begin_new("t.mxm", size));
    // One SP event with 126 data bytes, then the end event: room for any header.
    int16_t m = make({{EVT_SP, Bytes(126, 0)}});
    const int32_t start = evtest::entry(m).start;
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "size " << size << " header " << int(c.header[0]) << "," << int(c.header[1]));
      evtest::patch(start, c.header);
      ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
      dbtest::clear_errors();
      int16_t count = -5;
      EXPECT_EQ(DB_GET_EVENT_TYPE(&count), c.type);
      EXPECT_EQ(errors(), c.errors);
      EXPECT_EQ(count, c.type > 0 ? c.header[1] - 2 : 0);
      if (c.type == 0) {
        // Type 0 passes the header check but its data cannot be taken.
        uint8_t data[128];
        EXPECT_EQ(DB_GET_EVENT_NEXT(data), -1);
        EXPECT_EQ(errors(), (std::vector<int16_t>{7125}));
      }
    }
    end();
    dbtest::reset_library();
  }
}

TEST_F(EventStream, TakingMoreThanTheEntryHoldsIs7075) {
  ASSERT_TRUE(begin_new());
  int16_t m = make({{EVT_SP, {1, 2}}, {EVT_SP, {3}}});
  ENTRY e = evtest::entry(m);
  {
    // An entry claiming fewer events than its body holds.
    e.evts = 1;
    db::Access a;
    ASSERT_EQ(db::store_entry(m, e), 1);
  }
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  auto got = evtest::read_body();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].type, -1);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7075, 7125}));
}

TEST_F(EventStream, EntryPointingOutsideTheFileIsBadData) {
  ASSERT_TRUE(begin_new());
  int16_t m = make({{EVT_SP, {1, 2}}});
  const ENTRY good = evtest::entry(m);
  const int32_t eof = evtest::file_header().eof;
  struct Case {
    int32_t start, size;
  };
  for (Case c : {Case{eof - 2, 6}, Case{eof, 6}, Case{100, 6}, Case{-50, 6}, Case{good.start, -1},
                 Case{INT32_MAX - 2, 6}}) {
    SCOPED_TRACE(testing::Message() << c.start << "+" << c.size);
    ENTRY e = good;
    e.start = c.start;
    e.size = c.size;
    {
      db::Access a;
      ASSERT_EQ(db::store_entry(m, e), 1);
    }
    dbtest::clear_errors();
    EXPECT_EQ(DB_GET_EVENT_START(m, 1), 0);
    EXPECT_EQ(errors(), (std::vector<int16_t>{7075, 7140}));
  }
  // A body of no bytes cannot be read at all.
  ENTRY e = good;
  e.size = 0;
  {
    db::Access a;
    ASSERT_EQ(db::store_entry(m, e), 1);
  }
  dbtest::clear_errors();
  EXPECT_EQ(DB_GET_EVENT_START(m, 1), 0);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7140}));
}

TEST_F(EventStream, ShortReadOfABodyIs7140) {
  ASSERT_TRUE(begin_new("test.mxm", 8));
  int16_t m = make({{EVT_SP, evtest::filler(20, 1)}});
  ASSERT_GE(m, 0);
  const ENTRY e = evtest::entry(m);
  // The physical file ends before the body does (the entry itself is within eof).
  end();
  Bytes f = read_file();
  f.resize(size_t(e.start) + 10);
  dbtest::put32(f, 10, uint32_t(e.start + e.size));
  write_file(f);
  ASSERT_TRUE(begin("test.mxm", 8));
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);  // the first 8 bytes are there
  int16_t count;
  EXPECT_EQ(DB_GET_EVENT_TYPE(&count), EVT_SP);
  uint8_t data[128];
  EXPECT_EQ(DB_GET_EVENT_NEXT(data), -1);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7140, 7125}));
}

TEST_F(EventStream, StartOfANonMacroFails) {
  ASSERT_TRUE(begin_new());
  for (int16_t m : {int16_t(0), int16_t(-1), int16_t(500)}) {  // 0 is a hotkey
    EXPECT_EQ(DB_GET_EVENT_START(m, 1), 0);
    EXPECT_TRUE(errors().empty());
  }
}

class MacroStack : public EventStream {};

TEST_F(MacroStack, SevenPushesThenTooDeep) {
  ASSERT_TRUE(begin_new());
  int16_t m = make({{EVT_SP, {1}}});
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  for (int i = 1; i <= 7; ++i) {
    ASSERT_EQ(DB_MACRO_STACK_PUSH(m), 1) << i;
    EXPECT_EQ(evtest::depth(), i);
  }
  EXPECT_EQ(DB_MACRO_STACK_PUSH(m), 0);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7061}));
  EXPECT_EQ(evtest::depth(), 7);
  for (int i = 6; i >= 0; --i) {
    EXPECT_EQ(DB_MACRO_STACK_POP(), m);
    EXPECT_EQ(evtest::depth(), i);
  }
  EXPECT_EQ(DB_MACRO_STACK_POP(), MDEX_NONE);
  EXPECT_EQ(evtest::depth(), 0);
}

TEST_F(MacroStack, PushToANonMacroLeavesTheDepth) {
  ASSERT_TRUE(begin_new());
  int16_t m = make({{EVT_SP, {1}}});
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  EXPECT_EQ(DB_MACRO_STACK_PUSH(0), 0);  // a hotkey
  EXPECT_EQ(DB_MACRO_STACK_PUSH(-7), 0);
  EXPECT_EQ(evtest::depth(), 0);
  int16_t count;
  EXPECT_EQ(DB_GET_EVENT_TYPE(&count), EVT_SP);
}

TEST_F(MacroStack, PopAtDepthZeroChangesNothing) {
  ASSERT_TRUE(begin_new());
  int16_t m = make({{EVT_SP, {1}}, {EVT_SP, {2}}});
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  int16_t count;
  ASSERT_EQ(DB_GET_EVENT_TYPE(&count), EVT_SP);
  EXPECT_EQ(DB_MACRO_STACK_POP(), MDEX_NONE);
  // The header already read is still pending.
  uint8_t data[128];
  EXPECT_EQ(DB_GET_EVENT_NEXT(data), 1);
  EXPECT_EQ(data[0], 1);
}

TEST_F(MacroStack, PopResumesAfterTheBranchThoughTheBufferWasReplaced) {
  for (int16_t size : {4096, 3, 1}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(begin_new("t.mxm", size));
    std::vector<Event> outer{
        {EVT_SP, {1, 1}}, {EVT_FLOW, Bytes(8, 0)}, {EVT_SP, {3, 3, 3}}, {EVT_SP, {4}}};
    std::vector<Event> inner{{EVT_JOURNAL, evtest::filler(10, 50)}, {EVT_SP, {9}}};
    int16_t mo = make(outer, "outer");
    int16_t mi = make(inner, "inner");
    ASSERT_EQ(DB_GET_EVENT_START(mo, 1), 1);
    int16_t count;
    uint8_t data[128];
    ASSERT_EQ(DB_GET_EVENT_TYPE(&count), EVT_SP);
    ASSERT_EQ(DB_GET_EVENT_NEXT(data), 2);
    ASSERT_EQ(DB_GET_EVENT_TYPE(&count), EVT_FLOW);
    ASSERT_EQ(DB_GET_EVENT_NEXT(data), 8);
    ASSERT_EQ(DB_MACRO_STACK_PUSH(mi), 1);
    // Reset at the inner level starts that level over.
    ASSERT_EQ(DB_GET_EVENT_TYPE(&count), EVT_JOURNAL);
    ASSERT_EQ(DB_GET_EVENT_NEXT(data), 10);
    ASSERT_EQ(DB_GET_EVENT_RESET(), 1);
    EXPECT_TRUE(evtest::same(evtest::read_body(), inner));
    EXPECT_EQ(DB_MACRO_STACK_POP(), mo);
    auto rest = evtest::read_body();
    EXPECT_TRUE(evtest::same(rest, {outer[2], outer[3]})) << rest.size();
    EXPECT_TRUE(errors().empty());
    end();
    dbtest::reset_library();
  }
}

TEST_F(MacroStack, FreshStartResetsTheDepth) {
  ASSERT_TRUE(begin_new());
  int16_t m = make({{EVT_SP, {1}}});
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  ASSERT_EQ(DB_MACRO_STACK_PUSH(m), 1);
  ASSERT_EQ(DB_MACRO_STACK_PUSH(m), 1);
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  EXPECT_EQ(evtest::depth(), 0);
  EXPECT_EQ(DB_MACRO_STACK_POP(), MDEX_NONE);
}

TEST_F(MacroStack, FailedRefillOnPopKeepsTheDepthLowered) {
  ASSERT_TRUE(begin_new("t.mxm", 4));
  int16_t mo = make({{EVT_SP, evtest::filler(30, 1)}}, "outer");
  int16_t mi = make({{EVT_SP, {1}}}, "inner");
  ASSERT_EQ(DB_GET_EVENT_START(mo, 1), 1);
  ASSERT_EQ(DB_MACRO_STACK_PUSH(mi), 1);
  {
    db::Access a;
    db::cache_clear();
  }
  plat::fault::arm(plat::fault::Op::Read, 1);
  EXPECT_EQ(DB_MACRO_STACK_POP(), MDEX_NONE);
  EXPECT_EQ(evtest::depth(), 0);
  auto e = errors();
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back(), 7140);
}

}  // namespace

namespace {

TEST_F(EventStream, ARecordingHoldsAtMost65535Events) {
  ASSERT_TRUE(begin_new("test.mxm", 32767));
  ASSERT_EQ(DB_PUT_EVENT_START(), 1);
  for (int i = 0; i < 65534; ++i) ASSERT_EQ(DB_PUT_EVENT_NEXT(EVT_SP, 0, nullptr), 1) << i;
  EXPECT_EQ(DB_PUT_EVENT_NEXT(EVT_SP, 0, nullptr), 0);
  ASSERT_EQ(DB_PUT_EVENT_STOP(), 1);
  MACRO_REC r = evtest::macro_rec("long");
  int16_t m = DB_DEFINE_MACRO(&r);
  ASSERT_GE(m, 0);
  EXPECT_EQ(+evtest::entry(m).evts, 65535);
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  EXPECT_EQ(evtest::read_body(int16_t(32767)).size() + evtest::read_body(int16_t(32767)).size(),
            65534u);
  int16_t count;
  EXPECT_EQ(DB_GET_EVENT_TYPE(&count), EVT_END);
  EXPECT_TRUE(errors().empty());
}

}  // namespace
