// Defining, deleting and renaming macros: entries, names, key records, file space.
#include <gtest/gtest.h>

#include "events_helpers.h"
#include "tests/support/fault_loop.h"

namespace {

using dbtest::Bytes;
using dbtest::errors;
using evtest::Event;
using evtest::macro_rec;

// Keys of the key table's records that belong to an entry.
std::vector<KEY> key_records(int16_t mdex) {
  db::Access a;
  std::vector<KEY> out;
  const auto &t = a->keys;
  if (!t.records.exists()) return out;
  auto *rec = reinterpret_cast<const db::KeyRecord *>(t.records.bytes);
  for (uint16_t i = 0; i < t.used; ++i)
    if (rec[i].mdex == mdex) out.push_back(rec[i].key);
  return out;
}

std::string name_of(int16_t ref) {
  char buffer[200] = "?";
  DB_GET_NAME(ref, buffer, 150);
  return buffer;
}

bool same_entry(const ENTRY &a, const ENTRY &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class MacroDefinition : public dbtest::DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    ASSERT_TRUE(begin_new());
  }
  const std::vector<Event> small{{EVT_MOUSE_MODE, {1, 0}}, {EVT_JOURNAL, evtest::filler(10, 4)}};

  std::string check() {
    db::Access a;
    db::write_pending();
    return evtest::check_file(read_file());
  }
  // Reads the macro's body through the stream.
  std::vector<Event> events_of(int16_t mdex) {
    if (DB_GET_EVENT_START(mdex, 1) != 1) return {{-2, {}}};
    auto out = evtest::read_body();
    DB_GET_EVENT_STOP();
    return out;
  }
};

TEST_F(MacroDefinition, EntryFromTheRecordAndTheRecording) {
  const int32_t eof = evtest::file_header().eof;
  const uint16_t next = db::state().name_header.next;
  MACRO_REC r = macro_rec("", "", 'A', KEY_CTRL | KEY_DOWN, false, 0x5A);
  r.flags = 0xFFFE;  // caller's bits only: not universal
  int16_t m = evtest::define(small, r);
  ASSERT_GE(m, 0);
  ENTRY e = evtest::entry(m);
  EXPECT_EQ(e.type, ENTRY_MACRO);
  EXPECT_EQ(+e.key.vk, 'A');
  EXPECT_EQ(+e.key.flags, KEY_CTRL | KEY_DOWN);
  EXPECT_EQ(e.aux, 0x5A);
  EXPECT_EQ(+e.attr, 0);
  EXPECT_EQ(+e.name, -1);
  EXPECT_EQ(+e.appl, -1);
  EXPECT_EQ(+e.start, eof);
  EXPECT_EQ(+e.size, 18);
  EXPECT_EQ(+e.evts, 3);
  EXPECT_EQ(db::state().name_header.next, next);  // nothing stored in the name block
  EXPECT_EQ(+evtest::file_header().eof, eof + 18);
  EXPECT_EQ(key_records(m).size(), 1u);
  Bytes f = read_file();
  EXPECT_EQ(Bytes(f.begin() + eof, f.begin() + eof + 18), evtest::body_of(small));
  EXPECT_EQ(check(), "");
  // The file as written opens again with the macro in it.
  end();
  dbtest::reset_library();
  ASSERT_TRUE(begin());
  EXPECT_TRUE(same_entry(evtest::entry(m), e));
  EXPECT_TRUE(evtest::same(events_of(m), small));
}

TEST_F(MacroDefinition, UniversalMacroKeepsItsApplicationText) {
  int16_t m =
      evtest::define(small, macro_rec("Greeting", "NOTEPAD", 'G', KEY_CTRL | KEY_DOWN, true));
  ASSERT_GE(m, 0);
  ENTRY e = evtest::entry(m);
  EXPECT_EQ(+e.attr, ATTR_UNIVERSAL);
  EXPECT_EQ(name_of(e.appl), "NOTEPAD");
  EXPECT_EQ(name_of(e.name), "Greeting");
  EXPECT_EQ(DB_HOTKEY(KEY{'G', KEY_CTRL | KEY_DOWN}, "CALC"), m);
}

TEST_F(MacroDefinition, NamesAreCutAtTheirFieldLengths) {
  MACRO_REC r{};
  std::memset(r.name, 'n', sizeof r.name);  // no terminator anywhere
  std::memset(r.appl, 'a', sizeof r.appl);
  int16_t m = evtest::define(small, r);
  ASSERT_GE(m, 0);
  ENTRY e = evtest::entry(m);
  EXPECT_EQ(name_of(e.name), std::string(96, 'n'));
  EXPECT_EQ(name_of(e.appl), std::string(16, 'a'));
}

TEST_F(MacroDefinition, TwoMacrosWithTheSameKeyAndName) {
  MACRO_REC r = macro_rec("Same", "EDIT", 'S');
  int16_t m1 = evtest::define(small, r);
  int16_t m2 = evtest::define(small, r);
  ASSERT_GE(m1, 0);
  ASSERT_GE(m2, 0);
  EXPECT_NE(m1, m2);
  EXPECT_EQ(key_records(m1).size(), 1u);
  EXPECT_EQ(key_records(m2).size(), 1u);
  int16_t found = DB_HOTKEY(KEY{'S', KEY_CTRL | KEY_DOWN}, "EDIT");
  EXPECT_TRUE(found == m1 || found == m2) << found;
  EXPECT_NE(+evtest::entry(m1).start, +evtest::entry(m2).start);
  EXPECT_EQ(check(), "");
}

TEST_F(MacroDefinition, NoKeyNoKeyRecord) {
  int16_t m = evtest::define(small, macro_rec("nokey", "EDIT", 0));
  ASSERT_GE(m, 0);
  EXPECT_TRUE(key_records(m).empty());
  EXPECT_EQ(evtest::entry(m).type, ENTRY_MACRO);
}

TEST_F(MacroDefinition, OnlyAFinishedRecordingCanBeDefined) {
  MACRO_REC r = macro_rec("x");
  // Never recorded.
  EXPECT_EQ(DB_DEFINE_MACRO(&r), MDEX_NONE);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7141}));
  // Defined once already.
  int16_t m = evtest::define(small, r);
  ASSERT_GE(m, 0);
  const uint16_t entries = uint16_t(DB_GET_MAX_MDEX());
  EXPECT_EQ(DB_DEFINE_MACRO(&r), MDEX_NONE);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7141}));
  // Not stopped.
  ASSERT_EQ(DB_PUT_EVENT_START(), 1);
  ASSERT_TRUE(evtest::put(small[0]));
  EXPECT_EQ(DB_DEFINE_MACRO(&r), MDEX_NONE);
  ASSERT_EQ(DB_PUT_EVENT_STOP(), 1);
  // Level 0 overwritten by a reading.
  ASSERT_EQ(DB_GET_EVENT_START(m, 1), 1);
  EXPECT_EQ(DB_DEFINE_MACRO(&r), MDEX_NONE);
  EXPECT_EQ(errors(), (std::vector<int16_t>{7141}));
  EXPECT_EQ(DB_GET_MAX_MDEX(), entries);
  // Also a start that is not fresh, at depth 0.
  ASSERT_TRUE(evtest::record(small));
  ASSERT_EQ(DB_GET_EVENT_START(m, 0), 1);
  EXPECT_EQ(DB_DEFINE_MACRO(&r), MDEX_NONE);
  // A push leaves level 0 alone.
  ASSERT_TRUE(evtest::record(small));
  ASSERT_EQ(DB_MACRO_STACK_PUSH(m), 1);
  EXPECT_GE(DB_DEFINE_MACRO(&r), 0);
  EXPECT_EQ(check(), "");
}

TEST_F(MacroDefinition, RecordingMovesIntoFreeSpaceBelowIt) {
  const auto big = evtest::events_of_size(300, 1);
  int16_t a = evtest::define(big, macro_rec("a"));
  int16_t b = evtest::define(small, macro_rec("b"));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const ENTRY ea = evtest::entry(a);
  ASSERT_EQ(DB_DEL_MACRO(a, 0), 1);
  const int32_t eof = evtest::file_header().eof;
  const auto c_events = evtest::events_of_size(120, 9);
  int16_t c = evtest::define(c_events, macro_rec("c"));
  ASSERT_GE(c, 0);
  ENTRY ec = evtest::entry(c);
  EXPECT_EQ(+ec.start, +ea.start);  // first fit, from the low end
  EXPECT_EQ(+evtest::file_header().eof, eof);
  EXPECT_TRUE(evtest::same(events_of(c), c_events));
  EXPECT_TRUE(evtest::same(events_of(b), small));
  EXPECT_EQ(check(), "");
}

TEST_F(MacroDefinition, GivenBackTailMovesTheRecordingDown) {
  int16_t a = evtest::define(small, macro_rec("a"));
  const auto big = evtest::events_of_size(400, 2);
  int16_t b = evtest::define(big, macro_rec("b"));
  ASSERT_GE(b, 0);
  const ENTRY eb = evtest::entry(b);
  ASSERT_EQ(DB_DEL_MACRO(b, 0), 1);
  // The recording is written at eof, above the freed tail; defining gives the tail back first.
  const auto c_events = evtest::events_of_size(200, 3);
  int16_t c = evtest::define(c_events, macro_rec("c"));
  ASSERT_GE(c, 0);
  EXPECT_EQ(+evtest::entry(c).start, +eb.start);
  EXPECT_EQ(+evtest::file_header().eof, +eb.start + evtest::entry(c).size);
  EXPECT_EQ(+evtest::file_header().free, 0);
  EXPECT_TRUE(evtest::same(events_of(c), c_events));
  EXPECT_TRUE(evtest::same(events_of(a), small));
  EXPECT_EQ(check(), "");
}

TEST_F(MacroDefinition, DeleteLeavesAnUnusedSlotAndAFreePiece) {
  int16_t m = evtest::define(small, macro_rec("gone", "EDIT", 'Q'));
  ASSERT_GE(m, 0);
  const ENTRY before = evtest::entry(m);
  const int32_t free_before = evtest::file_header().free;
  const uint16_t entries = uint16_t(DB_GET_MAX_MDEX());
  ASSERT_EQ(DB_DEL_MACRO(m, 0), 1);
  ENTRY after = evtest::entry(m);
  EXPECT_EQ(after.type, ENTRY_UNUSED);
  ENTRY expected = before;
  expected.type = ENTRY_UNUSED;
  EXPECT_TRUE(same_entry(after, expected));
  ASSERT_EQ(DB_GET_MAX_MDEX(), entries + 1);
  ENTRY fr = evtest::entry(int16_t(entries));
  EXPECT_EQ(fr.type, ENTRY_FREE);
  EXPECT_EQ(+fr.start, +before.start);
  EXPECT_EQ(+fr.size, +before.size);
  EXPECT_EQ(+fr.appl, -1);
  EXPECT_EQ(+fr.name, -1);
  EXPECT_EQ(+evtest::file_header().free, free_before + before.size);
  EXPECT_TRUE(key_records(m).empty());
  EXPECT_EQ(DB_HOTKEY(KEY{'Q', KEY_CTRL | KEY_DOWN}, "EDIT"), MDEX_NONE);
  // The texts are erased.
  {
    db::Access a;
    const uint8_t *names = a->name_block.bytes;
    EXPECT_EQ(names[before.name], 0);
    EXPECT_EQ(names[before.appl], 0);
  }
  EXPECT_EQ(check(), "");
}

TEST_F(MacroDefinition, DeleteOfAHotkeyOrUnusedEntryIsRefused) {
  int16_t m = evtest::define(small, macro_rec("m"));
  ASSERT_EQ(DB_DEL_MACRO(m, 0), 1);
  end();
  const Bytes before = read_file();
  dbtest::reset_library();
  ASSERT_TRUE(begin());
  for (int16_t n : {int16_t(0), m, int16_t(-1), int16_t(DB_GET_MAX_MDEX())}) {
    ENTRY e{};
    const bool existed = DB_GET_ENTRY(n, &e) == 1;
    EXPECT_EQ(DB_DEL_MACRO(n, 1), 0) << n;
    if (existed) {
      EXPECT_TRUE(same_entry(evtest::entry(n), e));
    }
  }
  EXPECT_EQ(key_records(0).size(), 1u);  // the hotkey is still bound
  end();
  EXPECT_EQ(read_file(), before);
}

TEST_F(MacroDefinition, DeleteWithRearrangeMovesAMacroOnlyAboveFivePercent) {
  const auto body = evtest::events_of_size(100, 5);
  int16_t z = evtest::define(evtest::events_of_size(3000, 1), macro_rec("z"));
  int16_t a = evtest::define(body, macro_rec("a"));
  int16_t b = evtest::define(body, macro_rec("b"));
  int16_t c = evtest::define(body, macro_rec("c"));
  ASSERT_GE(c, 0);
  const ENTRY ez = evtest::entry(z), ea = evtest::entry(a), eb = evtest::entry(b),
              ec = evtest::entry(c);
  ASSERT_EQ(DB_DEL_MACRO(a, 0), 1);
  // a's and b's pieces are 4 % of the file: they merge, c stays where it is.
  ASSERT_EQ(DB_DEL_MACRO(b, 1), 1);
  ASSERT_LT(int64_t{ea.size + eb.size} * 100 / +evtest::file_header().eof, 5);
  EXPECT_EQ(+evtest::entry(c).start, +ec.start);
  int free_pieces = 0;
  for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
    ENTRY e = evtest::entry(i);
    if (e.type != ENTRY_FREE) continue;
    ++free_pieces;
    EXPECT_EQ(+e.start, +ea.start);
    EXPECT_EQ(+e.size, +ea.size + eb.size);
  }
  EXPECT_EQ(free_pieces, 1);
  EXPECT_EQ(check(), "");
  // With z gone as well, free space is far above 5 %: the pieces merge, c moves down to z's place
  // and the space above it is given back.
  ASSERT_EQ(DB_DEL_MACRO(z, 1), 1);
  ENTRY moved = evtest::entry(c);
  EXPECT_EQ(+moved.start, +ez.start);
  EXPECT_EQ(+evtest::file_header().eof, +ez.start + ec.size);
  EXPECT_EQ(+evtest::file_header().free, 0);
  EXPECT_TRUE(evtest::same(events_of(c), body));
  EXPECT_EQ(check(), "");
}

TEST_F(MacroDefinition, RenameKeepsTheEventsAndChangesTheRest) {
  int16_t m =
      evtest::define(small, macro_rec("old name", "OLDAPP", 'O', KEY_CTRL | KEY_DOWN, false, 1));
  ASSERT_GE(m, 0);
  const ENTRY before = evtest::entry(m);
  MACRO_REC r = macro_rec("new name", "NEWAPP", 'N', KEY_ALT | KEY_DOWN, true, 2);
  ASSERT_EQ(DB_REN_MACRO(m, &r), 1);
  ENTRY e = evtest::entry(m);
  EXPECT_EQ(+e.start, +before.start);
  EXPECT_EQ(+e.size, +before.size);
  EXPECT_EQ(+e.evts, +before.evts);
  EXPECT_EQ(+e.key.vk, 'N');
  EXPECT_EQ(e.aux, 2);
  EXPECT_EQ(+e.attr, ATTR_UNIVERSAL);
  EXPECT_EQ(name_of(e.name), "new name");
  EXPECT_EQ(name_of(e.appl), "NEWAPP");
  EXPECT_EQ(DB_HOTKEY(KEY{'O', KEY_CTRL | KEY_DOWN}, "OLDAPP"), MDEX_NONE);
  EXPECT_EQ(DB_HOTKEY(KEY{'N', KEY_ALT | KEY_DOWN}, "ANY"), m);
  EXPECT_TRUE(evtest::same(events_of(m), small));
  // Removing the key.
  r = macro_rec("", "", 0);
  ASSERT_EQ(DB_REN_MACRO(m, &r), 1);
  EXPECT_TRUE(key_records(m).empty());
  EXPECT_EQ(+evtest::entry(m).name, -1);
  EXPECT_EQ(check(), "");
  EXPECT_EQ(DB_REN_MACRO(0, &r), 0);  // a hotkey
}

// Failures at every allocation, lock and write a rename makes: the macro stays exactly as it was.
TEST_F(MacroDefinition, NoBlockGrowsOverARecordingBeingWritten) {
  // A name block nearly full, so that a longer name makes it grow at the end of the file.
  for (int i = 0; i < 5; ++i)
    ASSERT_GE(evtest::define(small, macro_rec(std::string(90, char('a' + i)), "APP")), 0);
  const auto first = evtest::events_of_size(6000, 1), second = evtest::events_of_size(3000, 2);
  ASSERT_EQ(DB_PUT_EVENT_START(), 1);
  for (const auto &e : first) ASSERT_TRUE(evtest::put(e));  // some of it is in the file already
  // Meanwhile another program renames a macro: the name block cannot move to where the recording
  // is.
  const MACRO_REC renamed = macro_rec(std::string(80, 'x'), "APP");
  EXPECT_EQ(DB_REN_MACRO(int16_t(DB_GET_MAX_MDEX() - 1), &renamed), 0);
  EXPECT_EQ(errors().front(), 7008);
  for (const auto &e : second) ASSERT_TRUE(evtest::put(e));
  ASSERT_EQ(DB_PUT_EVENT_STOP(), 1);
  const int16_t m = DB_DEFINE_MACRO(&renamed);
  ASSERT_GE(m, 0);
  auto all = first;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_TRUE(evtest::same(events_of(m), all));
  EXPECT_EQ(check(), "");
}

TEST_F(MacroDefinition, FailedRenameLeavesTheMacroAsItWas) {
  // A name block nearly full, so that the new names make it grow.
  for (int i = 0; i < 5; ++i)
    ASSERT_GE(evtest::define(small, macro_rec(std::string(90, char('a' + i)), "APP")), 0);
  int16_t m = evtest::define(small, macro_rec("victim", "VAPP", 'V'));
  ASSERT_GE(m, 0);
  for (auto op : {plat::fault::Op::Alloc, plat::fault::Op::Lock, plat::fault::Op::Write}) {
    int failures = 0;
    testsupport::fault_loop_with_setup(
        {op},
        [&](testsupport::FaultRound &round) {
          const unsigned n = round.n;
          const ENTRY before = evtest::entry(m);
          const std::string name = name_of(before.name), appl = name_of(before.appl);
          const auto keys = key_records(m);
          MACRO_REC r = macro_rec(std::string(80, 'x') + std::to_string(n),
                                  "NEWAPP" + std::to_string(n % 10), uint16_t('A' + n % 20));
          const int16_t result = round.run([&] { return DB_REN_MACRO(m, &r); });
          if (result == 1) {
            EXPECT_EQ(name_of(evtest::entry(m).name), std::string(r.name));
          } else {
            ++failures;
            ASSERT_TRUE(round.fired());
            EXPECT_TRUE(same_entry(evtest::entry(m), before));
            EXPECT_EQ(name_of(before.name), name);
            EXPECT_EQ(name_of(before.appl), appl);
            ASSERT_EQ(key_records(m).size(), keys.size());
            if (!keys.empty()) {
              EXPECT_EQ(+key_records(m)[0].vk, +keys[0].vk);
            }
          }
          EXPECT_EQ(check(), "");
        },
        199);
    EXPECT_GT(failures, 0) << "op " << int(op);
  }
}

}  // namespace

namespace {

// The numbers a failed definition leaves on the error stack, newest last.
class DefinitionErrors : public MacroDefinition {
 protected:
  std::vector<int16_t> tail(size_t n) {
    auto e = errors();
    return e.size() <= n ? e : std::vector<int16_t>(e.end() - long(n), e.end());
  }
};

TEST_F(DefinitionErrors, MovingTheRecordingFails) {
  int16_t a = evtest::define(evtest::events_of_size(300, 1), macro_rec("a"));
  ASSERT_GE(evtest::define(small, macro_rec("b")), 0);
  ASSERT_EQ(DB_DEL_MACRO(a, 0), 1);
  ASSERT_TRUE(evtest::record(small));  // goes into a's piece when defined
  plat::fault::arm(plat::fault::Op::Write, 1);
  MACRO_REC r = macro_rec("c");
  EXPECT_EQ(DB_DEFINE_MACRO(&r), MDEX_NONE);
  EXPECT_EQ(tail(3), (std::vector<int16_t>{7181, 7062, 7064}));
}

TEST_F(DefinitionErrors, RearrangingFails) {
  int16_t a = evtest::define(small, macro_rec("a"));
  int16_t b = evtest::define(small, macro_rec("b"));
  ASSERT_GE(evtest::define(small, macro_rec("c")), 0);
  ASSERT_EQ(DB_DEL_MACRO(a, 0), 1);
  ASSERT_EQ(DB_DEL_MACRO(b, 0), 1);
  ASSERT_TRUE(evtest::record(small));
  // The merge of a's and b's pieces changes only the index block, the first thing written.
  plat::fault::arm(plat::fault::Op::Write, 1);
  MACRO_REC r = macro_rec("d");
  EXPECT_EQ(DB_DEFINE_MACRO(&r), MDEX_NONE);
  // The change is undone: the report names the cause and does not say the file may be corrupted.
  EXPECT_EQ(tail(3), (std::vector<int16_t>{ENOSPC, 7181, 7180}));
  EXPECT_EQ(check(), "");
}

TEST_F(DefinitionErrors, PendingChangesCannotBeWritten) {
  const int16_t before = DB_GET_MAX_MDEX();
  ASSERT_TRUE(evtest::record(small));
  plat::fault::arm(plat::fault::Op::Write, 1);
  MACRO_REC r = macro_rec("x", "", 'X');
  EXPECT_EQ(DB_DEFINE_MACRO(&r), MDEX_NONE);
  EXPECT_EQ(tail(2), (std::vector<int16_t>{7181, 7160}));
  // The definition is undone as a whole; the recording can be defined again.
  EXPECT_EQ(DB_GET_MAX_MDEX(), before);
  EXPECT_EQ(check(), "");
  const int16_t m = DB_DEFINE_MACRO(&r);
  ASSERT_GE(m, 0);
  EXPECT_EQ(evtest::entry(m).type, ENTRY_MACRO);
  EXPECT_EQ(check(), "");
}

TEST_F(DefinitionErrors, DeletionCannotBeWritten) {
  int16_t m = evtest::define(small, macro_rec("x"));
  plat::fault::arm(plat::fault::Op::Write, 1);
  EXPECT_EQ(DB_DEL_MACRO(m, 0), 0);
  EXPECT_EQ(tail(2), (std::vector<int16_t>{7181, 7160}));
  EXPECT_EQ(check(), "");
}

}  // namespace

namespace {

// Failing the n-th write of a definition shows which structure is written n-th: the journal of the
// recording's move, the move, the journal of every structure about to be written, then the file
// header, the index header, the name header, the index block, the name block, and last the commit,
// which makes the journal's header invalid (its failure names the journal).
TEST_F(DefinitionErrors, OrderOfWrites) {
  int16_t a = evtest::define(evtest::events_of_size(300, 1), macro_rec("a"));
  ASSERT_GE(evtest::define(small, macro_rec("b")), 0);
  ASSERT_EQ(DB_DEL_MACRO(a, 0), 1);
  end();
  const Bytes base = read_file();
  const std::vector<int16_t> order{7064, 7064, 7160, 7160, 7170, 7200, 7180, 7190, ENOSPC};
  const unsigned writes = testsupport::fault_loop_with_setup(
      {plat::fault::Op::Write},
      [&](testsupport::FaultRound &round) {
        write_file(base);
        dbtest::reset_library();
        ASSERT_TRUE(begin());
        ASSERT_TRUE(evtest::record(small));
        MACRO_REC r = macro_rec("new name", "NEWAPP", 'K');
        const int16_t m = round.run([&] { return DB_DEFINE_MACRO(&r); });
        if (round.n > order.size()) {
          EXPECT_GE(m, 0);
        } else {
          EXPECT_EQ(m, MDEX_NONE);
          ASSERT_FALSE(errors().empty());
          EXPECT_EQ(errors().back(), order[round.n - 1]);
        }
        end();
      },
      unsigned(order.size() + 1));
  EXPECT_EQ(writes, order.size());
}

}  // namespace

namespace {

TEST_F(DefinitionErrors, AnInterruptedOverlappingMoveIsUndoneAndTheRecordingKept) {
  end();
  dbtest::reset_library();
  ASSERT_TRUE(begin("test.mxm", 64));
  int16_t b = evtest::define(evtest::events_of_size(400, 3), macro_rec("b"));
  ASSERT_EQ(DB_DEL_MACRO(b, 0), 1);  // leaves a FREE tail of 400 bytes below eof
  const auto recording = evtest::events_of_size(1000, 4);
  ASSERT_TRUE(evtest::record(recording));
  {
    db::Access a;
    db::cache_clear();
  }
  // The copy into the lower piece overwrites the recording's head before it stops.
  plat::fault::arm(plat::fault::Op::Read, 12);
  MACRO_REC r = macro_rec("c");
  EXPECT_EQ(DB_DEFINE_MACRO(&r), MDEX_NONE);
  EXPECT_EQ(tail(2), (std::vector<int16_t>{7062, 7064}));
  plat::fault::reset();
  EXPECT_EQ(check(), "");
  const int16_t c = DB_DEFINE_MACRO(&r);
  ASSERT_GE(c, 0);
  ASSERT_EQ(DB_GET_EVENT_START(c, 1), 1);
  const auto body = evtest::read_body();
  DB_GET_EVENT_STOP();
  ASSERT_EQ(body.size(), recording.size());
  for (size_t i = 0; i < recording.size(); ++i) EXPECT_EQ(body[i].data, recording[i].data) << i;
  EXPECT_EQ(check(), "");
}

}  // namespace
