// The list follows the held file: when another program changes it, the list and the header page
// are read again by themselves, with no key, and the person stays at the entry and the height in
// the window where they were. Update still reads the file from the top of the list.
#include <functional>

#include "viewer_fixture.h"

namespace fvtest {
namespace {

class FollowingTest : public ViewerTest {
 protected:
  // Thirty macros B100 .. B129 of one application.
  void SetUp() override {
    ViewerTest::SetUp();
    create_file();
    for (int i = 0; i < 30; ++i) define_padded("APP", "B" + std::to_string(100 + i));
    start();
    ASSERT_EQ(state().entry_count, 30);
  }
  std::string name_on(int list_row) { return rtrim(row(3 + list_row).substr(28, 20)); }
  int16_t mdex_named(const std::string &name) {
    for (int16_t m = 0; m < DB_GET_MAX_MDEX(); ++m) {
      ENTRY e{};
      char text[97] = {};
      if (DB_GET_ENTRY(m, &e) && e.type == ENTRY_MACRO && DB_GET_NAME(e.name, text, 96) &&
          name == text)
        return m;
    }
    return MDEX_NONE;
  }
};

TEST_F(FollowingTest, AChangeOfTheFileIsListedWithoutAKeyWhereThePersonWas) {
  // B120 current, on the eighth row of the list, scrolled sideways by two.
  for (int i = 0; i < 20; ++i) hl::key(VK_DOWN);
  hl::key(VK_RIGHT);
  hl::key(VK_RIGHT);
  pump();
  ASSERT_EQ(state().current_line, 20);
  ASSERT_EQ(state().left_column, 2);
  key(VK_LEFT);
  key(VK_LEFT);

  struct Change {
    const char *what;
    std::function<void()> make;
    int count, current_line;
    const char *current;  // the current entry's name afterwards
  };
  const Change changes[] = {
      {"a macro defined above it", [&] { define_simple("APP", "A000"); }, 31, 21, "B120"},
      {"a macro defined below it", [&] { define_simple("APP", "C000"); }, 32, 21, "B120"},
      {"a macro above it deleted",
       [&] { ASSERT_EQ(DB_DEL_MACRO(mdex_named("B100"), 0), 1) << error_report(); }, 31, 20,
       "B120"},
      {"the current macro deleted: the same place",
       [&] { ASSERT_EQ(DB_DEL_MACRO(mdex_named("B120"), 0), 1) << error_report(); }, 30, 20,
       "B121"},
  };
  for (const Change &c : changes) {
    const int height = state().current_line - state().top_line;
    c.make();
    pump();  // no key: the change itself brings the new list
    EXPECT_EQ(state().entry_count, c.count) << c.what;
    EXPECT_EQ(state().current_line, c.current_line) << c.what;
    EXPECT_EQ(state().current_line - state().top_line, height) << c.what;
    EXPECT_EQ(name_on(height), c.current) << c.what;
    EXPECT_EQ(hl::cell(client_origin().x + 28, client_origin().y + 3 + height).bg,
              GetSysColor(COLOR_WINDOWTEXT))
        << c.what;  // highlighted
  }

  // Update reads the file from the top of the list, as it always has.
  key('U', hl::CTRL);
  EXPECT_EQ(state().current_line, 0);
  EXPECT_EQ(state().top_line, 0);
}

TEST_F(FollowingTest, TheHeaderPageFollowsTooAndAnEmptiedListIsEmpty) {
  SendMessage(window_, WM_COMMAND, fv::CMD_HEADER, 0);
  pump();
  // The page's num_entries, and the file's.
  auto shown = [&] {
    const std::string line = row(7);
    const size_t at = line.find("num_entries = ");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + 14));
  };
  auto in_file = [] {
    INDEX_HEADER h{};
    EXPECT_EQ(DB_READ_MFILE(&h, MFILE_INDEX_HEADER_AT, sizeof h), int16_t(sizeof h));
    return int(int16_t(h.num_entries));
  };
  const int before = shown();
  ASSERT_EQ(before, in_file());
  define_simple("APP", "Z999");
  pump();
  EXPECT_NE(in_file(), before);
  EXPECT_EQ(shown(), in_file());

  // Back in the list, every macro deleted by another program: an empty list, no error.
  SendMessage(window_, WM_COMMAND, fv::CMD_HEADER, 0);
  pump();
  for (int16_t m = 0; m < DB_GET_MAX_MDEX(); ++m) {
    ENTRY e{};
    if (DB_GET_ENTRY(m, &e) && e.type == ENTRY_MACRO) {
      ASSERT_EQ(DB_DEL_MACRO(m, 0), 1);
    }
  }
  pump();
  EXPECT_EQ(state().entry_count, 0);
  EXPECT_EQ(state().current_line, -1);
  EXPECT_EQ(rtrim(row(3)), "");
  EXPECT_EQ(error_report(), "");
}

}  // namespace
}  // namespace fvtest
