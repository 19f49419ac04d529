// Matching, sorting and walking the matched list; macros by number and by name.
#include <algorithm>
#include <string>

#include "file_helpers.h"

namespace dbtest {
namespace {

using List = std::vector<int16_t>;

const KEY K1 = key('A', KEY_DOWN | KEY_CTRL);
const KEY K2 = key('B', KEY_DOWN);
const KEY K3 = key('C', KEY_DOWN | KEY_ALT);

class Matching : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    ASSERT_TRUE(begin_new());
    {
      db::Access a;
      a->file_header.eof = 5000;
    }
    report_ = add_macro("Report", "NOTEPAD", K1, false, 3000, 100);  // 10
    reply_ = add_macro("Reply", "", K2, true, 2000, 300);            // 11
    daily_ = add_macro("Daily", "WRITE", K1, false, 4000, 50);       // 12
    other_ = add_macro("Other", "", K3, false, 1500, 300);           // 13
    db::Access a;
    ASSERT_EQ(db::release_space(4500, 20), 1);  // 14
    free_ = 14;
  }
  List match(uint16_t flags, KEY k, const char *appl, const char *name) {
    int16_t n = DB_MATCH(flags, k, appl, name);
    List l = walk();
    EXPECT_EQ(n, int16_t(l.size()));
    return l;
  }
  List match(uint16_t flags) { return match(flags, key(0, 0), nullptr, nullptr); }
  int16_t report_, reply_, daily_, other_, free_;
};

TEST_F(Matching, TypesTaken) {
  EXPECT_EQ(match(0x020), (List{10, 11, 12, 13}));
  List all = match(0x030);
  EXPECT_EQ(all.size(), 14u);
  EXPECT_EQ(all.front(), 0);
  EXPECT_EQ(match(0x800), (List{14}));
  EXPECT_EQ(match(0), List{});
  ASSERT_EQ(DB_DEL_HOTKEY(2), 1);
  EXPECT_EQ(match(0x040), List{2});
}

TEST_F(Matching, KeyNameAndBothTests) {
  EXPECT_EQ(match(0x021, K1, nullptr, nullptr), (List{10, 12}));
  EXPECT_EQ(match(0x0A1, K1, nullptr, nullptr), (List{10, 12}));
  EXPECT_EQ(match(0x023, K1, nullptr, "Reply"), (List{10, 11, 12}));
  EXPECT_EQ(match(0x0A3, K1, nullptr, "Report"), (List{10}));
  EXPECT_EQ(match(0x022, K1, nullptr, "Report"), (List{10}));
  EXPECT_EQ(match(0x028, K1, nullptr, "Rep"), (List{10, 11}));
  EXPECT_EQ(match(0x028, K1, nullptr, ""), List{});  // a name test that is not run selects nothing
  EXPECT_EQ(match(0x0A9, K2, nullptr, "Rep"), (List{11}));
}

TEST_F(Matching, ApplicationTests) {
  EXPECT_EQ(match(0x124, key(0, 0), "NOTEPAD", nullptr), (List{10, 11}));
  EXPECT_EQ(match(0x024, key(0, 0), nullptr, nullptr), (List{11, 13}));
  EXPECT_EQ(match(0x024, key(0, 0), "WRITE", nullptr), (List{12}));
  EXPECT_EQ(match(0x120), (List{11}));
  EXPECT_EQ(match(0x100), List{});  // no type taken
  // All must pass: the application test decides before the name test runs.
  EXPECT_EQ(match(0x1A6, key(0, 0), "NOTEPAD", "Reply"), (List{11}));
}

TEST_F(Matching, ANameThatCannotBeReadFailsTheMatch) {
  ENTRY e = get(other_);
  e.name = 400;  // at or beyond next
  store_raw(other_, e);
  EXPECT_EQ(DB_MATCH(0x022, K1, nullptr, "Other"), -1);
  EXPECT_EQ(DB_MATCH(0x021, K1, nullptr, "Other"), 2);  // names not read when not asked
}

TEST_F(Matching, ListFailures) {
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  clear_errors();
  EXPECT_EQ(DB_MATCH(0x020, K1, nullptr, nullptr), -1);
  EXPECT_EQ(errors(), std::vector<int16_t>{7014});
  EXPECT_EQ(DB_GET_MDEX_NEXT(), MDEX_NONE);
}

TEST_F(Matching, SortKeysInTheirPriority) {
  DB_MATCH(0x820, key(0, 0), nullptr, nullptr);
  ASSERT_EQ(DB_SORT(0x020), 1);
  EXPECT_EQ(walk(), (List{13, 11, 10, 12, 14}));
  ASSERT_EQ(DB_SORT(0x040), 1);
  EXPECT_EQ(walk(), (List{10, 11, 12, 13, 14}));
  ASSERT_EQ(DB_SORT(0x010 | 0x002), 1);  // size first; the two of 300 by name
  EXPECT_EQ(walk(), (List{14, 12, 10, 13, 11}));
  ASSERT_EQ(DB_SORT(0x0A0), 1);  // type before start
  EXPECT_EQ(walk(), (List{14, 13, 11, 10, 12}));
  ASSERT_EQ(DB_SORT(0x002), 1);
  List by_name = walk();
  EXPECT_EQ(by_name.front(), 14);  // the FREE entry's empty name
  EXPECT_EQ(List(by_name.begin() + 1, by_name.end()), (List{12, 13, 11, 10}));
  ASSERT_EQ(DB_SORT(0x040 | 0x002), 1);  // entry number alone
  EXPECT_EQ(walk(), (List{10, 11, 12, 13, 14}));
  ASSERT_EQ(DB_SORT(0), 1);
  EXPECT_EQ(walk(), (List{10, 11, 12, 13, 14}));
}

TEST_F(Matching, ApplicationSortPutsUniversalLast) {
  DB_MATCH(0x020, key(0, 0), nullptr, nullptr);
  ASSERT_EQ(DB_SORT(0x004 | 0x002), 1);
  // "" (Other) < NOTEPAD < WRITE, then the universal Reply.
  EXPECT_EQ(walk(), (List{13, 10, 12, 11}));
  ASSERT_EQ(DB_SORT(0x001), 1);  // key order: A+Ctrl twice, then B, then C
  List by_key = walk();
  EXPECT_EQ(List(by_key.begin() + 2, by_key.end()), (List{11, 13}));
}

namespace {

std::string name_of(int16_t ref, int16_t max) {
  char text[MACRO_NAME_MAX + 1] = "";
  EXPECT_EQ(DB_GET_NAME(ref, text, max), 1);
  return text;
}

int sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The comparison of two entries, key by key in the order of priority, each read when it is asked.
int compare(int16_t a, int16_t b, uint16_t keys) {
  if (keys & SORT_ENTRY) return a - b;
  const ENTRY ea = get(a), eb = get(b);
  if ((keys & SORT_TYPE) && ea.type != eb.type) return ea.type - eb.type;
  if ((keys & SORT_START) && ea.start != eb.start) return ea.start < eb.start ? -1 : 1;
  if ((keys & SORT_SIZE) && ea.size != eb.size) return ea.size < eb.size ? -1 : 1;
  if (keys & SORT_APPL) {
    const int ua = ea.attr & ATTR_UNIVERSAL, ub = eb.attr & ATTR_UNIVERSAL;
    if (ua != ub) return ua - ub;
    if (!ua) {
      const int c = name_of(ea.appl, APPL_NAME_MAX).compare(name_of(eb.appl, APPL_NAME_MAX));
      if (c != 0) return sign(c);
    }
  }
  if ((keys & SORT_KEY) && KEY_CMP(ea.key, eb.key) != 0) return KEY_CMP(ea.key, eb.key);
  if (keys & SORT_NAME)
    return sign(name_of(ea.name, MACRO_NAME_MAX).compare(name_of(eb.name, MACRO_NAME_MAX)));
  return 0;
}

}  // namespace

// Ties in every key (the same start, size, key and name), a name that another begins with, the
// hotkeys' function names, entries with no application and universal ones: after DB_SORT by any
// keys, no entry compares after the next one, and the list holds what it held.
TEST_F(Matching, EverySetOfKeysOrdersAsItsComparisonSays) {
  add_macro("Report", "NOTEPAD", K2, false, 3000, 300);  // 15: ties with 10 but for the key
  add_macro("Rep", "NOTEPAD", K1, false, 4200, 100);     // 16
  add_macro("Report", "", K1, true, 4300, 50);           // 17
  add_macro("report", "WRITE", K3, false, 4400, 10);     // 18
  DB_MATCH(0x830, key(0, 0), nullptr, nullptr);
  List all = walk();
  ASSERT_EQ(all.size(), 19u);
  std::sort(all.begin(), all.end());
  const uint16_t bits[] = {SORT_KEY, SORT_NAME, SORT_APPL, SORT_SIZE, SORT_START, SORT_TYPE};
  for (uint16_t set = 1; set < (1u << 6); ++set) {
    uint16_t keys = 0;
    for (int b = 0; b < 6; ++b)
      if (set & (1u << b)) keys |= bits[b];
    SCOPED_TRACE(keys);
    DB_MATCH(0x830, key(0, 0), nullptr, nullptr);
    ASSERT_EQ(DB_SORT(keys), 1);
    const List sorted = walk();
    for (size_t i = 0; i + 1 < sorted.size(); ++i)
      EXPECT_LE(compare(sorted[i], sorted[i + 1], keys), 0)
          << sorted[i] << " before " << sorted[i + 1];
    List held = sorted;
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, all);
  }
}

// An entry or name that cannot be read is reported and compares equal to everything: the sort
// still ends with every entry in the list.
TEST_F(Matching, ASortThatCannotReadAnEntryOrNameKeepsEveryEntry) {
  DB_MATCH(0x830, key(0, 0), nullptr, nullptr);
  List all = walk();
  std::sort(all.begin(), all.end());
  for (unsigned nth = 2; nth < 6; ++nth) {
    SCOPED_TRACE(nth);
    DB_MATCH(0x830, key(0, 0), nullptr, nullptr);
    clear_errors();
    plat::fault::arm(plat::fault::Op::Lock, nth);
    EXPECT_EQ(DB_SORT(SORT_APPL | SORT_NAME), 1);
    plat::fault::reset();
    const std::vector<int16_t> reported = errors();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0] == MSG_7053 || reported[0] == MSG_7060) << reported[0];
    List held = walk();
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, all);
  }
}

TEST_F(Matching, EmptyListSortsTrivially) {
  EXPECT_EQ(DB_MATCH(0, K1, nullptr, nullptr), 0);
  EXPECT_EQ(DB_SORT(0x002), 1);
  EXPECT_EQ(DB_GET_MDEX_NEXT(), MDEX_NONE);
}

TEST_F(Matching, MacroRecords) {
  MACRO_REC r{};
  r.flags = 0xF0F0;
  EXPECT_EQ(DB_GET_MACRO(report_, &r), 1);
  EXPECT_EQ(+r.mdex, report_);
  EXPECT_STREQ(r.name, "Report");
  EXPECT_STREQ(r.appl, "NOTEPAD");
  EXPECT_EQ(+r.flags, 0xF0F0);
  EXPECT_EQ(DB_GET_MACRO(reply_, &r), 1);
  EXPECT_EQ(+r.flags, 0xF0F1);
  EXPECT_EQ(DB_GET_MACRO(0, &r), 0);  // a hotkey
  EXPECT_EQ(DB_GET_MACRO(report_, nullptr), 0);
  EXPECT_EQ(DB_GET_MACRO(99, &r), 0);
}

TEST_F(Matching, MacroWalkAndRewind) {
  MACRO_REC c{};
  EXPECT_EQ(DB_GET_MACRO_START(0, 0, &c), -1);
  c.key = K1;
  EXPECT_EQ(DB_GET_MACRO_START(0x001, 0x002, &c), 2);
  MACRO_REC r{};
  EXPECT_EQ(DB_GET_MACRO_NEXT(&r), daily_);
  EXPECT_STREQ(r.name, "Daily");
  EXPECT_EQ(DB_GET_MACRO_NEXT(&r), report_);
  EXPECT_EQ(DB_GET_MACRO_NEXT(&r), MDEX_NONE);
  EXPECT_EQ(DB_GET_MACRO_REWIND(), 1);
  EXPECT_EQ(DB_GET_MACRO_NEXT(nullptr), daily_);
  c.key = key('Z');
  EXPECT_EQ(DB_GET_MACRO_START(0x001, 0, &c), -1);  // nothing selected
  EXPECT_EQ(DB_GET_MACRO_START(0x100, 0, nullptr), 1);
  // A selection with non-macros ends the walk at the first of them.
  DB_MATCH(0x030, key(0, 0), nullptr, nullptr);
  EXPECT_EQ(DB_GET_MACRO_NEXT(&r), MDEX_NONE);
}

TEST_F(Matching, MacroByName) {
  int16_t daily_u = add_macro("Daily", "", key(0), true, 4100, 10);  // 15
  EXPECT_EQ(DB_MACRO_BY_NAME(daily_u, "", "Daily"), daily_u);
  EXPECT_EQ(DB_MACRO_BY_NAME(daily_, "WRITE", "Daily"), daily_);
  EXPECT_EQ(DB_MACRO_BY_NAME(0, "", "Daily"), daily_u);  // searched
  EXPECT_EQ(DB_MACRO_BY_NAME(0, "WRITE", "Daily"), daily_);
  EXPECT_EQ(DB_MACRO_BY_NAME(daily_u, "NOTEPAD", "Daily"), MDEX_NONE);
  EXPECT_EQ(DB_MACRO_BY_NAME(0, nullptr, "Reply"), reply_);
  EXPECT_EQ(DB_MACRO_BY_NAME(0, "", ""), MDEX_NONE);
  // The known entry was deleted and its slot reused: the search finds the other one.
  ENTRY e = get(daily_u);
  e.type = ENTRY_UNUSED;
  store_raw(daily_u, e);
  int16_t again = add_macro("Daily", "", key(0), true, 4200, 10);
  EXPECT_EQ(DB_MACRO_BY_NAME(daily_u, "", "Daily"), again);
}

}  // namespace
}  // namespace dbtest
