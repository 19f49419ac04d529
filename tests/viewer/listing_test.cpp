// The main window's pages: the row layouts as texts, then the list and the header page on screen
// with selection, keys, clicks, scrolling and the criteria dialogs.
#include "tests/support/fault_loop.h"
#include "viewer_fixture.h"

namespace fvtest {
namespace {

std::string sp_(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

ENTRY entry_of(uint8_t type, int32_t start, int32_t size, uint16_t evts) {
  ENTRY e{};
  e.type = type;
  e.start = start;
  e.size = size;
  e.evts = evts;
  return e;
}

TEST(ListingText, HeadingShowsChosenColumnsInFixedOrder) {
  EXPECT_EQ(fv::heading_text(0x0007), "Appl      Key              Name");
  EXPECT_EQ(fv::heading_text(0x01F7),
            "   # Type    Start  Size Evts Appl      Key              Name");
  EXPECT_EQ(fv::heading_text(0x0000), "");
  EXPECT_EQ(fv::heading_text(0x0041), "   # Key              ");
}

TEST(ListingText, RowsByTypeAndColumns) {
  const uint16_t all = 0x01F7;
  struct Case {
    const char *what;
    ENTRY entry;
    uint16_t mask;
    std::string expected;
  };
  const Case cases[] = {
      {"macro, every column", entry_of(3, 1152, 40, 4), all,
       "   3 MACRO    1152    40    4 NOTEPAD   {Ctrl-A}         Greet"},
      {"macro, defaults", entry_of(3, 1152, 40, 4), 0x0007, "NOTEPAD   {Ctrl-A}         Greet"},
      {"free ends after size", entry_of(1, 2000, 100, 0), all, "   3 FREE     2000   100 "},
      {"free without size ends after start", entry_of(1, 2000, 100, 0), 0x00E7,
       "   3 FREE     2000 "},
      {"unused ends after its type", entry_of(4, 0, 0, 0), all, "   3 UNUSED "},
      {"unused without type reads as a hotkey", entry_of(4, 0, 0, 0), all & ~0x0080,
       "   3 " + sp_(7) + sp_(6) + sp_(5) + "NOTEPAD   {Ctrl-A}         Greet"},
      {"hotkey", entry_of(2, 0, 0, 0), all,
       "   3 HOTKEY " + sp_(7) + sp_(6) + sp_(5) + "NOTEPAD   {Ctrl-A}         Greet"},
      {"unknown type as its number", entry_of(9, 0, 0, 0), 0x0080, "      9"},
      {"7-digit start widens the field by one", entry_of(3, 1234567, 40, 4), 0x0031,
       "1234567    40 {Ctrl-A}         "},
      {"nothing shown", entry_of(3, 1152, 40, 4), 0x0000, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fv::list_row_text(c.entry, 3, c.mask, "NOTEPAD", "{Ctrl-A}", "Greet"), c.expected)
        << c.what;
  // Texts longer than their columns are written whole and push the rest right.
  EXPECT_EQ(fv::list_row_text(entry_of(3, 0, 0, 0), 3, 0x0007, "LONGAPPLICATION1", "", "N"),
            "LONGAPPLICATION1" + sp_(17) + "N");
}

TEST(ListingText, HeaderPage) {
  MFILE_HEADER f{MFILE_SIGNATURE, MFILE_VERSION, 18, 1152, 0};
  INDEX_HEADER i{};
  i.len = 26;
  i.start = 128;
  i.size = 512;
  i.max_entries = 0xFFFF;  // 16-bit fields print signed
  i.num_entries = 10;
  NAME_HEADER n{};
  n.len = 18;
  n.start = 640;
  n.size = 512;
  n.next = 12;
  auto rows = fv::header_page_rows(f, i, n);
  EXPECT_EQ(rows[0], " ");
  EXPECT_EQ(rows[3], "File Header:  sig = 4d726978, vers = 10100, len = 18");
  EXPECT_EQ(rows[4], "              eof = 1152, free = 0");
  EXPECT_EQ(rows[6], "Index Header:  len = 26, start = 128, size = 512");
  EXPECT_EQ(rows[7], "               max_entries = -1, num_entries = 10");
  EXPECT_EQ(rows[9], "Name Header:  len = 18, start = 640, size = 512");
  EXPECT_EQ(rows[10], "              next = 12");
  EXPECT_EQ(rows[11], " ");
}

TEST(ListingText, PlacementValues) {
  int16_t v[4] = {9, 9, 9, 9};
  EXPECT_EQ(fv::parse_placement("10, 20,,300 -4", v, 4), 4);
  EXPECT_EQ(v[0], 10);
  EXPECT_EQ(v[3], -4);
  int16_t w[4] = {9, 9, 9, 9};
  EXPECT_EQ(fv::parse_placement("x7,5", w, 4), 2);  // no digits gives 0
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 5);
  EXPECT_EQ(w[2], 9);
  EXPECT_EQ(fv::parse_placement("", w, 4), 0);
}

TEST(StartUp, VersionCheck) {
  EXPECT_FALSE(fv::version_too_new(0x00010100));
  EXPECT_FALSE(fv::version_too_new(0x000100FF));
  EXPECT_FALSE(fv::version_too_new(0x0000FFFF));
  EXPECT_FALSE(fv::version_too_new(static_cast<int32_t>(0xFFFF0200u)));  // high word -1
  EXPECT_TRUE(fv::version_too_new(0x00010101));
  EXPECT_TRUE(fv::version_too_new(0x00020000));
  EXPECT_TRUE(fv::version_too_new(0x0001FFFF));
}

class MainWindowTest : public ViewerTest {};

TEST_F(MainWindowTest, DefaultsListOnlyMacrosByApplicationThenName) {
  create_file();
  define_simple("WORD", "Zeta");
  define_simple("EXCEL", "Beta");
  define_simple("WORD", "Alpha");
  start();
  EXPECT_EQ(row(0).substr(0, 16 + file_.size()), "    Macro file: " + file_);
  EXPECT_EQ(rtrim(row(1)), " Appl      Key              Name");
  EXPECT_EQ(rtrim(row(2)), " " + std::string(53, '-'));
  EXPECT_EQ(state().entry_count, 3);
  EXPECT_EQ(row(3).substr(1, 10), "EXCEL     ");
  EXPECT_EQ(row(3).substr(28, 4), "Beta");
  EXPECT_EQ(row(4).substr(28, 5), "Alpha");
  EXPECT_EQ(row(5).substr(28, 4), "Zeta");
  EXPECT_EQ(rtrim(row(6)), "");
  // The current entry is drawn inverse.
  POINT o = client_origin();
  EXPECT_EQ(hl::cell(o.x + 2, o.y + 3).bg, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_NE(hl::cell(o.x + 2, o.y + 4).bg, GetSysColor(COLOR_WINDOWTEXT));
  char title[64] = {};
  GetWindowText(window_, title, sizeof title);
  EXPECT_STREQ(title, "Morix - File View");
}

TEST_F(MainWindowTest, FreeAndUnusedRowsWithTypeColumn) {
  create_file();
  int16_t gone = define_simple("WORD", "Gone");
  define_simple("WORD", "Kept");
  ASSERT_EQ(DB_DEL_MACRO(gone, 0), 1) << error_report();
  state().select_mask = 0x0800 | 0x0040 | 0x0020;  // FREE, UNUSED, MACRO
  state().sort_mask = 0x0040;
  state().show_mask = 0x01F7;
  start();
  ENTRY old{};
  ASSERT_EQ(DB_GET_ENTRY(gone, &old), 1);
  bool saw_unused = false, saw_free = false;
  for (int r = 3; r < 3 + state().entry_count; ++r) {
    std::string text = rtrim(row(r));
    if (text.find("UNUSED") != std::string::npos) {
      saw_unused = true;
      EXPECT_EQ(text.substr(6), "UNUSED") << text;  // nothing after the type
    }
    if (text.find("FREE") != std::string::npos) {
      saw_free = true;
      char expected[64];
      std::snprintf(expected, sizeof expected, "FREE   %6ld %5ld", static_cast<long>(old.start),
                    static_cast<long>(old.size));
      EXPECT_EQ(text.substr(6), expected) << text;
    }
  }
  EXPECT_TRUE(saw_unused);
  EXPECT_TRUE(saw_free);
}

TEST_F(MainWindowTest, LineKeysClicksAndScrolling) {
  create_file();
  for (int i = 0; i < 60; ++i) define_padded("APP", "M" + std::to_string(100 + i));
  start();
  const int count = state().entry_count;
  const int list_rows = state().list_rows;
  ASSERT_GT(count, list_rows + 10);
  ASSERT_GT(list_rows, 5);
  key(VK_DOWN);
  key(VK_DOWN);
  EXPECT_EQ(state().current_line, 2);
  key(VK_UP);
  EXPECT_EQ(state().current_line, 1);
  key(VK_UP);
  key(VK_UP);
  EXPECT_EQ(state().current_line, 0);

  // Page Down moves the top by list_rows - 2 and keeps the current entry on screen.
  key(VK_NEXT);
  const int top = list_rows - 2;
  EXPECT_EQ(state().top_line, top);
  EXPECT_EQ(state().current_line, top);
  EXPECT_EQ(row(3).substr(28, 4), "M" + std::to_string(100 + top));

  // A click on a heading row selects an entry above the top: the list scrolls up one line and the
  // new top entry is current.
  click_row(1);
  EXPECT_EQ(state().top_line, top - 1);
  EXPECT_EQ(state().current_line, top - 1);

  // End goes to the last page; the list never scrolls past its end.
  key(VK_END);
  EXPECT_EQ(state().top_line, count - list_rows);
  EXPECT_EQ(state().current_line, count - list_rows);
  key(VK_NEXT);
  EXPECT_EQ(state().top_line, count - list_rows);
  for (int i = 0; i < list_rows + 5; ++i) hl::key(VK_DOWN);
  pump();
  EXPECT_EQ(state().current_line, count - 1);
  // Home scrolls to the top; the current entry comes along to the last visible row.
  key(VK_HOME);
  EXPECT_EQ(state().top_line, 0);
  EXPECT_EQ(state().current_line, list_rows - 1);

  // A click on a list row selects its entry.
  click_row(6);
  EXPECT_EQ(state().current_line, 3);

  // Sideways there is no upper limit.
  for (int i = 0; i < 130; ++i) hl::key(VK_RIGHT);
  pump();
  EXPECT_EQ(state().left_column, 130);
  EXPECT_EQ(rtrim(row(3)), "");
  key(VK_LEFT);
  EXPECT_EQ(state().left_column, 129);
  for (int i = 0; i < 129; ++i) hl::key(VK_LEFT);
  pump();
  EXPECT_EQ(state().left_column, 0);
  EXPECT_EQ(row(4).substr(1, 3), "APP");
}

// Scrolled sideways a column at a time, the heading row is drawn whole each time: nothing of the
// row before stays at its end ("Nameeee").
TEST_F(MainWindowTest, TheHeadingRowScrollsSidewaysWithoutTraces) {
  create_file();
  define_simple("APP", "One");
  start();
  const std::string heading = " " + fv::heading_text(state().show_mask);
  for (int left = 1; left <= 6; ++left) {
    key(VK_RIGHT);
    ASSERT_EQ(state().left_column, left);
    EXPECT_EQ(rtrim(row(1)), heading.substr(static_cast<size_t>(left))) << left;
  }
  for (int left = 5; left >= 0; --left) {
    key(VK_LEFT);
    EXPECT_EQ(rtrim(row(1)), heading.substr(static_cast<size_t>(left))) << left;
  }
}

TEST_F(MainWindowTest, DoubleClickExaminesAndUpdateRereads) {
  create_file();
  define_simple("A", "First");
  define_simple("B", "Second");
  // The system refuses to watch the file: the list does not follow it by itself.
  plat::fault::arm(plat::fault::Op::Watch, 1, plat::fault::Mode::Fail, 0, true);
  start();
  POINT o = client_origin();
  hl::double_click(o.x + 30, o.y + 4);
  pump();
  EXPECT_EQ(state().current_line, 1);
  ASSERT_EQ(fv::macro_views_open(), 1);
  EXPECT_EQ(fv::macro_view_snapshot(0).event_count, 4);
  fv::close_macro_views();

  // The list keeps its entries until Update reads the file again.
  define_simple("C", "Third");
  InvalidateRect(window_, nullptr, TRUE);
  pump();
  EXPECT_EQ(state().entry_count, 2);
  key('U', hl::CTRL);
  EXPECT_EQ(state().entry_count, 3);
  EXPECT_EQ(row(5).substr(28, 5), "Third");
}

TEST_F(MainWindowTest, CriteriaDialogsStartFromTheirMasks) {
  create_file();
  define_simple("A", "First");
  start();
  struct Seen {
    std::string caption;
    std::vector<int> checked;
    bool help_disabled = false;
    int focus = 0;
  };
  auto inspect = [](Seen *seen, std::vector<int16_t> ids) {
    return [seen, ids] {
      HWND d = GetActiveWindow();
      char caption[64] = {};
      GetWindowText(d, caption, sizeof caption);
      seen->caption = caption;
      for (int16_t id : ids) seen->checked.push_back(IsDlgButtonChecked(d, id));
      seen->help_disabled = !IsWindowEnabled(GetDlgItem(d, 6003));
      seen->focus = GetDlgCtrlID(GetFocus());
    };
  };
  Seen sel, show, sort;
  script({inspect(&sel, {6132, 6131, 6130, 6133}), [] { hl::key(VK_ESCAPE); }});
  key('E', hl::CTRL);
  script({inspect(&show, {6155, 6158, 6157, 6156, 6152, 6151, 6154, 6153}),
          [] { hl::key(VK_ESCAPE); }});
  key('H', hl::CTRL);
  script({inspect(&sort, {6134, 6137, 6136, 6135, 6040, 6042, 6041}), [] { hl::key(VK_ESCAPE); }});
  key('S', hl::CTRL);
  hl::set_idle(nullptr);
  EXPECT_EQ(sel.caption, "Selection criteria");
  EXPECT_EQ(sel.checked, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(show.caption, "Show criteria");
  EXPECT_EQ(show.checked, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(sort.caption, "Sort criteria");
  EXPECT_EQ(sort.checked, (std::vector<int>{0, 0, 0, 0, 1, 0, 1}));
  for (const Seen *s : {&sel, &show, &sort}) {
    EXPECT_TRUE(s->help_disabled) << s->caption;
    EXPECT_EQ(s->focus, IDCANCEL) << s->caption;
  }
}

TEST_F(MainWindowTest, ListAndHeadersWithoutMemory) {
  create_file();
  int16_t b = define_simple("B", "Second");
  int16_t a = define_simple("A", "First");
  start();
  ASSERT_EQ(state().entry_count, 2);
  // Any error report is dismissed as it comes up.
  hl::set_idle([] {
    hl::key(VK_RETURN);
    return true;
  });
  // Each round starts from the two macros in a block of two, then asks for the hotkeys as well,
  // with the nth allocation failing.
  bool kept_previous = false;
  testsupport::fault_loop_with_setup({plat::fault::Op::Alloc}, [&](testsupport::FaultRound &round) {
    fv::free_listing();
    state().select_mask = 0x0020;
    key('U', hl::CTRL);
    ASSERT_EQ(state().entry_count, 2);
    state().select_mask = 0x0030;
    round.run([&] { key('U', hl::CTRL); });
    auto *list = static_cast<const int16_t *>(GlobalLock(state().entry_list));
    ASSERT_NE(list, nullptr);
    if (state().entry_count == 2) {
      kept_previous = true;
      EXPECT_EQ(list[0], a);
      EXPECT_EQ(list[1], b);
    } else {
      // 12: built whole; 0: DB_MATCH itself failed, which reads as nothing matched.
      EXPECT_TRUE(state().entry_count == 12 || state().entry_count == 0) << state().entry_count;
    }
    if (!round.fired()) {
      EXPECT_EQ(state().entry_count, 12) << "the list is built whole without a fault";
    }
    GlobalUnlock(state().entry_list);
  });
  EXPECT_TRUE(kept_previous);
  key('U', hl::CTRL);
  EXPECT_EQ(state().entry_count, 12);

  // The header blocks: the first allocation fails with 7016, shown after the paint.
  std::string seen;
  script({[&] {
            for (int y = 0; y < 40; ++y) seen += hl::text_at(0, y, 120) + "\n";
          },
          [] { hl::key(VK_RETURN); }});
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  SendMessage(window_, WM_COMMAND, fv::CMD_HEADER, 0);
  pump();
  plat::fault::reset();
  hl::set_idle(nullptr);
  EXPECT_NE(seen.find("Error allocating memory"), std::string::npos) << seen;
  EXPECT_EQ(row(3).substr(0, 27), "File Header:  sig = 0, vers");  // the zeros of a block not read
  key('U', hl::CTRL);
  EXPECT_EQ(row(3).substr(0, 28), "File Header:  sig = 4d726978");
}

TEST_F(MainWindowTest, DialogThatCannotBeShownReports7042) {
  create_file();
  start();
  EXPECT_EQ(fv::run_criteria_dialog(fv::Criteria::Sort, 0x7777), 0);  // no such owner window
  std::string report = error_report();
  EXPECT_NE(report.find("7042 System error -- unable to bring up dialog box"), std::string::npos)
      << report;
  EXPECT_EQ(state().sort_mask, 0x0006);
}

TEST_F(MainWindowTest, HelpFileFromTheProfile) {
  WriteProfileString("Morix", "HelpFile", "/somewhere/else.hlp");
  create_file();
  start();
  EXPECT_STREQ(fv::help_file_name(), "/somewhere/else.hlp");
}

TEST_F(MainWindowTest, ShrinkingListBlanksTheRowsBelow) {
  create_file();
  for (int i = 0; i < 20; ++i) define_padded("APP", "M" + std::to_string(100 + i));
  state().select_mask = 0x0030;  // hotkeys and macros: 30 entries
  start();
  ASSERT_EQ(state().entry_count, 30);
  EXPECT_NE(rtrim(row(3 + 15)), "");
  // Select: uncheck Macro, OK: only the 10 hotkeys stay.
  script({[] { hl::type("m"); }, [] { hl::key(VK_RETURN); }});
  key('E', hl::CTRL);
  hl::set_idle(nullptr);
  pump();
  EXPECT_EQ(state().select_mask, 0x0010);
  EXPECT_EQ(state().entry_count, 10);
  EXPECT_NE(rtrim(row(3 + 9)), "");
  for (int r = 3 + 10; r < 3 + state().list_rows; ++r) EXPECT_EQ(rtrim(row(r)), "") << r;
}

TEST_F(MainWindowTest, HeaderModeShowsTheThreeHeaders) {
  create_file();
  define_simple("APP", "One");
  start();
  script({});
  SendMessage(window_, WM_COMMAND, fv::CMD_HEADER, 0);
  pump();
  EXPECT_EQ(state().header_mode, 1);
  EXPECT_EQ(GetMenuState(GetMenu(window_), fv::CMD_HEADER, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(row(1).substr(0, 16), "    Macro file: ");
  EXPECT_EQ(row(3).substr(0, 52), "File Header:  sig = 4d726978, vers = 10100, len = 18");
  EXPECT_EQ(row(6).substr(0, 24), "Index Header:  len = 26,");
  EXPECT_EQ(row(9).substr(0, 23), "Name Header:  len = 18,");
  SendMessage(window_, WM_COMMAND, fv::CMD_HEADER, 0);
  pump();
  EXPECT_EQ(rtrim(row(1)), " Appl      Key              Name");
}

TEST_F(MainWindowTest, CancelRestoresAMaskAndBackspaceOpensShow) {
  create_file();
  define_simple("APP", "One");
  start();
  bool shown = false;
  // Backspace is character 8, the accelerator of Show.
  script({[&] { shown = hl::find("Show criteria").x >= 0; }, [] { hl::type("e"); },
          [] { hl::type("t"); }, [] { hl::type("a"); }, [] { hl::type("a"); },
          [] { hl::key(VK_ESCAPE); }});
  key(VK_BACK);
  hl::set_idle(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(state().show_mask, 0x0007);

  // OK keeps the change and rebuilds from the first entry.
  script({[] { hl::type("e"); }, [] { hl::key(VK_RETURN); }});
  key('H', hl::CTRL);
  hl::set_idle(nullptr);
  pump();
  EXPECT_EQ(state().show_mask, 0x0047);
  EXPECT_EQ(rtrim(row(1)), "    # Appl      Key              Name");
}

TEST_F(MainWindowTest, EntryNumberOverridesOtherSortKeys) {
  create_file();
  int16_t z = define_simple("B", "Z");
  int16_t a = define_simple("A", "A");
  start();
  // Defaults: application first.
  std::vector<int16_t> order;
  auto listed = [&] {
    order.clear();
    auto *list = static_cast<const int16_t *>(GlobalLock(state().entry_list));
    for (int i = 0; i < state().entry_count; ++i) order.push_back(list[i]);
    GlobalUnlock(state().entry_list);
    return order;
  };
  EXPECT_EQ(listed(), (std::vector<int16_t>{a, z}));
  // Sort: check Entry number as well; the other keys no longer count.
  script({[] { hl::type("e"); }, [] { hl::key(VK_RETURN); }});
  key('S', hl::CTRL);
  hl::set_idle(nullptr);
  pump();
  EXPECT_EQ(state().sort_mask, 0x0046);
  EXPECT_EQ(listed(), (std::vector<int16_t>{z, a}));
}

TEST_F(MainWindowTest, ShortPlacementKeepsStartUpGeometry) {
  WriteProfileString("Morix", "PosFlView", "3,4");
  create_file();
  start();
  RECT r{};
  GetWindowRect(window_, &r);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 4);
  // Width and height of the start-up geometry (120 by 40 screen: 96 by 30).
  EXPECT_EQ(r.right - r.left, 96);
  EXPECT_EQ(r.bottom - r.top, 30);
  fv::finish(window_);
  window_ = 0;
  char saved[64] = {};
  GetProfileString("Morix", "PosFlView", "", saved, sizeof saved);
  EXPECT_STREQ(saved, "3,4,99,34");
}

TEST_F(MainWindowTest, EmptySelectionAndExamineOfAHotkey) {
  create_file();
  state().select_mask = 0;
  start();
  EXPECT_EQ(state().entry_count, 0);
  EXPECT_EQ(state().current_line, -1);
  // A repaint keeps the empty list blank: no highlighted row.
  InvalidateRect(window_, nullptr, FALSE);
  pump();
  EXPECT_EQ(state().current_line, -1);
  POINT o = client_origin();
  EXPECT_EQ(hl::cell(o.x + 1, o.y + 3).bg, hl::cell(o.x + 1, o.y + 2).bg);
  key(VK_DOWN);
  EXPECT_EQ(state().current_line, -1);
  key(VK_RETURN);
  EXPECT_EQ(fv::macro_views_open(), 0);

  // A hotkey is not a macro.
  state().select_mask = 0x0010;
  state().list_built = 0;
  InvalidateRect(window_, nullptr, TRUE);
  pump();
  ASSERT_EQ(state().entry_count, 10);
  bool warned = false;
  script({[&] { warned = hl::find("Picked entry is not a macro").x >= 0; },
          [] { hl::key(VK_RETURN); }});
  key(VK_RETURN);
  hl::set_idle(nullptr);
  EXPECT_TRUE(warned);
  EXPECT_EQ(fv::macro_views_open(), 0);
}

TEST_F(MainWindowTest, TinyWindowDrawsNoRowsAndDoesNotLoop) {
  create_file();
  define_simple("APP", "One");
  define_simple("APP", "Two");
  start();
  // A client area of two rows: list_rows is negative.
  RECT r{};
  GetWindowRect(window_, &r);
  RECT c{};
  GetClientRect(window_, &c);
  MoveWindow(window_, r.left, r.top, r.right - r.left, (r.bottom - r.top) - c.bottom + 2, TRUE);
  pump();
  EXPECT_EQ(state().window_rows, 2);
  EXPECT_LT(state().list_rows, 0);
  key(VK_DOWN);
  EXPECT_EQ(state().current_line, 1);
}

// The file the data base holds is ended and begun again under the viewer (as another program of
// the instance would): the list says no file is held, with no report on any key, then shows the
// file again.
TEST_F(MainWindowTest, TheListFollowsTheFileTheDataBaseHolds) {
  create_file();
  define_simple("APP", "One");
  start();
  ASSERT_EQ(state().entry_count, 1);
  int boxes = 0;
  hl::set_idle([&] {
    ++boxes;  // any report or question that comes up
    hl::key(VK_RETURN);
    return true;
  });
  DB_END();
  for (uint16_t k : {VK_DOWN, VK_UP, VK_NEXT, VK_RETURN}) {
    key(k);
    EXPECT_EQ(rtrim(row(0)), "    No macro file is held") << k;
    EXPECT_EQ(rtrim(row(3)), "") << k;
  }
  key('U', hl::CTRL);
  SendMessage(window_, WM_COMMAND, fv::CMD_HEADER, 0);
  pump();
  EXPECT_EQ(rtrim(row(1)), "    No macro file is held");
  SendMessage(window_, WM_COMMAND, fv::CMD_HEADER, 0);
  pump();
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(fv::macro_views_open(), 0);

  ASSERT_EQ(DB_SET_FNAME(file_.c_str()), 1);
  ASSERT_EQ(DB_BEGIN(0, 0, 4096), 1) << error_report();
  key(VK_DOWN);
  EXPECT_EQ(row(0).substr(0, 16 + file_.size()), "    Macro file: " + file_);
  EXPECT_EQ(state().entry_count, 1);
  EXPECT_EQ(row(3).substr(28, 3), "One");
  hl::set_idle(nullptr);
}

}  // namespace
}  // namespace fvtest
