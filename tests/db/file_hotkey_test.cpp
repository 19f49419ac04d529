// The key table and the hotkey exports.
#include "file_helpers.h"

namespace dbtest {
namespace {

// Checks how a key and an application name lead to a function code or a macro, and how the table
// of key records behind that lookup is filled, grown and dropped. The fixture begins a new file
// for each of its tests, so ten default hotkeys already hold entries 0 to 9 and later counts start
// from them. Bindings go in through add_hotkey or add_macro and are looked up with DB_HOTKEY; some
// tests also read raw().keys or arm platform faults.
constexpr uint16_t kCtrlShiftDown = KEY_CTRL | KEY_SHIFT | KEY_DOWN;

class Hotkeys : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    ASSERT_TRUE(begin_new());
  }
  int16_t add_hotkey(KEY k, int16_t function, bool universal, const char *appl = "") {
    HOTKEY_REC r{};
    r.key = k;
    r.function = function;
    r.flags = universal ? HOTKEY_UNIVERSAL : 0;
    std::strncpy(r.appl, appl, 16);
    if (DB_ADD_HOTKEY(&r) != 1) return MDEX_NONE;
    // Takes the last entry for the new one, which is right only while the add puts it at the end.
    return int16_t(DB_GET_MAX_MDEX() - 1);
  }
};

TEST(HotkeysWithoutTable, NoTableGivesNone) {
  reset_library();
  EXPECT_EQ(DB_HOTKEY(key('C', kCtrlShiftDown), "X"), MDEX_NONE);
}

TEST_F(Hotkeys, DefaultKeysOfANewFile) {
  EXPECT_EQ(DB_HOTKEY(key('C', kCtrlShiftDown), "NOTEPAD"), HK_CONTROL_BOX);
  EXPECT_EQ(DB_HOTKEY(key('C', kCtrlShiftDown), nullptr), HK_CONTROL_BOX);
  // KEY_LBUTTON and KEY_DOWN are part of the match, while KEY_STATE_KEY is ignored.
  EXPECT_EQ(DB_HOTKEY(key('C', kCtrlShiftDown | KEY_LBUTTON), "NOTEPAD"), MDEX_NONE);
  EXPECT_EQ(DB_HOTKEY(key('C', KEY_CTRL | KEY_SHIFT), "NOTEPAD"), MDEX_NONE);
  EXPECT_EQ(DB_HOTKEY(key('C', kCtrlShiftDown | KEY_STATE_KEY), "NOTEPAD"), HK_CONTROL_BOX);
  // Letters and functions pair by position: C at 1 gives -10, L at 9 gives -14.
  const char letters[] = "ICDBWMERSL";
  const int16_t functions[] = {-7, -10, -11, -12, -3, -9, -13, -4, -6, -14};
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(DB_HOTKEY(key(uint16_t(letters[i]), kCtrlShiftDown), ""), functions[i]);
  // The table survives reopening.
  end();
  reset_library();
  ASSERT_TRUE(begin());
  EXPECT_EQ(DB_HOTKEY(key('L', kCtrlShiftDown), "X"), HK_STATUS_LETTERS);
}

TEST_F(Hotkeys, ApplicationBindingTakesPrecedence) {
  const KEY k = key('Q', KEY_DOWN | KEY_ALT);
  int16_t hk = add_hotkey(k, HK_RECORD, true);
  int16_t m = add_macro("Note", "NOTEPAD", k, false);
  EXPECT_EQ(DB_HOTKEY(k, "NOTEPAD"), m);
  EXPECT_EQ(DB_HOTKEY(k, "WRITE"), HK_RECORD);
  EXPECT_EQ(DB_HOTKEY(k, nullptr), HK_RECORD);
  EXPECT_EQ(DB_HOTKEY(k, "notepad"), HK_RECORD);  // exact, case-sensitive
  ASSERT_EQ(DB_DEL_HOTKEY(hk), 1);
  EXPECT_EQ(DB_HOTKEY(k, "WRITE"), MDEX_NONE);
  EXPECT_EQ(+get(hk).type, ENTRY_UNUSED);
  EXPECT_EQ(DB_DEL_HOTKEY(m), 0);  // not a hotkey
  EXPECT_EQ(DB_DEL_HOTKEY(hk), 0);
}

TEST_F(Hotkeys, LaterUniversalWinsFirstApplicationWins) {
  const KEY k = key('Y', KEY_DOWN);
  add_hotkey(k, HK_RECORD, true);
  add_hotkey(k, HK_SUSPEND, true);
  EXPECT_EQ(DB_HOTKEY(k, "ANY"), HK_SUSPEND);
  add_hotkey(k, HK_DEBUG, false, "EDIT");
  add_hotkey(k, HK_DISCARD, false, "EDIT");
  EXPECT_EQ(DB_HOTKEY(k, "EDIT"), HK_DEBUG);
  // A binding with an empty application name behaves as universal.
  const KEY k2 = key('Z', KEY_DOWN);
  add_hotkey(k2, HK_DEBUG, false, "");
  EXPECT_EQ(DB_HOTKEY(k2, "ANY"), HK_DEBUG);
}

TEST_F(Hotkeys, EqualSumsOfDifferentNamesDoNotMatch) {
  const KEY k = key('J', KEY_DOWN);
  // The codes of A and B add up to 131 in either order, so a sum cannot tell the names apart; the
  // lookup has to compare the names themselves.
  add_hotkey(k, HK_RECORD, false, "AB");
  EXPECT_EQ(DB_HOTKEY(k, "AB"), HK_RECORD);
  EXPECT_EQ(DB_HOTKEY(k, "BA"), MDEX_NONE);
}

TEST_F(Hotkeys, InvalidFunctionCodes) {
  for (int16_t code : {int16_t(-2), int16_t(0), int16_t(-15), int16_t(5)}) {
    SCOPED_TRACE(code);
    // Each code gets its own key, 0x72 for -2 and 0x7F for -15, so the binding of an earlier code
    // cannot answer the lookup.
    const KEY k = key(uint16_t(0x70 - code), KEY_DOWN);
    int16_t n = add_hotkey(k, code, true);
    // An invalid code does not make the add fail; the entry is kept with -1 as its name, and the
    // lookup finds nothing.
    ASSERT_GE(n, 0);
    EXPECT_EQ(+get(n).name, -1);
    EXPECT_EQ(DB_HOTKEY(k, "X"), MDEX_NONE);
    HOTKEY_REC r{};
    ASSERT_EQ(DB_GET_HOTKEY(n, &r), 1);
    EXPECT_EQ(+r.function, MDEX_NONE);
    EXPECT_STREQ(r.name, "");
  }
}

TEST_F(Hotkeys, GetHotkeyFillsTheRecord) {
  int16_t n = add_hotkey(key('K', KEY_DOWN), HK_MACRO_LIST, false, "CALC");
  HOTKEY_REC r{};
  // The high bit set by the caller must survive; only the low bit is cleared, since this binding
  // is not universal.
  r.flags = 0x8001;
  ASSERT_EQ(DB_GET_HOTKEY(n, &r), 1);
  EXPECT_EQ(+r.mdex, n);
  EXPECT_EQ(+r.key.vk, 'K');
  EXPECT_EQ(+r.function, HK_MACRO_LIST);
  EXPECT_EQ(+r.flags, 0x8000);
  EXPECT_STREQ(r.appl, "CALC");
  EXPECT_STREQ(r.name, "Popup macro list");
  EXPECT_EQ(DB_GET_HOTKEY(n, nullptr), 0);
  int16_t m = add_macro("m", "", key(0), true);
  EXPECT_EQ(DB_GET_HOTKEY(m, &r), 0);
}

TEST_F(Hotkeys, AStoredNameLongerThanTheFieldIsCut) {
  int16_t n = add_hotkey(key('K', KEY_DOWN), HK_MACRO_LIST, false, "CALC");
  int16_t ref;
  {
    db::Access a;
    ref = db::add_name(std::string(60, 'n').c_str());
  }
  ENTRY e = get(n);
  e.appl = ref;
  store_raw(n, e);
  HOTKEY_REC r{};
  // The field starts without a terminator, so the comparison below passes only if the call writes
  // one after the text.
  std::memset(r.name, 'z', sizeof r.name);
  ASSERT_EQ(DB_GET_HOTKEY(n, &r), 1);
  EXPECT_EQ(std::string(r.appl), std::string(16, 'n'));
  EXPECT_STREQ(r.name, "Popup macro list");
}

TEST_F(Hotkeys, ListingHotkeys) {
  EXPECT_EQ(DB_GET_HOTKEY_START(0, 0, nullptr), -1);
  HOTKEY_REC c{};
  c.function = HK_RECORD;
  EXPECT_EQ(DB_GET_HOTKEY_START(0x002, 0, &c), 1);  // matched by the function's name
  HOTKEY_REC r{};
  EXPECT_EQ(DB_GET_HOTKEY_NEXT(&r), 7);
  EXPECT_EQ(+r.function, HK_RECORD);
  EXPECT_EQ(DB_GET_HOTKEY_NEXT(&r), MDEX_NONE);
  EXPECT_EQ(DB_GET_HOTKEY_START(0x100, 0x001, nullptr), 10);  // every universal hotkey, by key
  // In key order B comes first of the default letters; it stands fourth in their list, so its
  // entry is 3.
  EXPECT_EQ(DB_GET_HOTKEY_NEXT(nullptr), 3);                  // B
  c.function = HK_DEBUG;                                      // no default key: nothing matched
  EXPECT_EQ(DB_GET_HOTKEY_START(0x002, 0, &c), -1);
}

TEST_F(Hotkeys, TableGrowsBy16AndReusesFreeRecordsOnlyWhenFull) {
  db::KeyTable &t = raw().keys;
  const uint16_t capacity = t.capacity;
  EXPECT_EQ(capacity, 17);  // created by the first default hotkey: 1 entry in use + 16
  std::vector<int16_t> added;
  // Ten records are in use and 17 fit, so this adds seven, with keys 0x3A to 0x40.
  while (t.used < t.capacity)
    added.push_back(add_hotkey(key(uint16_t(0x30 + t.used), KEY_DOWN), HK_DEBUG, true));
  ASSERT_EQ(DB_DEL_HOTKEY(added.front()), 1);
  add_hotkey(key(0x60, KEY_DOWN), HK_DEBUG, true);
  EXPECT_EQ(+t.capacity, capacity);  // the free record was reused
  // The table is full again and has no free record left, so it grows from 17 to 33.
  add_hotkey(key(0x61, KEY_DOWN), HK_DEBUG, true);
  EXPECT_EQ(+t.capacity, capacity + 16);
  EXPECT_EQ(DB_HOTKEY(key(0x61, KEY_DOWN), ""), HK_DEBUG);
  EXPECT_EQ(DB_HOTKEY(key(0x60, KEY_DOWN), ""), HK_DEBUG);
}

TEST_F(Hotkeys, TableFailures) {
  // Growth fails: 7044, the table stays usable.
  db::KeyTable &t = raw().keys;
  while (t.used < t.capacity) add_hotkey(key(uint16_t(0x30 + t.used), KEY_DOWN), HK_DEBUG, true);
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  clear_errors();
  {
    db::Access a;
    EXPECT_FALSE(db::add_key_record(key(0x70), 3, true, ""));
  }
  EXPECT_EQ(errors(), std::vector<int16_t>{7044});
  EXPECT_EQ(DB_HOTKEY(key('C', kCtrlShiftDown), ""), HK_CONTROL_BOX);
  // Creation fails: 7012, no table.
  db::Access a;
  // Without a table the next add has to create one instead of growing it.
  db::discard_key_table();
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  EXPECT_FALSE(db::add_key_record(key(0x70), 3, true, ""));
  EXPECT_EQ(errors(), std::vector<int16_t>{7012});
  EXPECT_FALSE(raw().keys.records.exists());
  // Here the allocation succeeds and locking the new memory fails, which has its own number.
  plat::fault::arm(plat::fault::Op::Lock, 1);
  EXPECT_FALSE(db::add_key_record(key(0x70), 3, true, ""));
  EXPECT_EQ(errors(), std::vector<int16_t>{7054});
}

TEST_F(Hotkeys, UnreadableEntryDuringLookupIsAnError) {
  const KEY k = key('J', KEY_DOWN);
  int16_t n = add_hotkey(k, HK_RECORD, false, "AB");
  // Matching an application binding needs the name from its entry, so a failed read leaves the
  // answer unknown: MDEX_ERROR, not MDEX_NONE.
  plat::fault::arm(plat::fault::Op::Lock, 1);
  EXPECT_EQ(DB_HOTKEY(k, "AB"), MDEX_ERROR);
  ENTRY e = get(n);
  // The key record still points to this entry, which is no longer a binding; the lookup reports
  // that as an error too.
  e.type = ENTRY_FREE;
  store_raw(n, e);
  EXPECT_EQ(DB_HOTKEY(k, "AB"), MDEX_ERROR);
}

TEST_F(Hotkeys, RepinEvery202ndLookup) {
  const KEY k = key('C', kCtrlShiftDown);
  // The first 201 lookups are only counted; the 202nd repins the records and sets the count back
  // to 0.
  for (int i = 0; i < 201; ++i) ASSERT_EQ(DB_HOTKEY(k, ""), HK_CONTROL_BOX);
  EXPECT_EQ(+raw().keys.lookups, 201);
  ASSERT_EQ(DB_HOTKEY(k, ""), HK_CONTROL_BOX);
  EXPECT_EQ(+raw().keys.lookups, 0);
  EXPECT_TRUE(raw().keys.records.wired());
  EXPECT_EQ(DB_HOTKEY(key('Q'), ""), MDEX_NONE);  // not counted
  EXPECT_EQ(+raw().keys.lookups, 0);
}

TEST_F(Hotkeys, EndDiscardsTheTable) {
  // Ending has to drop the table too, or a key would still find the bindings of a closed file.
  end();
  EXPECT_EQ(DB_HOTKEY(key('C', kCtrlShiftDown), ""), MDEX_NONE);
  EXPECT_FALSE(raw().keys.records.exists());
}

}  // namespace
}  // namespace dbtest
