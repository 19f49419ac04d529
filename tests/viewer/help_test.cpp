// The help viewer: sections, pieces of long lines, the index and topics, the errors of a request.
#include <algorithm>
#include <fstream>

#include "viewer_fixture.h"

namespace fvtest {
namespace {

// Lays out help lines for a box of a given width with fv::help_text_rows alone, then drives the
// help dialog through whole requests. A test writes a small help file or names the installed one,
// hands the fixture a script of steps and makes the request. The steps run while the dialog is up
// and copy what it shows into the test's variables, which are checked once the request has
// returned. The section table outlives a request, so a test that goes on to a second help text
// calls fv::reset_help before writing it.
TEST(HelpText, RowsOfASectionInABox) {
  using Rows = std::vector<std::string>;
  struct Case {
    const char *what;
    Rows lines;
    int width;
    Rows expected;
  };
  const std::string x10(10, 'x');
  // The widths sit on the edges of the rules. "three four" is exactly 10 wide and stays whole. The
  // last column of the Key row starts at 12: half of 24, so the row goes on under it, but past
  // half of 20, so there it goes on at the row's own indent of 2. In the Sort row that column
  // starts at 21, past half of 24.
  const Case cases[] = {
      {"short lines stay", {"Title", "Text"}, 20, {"Title", "Text"}},
      {"the title stands alone; a paragraph runs together and is broken at spaces",
       {"Title", "one two three", "four five"},
       10,
       {"Title", "one two", "three four", "five"}},
      {"blank lines stay, but not at the end",
       {"T", "a", "", "b", "", ""},
       10,
       {"T", "a", "", "b"}},
      {"a table row goes on under its last column",
       {"T", "  Key       does this and that"},
       24,
       {"T", "  Key       does this", "            and that"}},
      {"a last column that leaves no room: under the text",
       {"T", "  Key       does this and that"},
       20,
       {"T", "  Key       does", "  this and that"}},
      {"the next line of a table cell joins its row",
       {"T", "  Key       does this", "            and that"},
       40,
       {"T", "  Key       does this and that"}},
      {"table rows stay rows",
       {"T", "  Up    one", "  Down  two"},
       40,
       {"T", "  Up    one", "  Down  two"}},
      {"a last column past half the width: under the text instead",
       {"T", "  Sort...    Ctrl+S  chooses the keys"},
       24,
       {"T", "  Sort...    Ctrl+S", "  chooses the keys"}},
      {"a word wider than the box is broken where it must",
       {"T", std::string(25, 'x')},
       10,
       {"T", x10, x10, std::string(5, 'x')}},
  };
  for (const Case &c : cases) EXPECT_EQ(fv::help_text_rows(c.lines, c.width), c.expected) << c.what;
}

// The helpers that read the dialog take the active window for it, so they hold good only inside a
// step, while the dialog is up. Control 6075 is its list, 6071 the Topic button and 6073 the Index
// button.
class HelpTest : public ViewerTest {
 protected:
  // start() can take a help file name from the profile, so a test names its own file after this
  // has run.
  void SetUp() override {
    ViewerTest::SetUp();
    create_file();
    start();
  }

  void write_help(const std::string &text) {
    help_ = path("test.hlp");
    // Binary mode keeps each "\r\n" as the two bytes given, which the offsets checked below count.
    // The stream is a temporary: it is closed at the end of the statement, so the text is on disk
    // before the viewer is told the name.
    std::ofstream(help_, std::ios::binary) << text;
    ASSERT_EQ(fv::set_help_file_name(help_.c_str()), 1);
  }

  static HWND dialog() { return GetActiveWindow(); }
  static std::vector<std::string> lines() { return list_box_lines(GetDlgItem(dialog(), 6075)); }
  static int list_width() {
    RECT r{};
    GetClientRect(GetDlgItem(dialog(), 6075), &r);
    return r.right;
  }
  // The cast keeps the low 16 bits with their sign, so a list with nothing selected gives LB_ERR
  // as -1.
  static int selected() {
    return static_cast<int16_t>(SendMessage(GetDlgItem(dialog(), 6075), LB_GETCURSEL, 0, 0));
  }

  // Runs a request whose dialog is inspected by the steps; Cancel closes it at the end.
  void request(int16_t section, std::vector<std::function<void()>> steps) {
    // The closing step goes last and the script is set before the request, because help_request
    // does not return until its dialog is closed. The steps may therefore refer to local variables
    // of the calling test.
    steps.push_back([] { hl::key(VK_ESCAPE); });
    script(std::move(steps));
    fv::help_request(window_, section);
    hl::set_idle(nullptr);
  }

  // A request that must fail: the error dialog's text is captured.
  std::string failing_request(int16_t section) {
    std::string seen;
    // The message is read off the whole screen, 40 rows of 120 columns, before the second step
    // dismisses it. The rows are joined by newlines, so a phrase looked for in the result has to
    // stand on one row.
    script({[&] {
              for (int y = 0; y < 40; ++y) seen += hl::text_at(0, y, 120) + "\n";
            },
            [] { hl::key(VK_RETURN); }});
    fv::help_request(window_, section);
    hl::set_idle(nullptr);
    return seen;
  }

  std::string help_;
};

TEST_F(HelpTest, SectionsIndexAndTopics) {
  write_help("#7418\r\nTitle A\r\nLine two\r\n#7419\r\nTitle B\r\n#\r\n");
  std::vector<std::string> first, index, second;
  // -2 is neither a line number nor LB_ERR, so a step that did not run cannot pass for a list
  // without a selection. The flags start as false for the same reason.
  int marked = -2;
  bool topic_enabled_in_index = false, index_disabled_in_index = false;
  request(7418, {[&] { first = lines(); }, [] { hl::type("i"); },
                 [&] {
                   index = lines();
                   marked = selected();
                   topic_enabled_in_index = IsWindowEnabled(GetDlgItem(dialog(), 6071)) != 0;
                   index_disabled_in_index = IsWindowEnabled(GetDlgItem(dialog(), 6073)) == 0;
                   HWND list = GetDlgItem(dialog(), 6075);
                   SendMessage(list, LB_SETCURSEL, 1, 0);
                   // LB_SETCURSEL sends no notification of its own, so the double click is sent by
                   // hand in the 16-bit form: the control's number in wParam, its window in the
                   // low word of lParam and the notification code in the high word.
                   SendMessage(dialog(), WM_COMMAND, 6075, MAKELPARAM(list, LBN_DBLCLK));
                 },
                 [&] { second = lines(); }});
  ASSERT_EQ(fv::help_section_count(), 2);
  const fv::HelpSection *s = fv::help_sections();
  EXPECT_EQ(s[0].number, 7418);
  EXPECT_EQ(s[0].offset, 0);
  EXPECT_EQ(s[0].lines, 2);
  EXPECT_EQ(s[1].number, 7419);
  // An offset is that of the section's "#" line, in bytes: 7 for "#7418", 9 for "Title A" and 10
  // for "Line two", line ends included, make 26.
  EXPECT_EQ(s[1].offset, 26);
  EXPECT_EQ(s[1].lines, 1);
  EXPECT_EQ(first, (std::vector<std::string>{"Title A", "Line two"}));
  EXPECT_EQ(index, (std::vector<std::string>{"Title A", "Title B"}));
  EXPECT_EQ(marked, 0);
  EXPECT_TRUE(topic_enabled_in_index);
  EXPECT_TRUE(index_disabled_in_index);
  EXPECT_EQ(second, (std::vector<std::string>{"Title B"}));
}

// The index lists the sections that have a title; each of its lines opens its own section and the
// section the dialog shows is marked, whatever sections without text or without a title come first.
TEST_F(HelpTest, IndexLinesOpenTheirOwnSections) {
  write_help(
      "#1\r\nTitle one\r\n#2\r\n#3\r\n\r\nUntitled text\r\n#4\r\nTitle four\r\nMore\r\n#\r\n");
  std::vector<std::string> index, topic;
  int marked = -2;
  request(4, {[] { hl::type("i"); },
              [&] {
                index = lines();
                marked = selected();
                HWND list = GetDlgItem(dialog(), 6075);
                SendMessage(list, LB_SETCURSEL, 1, 0);
                SendMessage(dialog(), WM_COMMAND, 6075, MAKELPARAM(list, LBN_DBLCLK));
              },
              [&] { topic = lines(); }});
  ASSERT_EQ(fv::help_section_count(), 4);
  EXPECT_EQ(index, (std::vector<std::string>{"Title one", "Title four"}));
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(topic, (std::vector<std::string>{"Title four", "More"}));
}

TEST_F(HelpTest, TabsEmptyLinesAndLongLines) {
  std::string long_line(150, 'x');
  // The y marks the character after the first 70, where the next piece of the line begins. In a
  // list 60 wide it must come out after 10 x's on the second row, with nothing lost or added at
  // the join.
  long_line.replace(70, 1, "y");
  write_help("#1\r\nTitle\r\n\tindented\r\n\r\n" + long_line + "\r\nlast\r\n#2\r\nOther\r\n#\r\n");
  std::vector<std::string> shown;
  int width = 0;
  request(1, {[&] {
            shown = lines();
            width = list_width();
          }});
  // The blank line stays; the long line, a word wider than the list, is broken at the list's
  // width, and the line after it goes on with it (one paragraph).
  ASSERT_EQ(width, 60);
  EXPECT_EQ(shown, (std::vector<std::string>{"Title", "    indented", "", std::string(60, 'x'),
                                             std::string(10, 'x') + "y" + std::string(49, 'x'),
                                             std::string(30, 'x') + " last"}));

  // A continuation piece that begins with "#" is text, not a section.
  fv::reset_help();
  // The "#" of "#2" comes right after 70 x's, so it is the first character of a continuation
  // piece. Were it taken for a section line, the count would be 3 and the text would end before
  // it.
  write_help("#1\r\nTitle\r\n" + std::string(70, 'x') + "#2\r\n#3\r\nOther\r\n#\r\n");
  request(1, {[&] { shown = lines(); }});
  ASSERT_EQ(fv::help_section_count(), 2);
  EXPECT_EQ(fv::help_sections()[1].number, 3);
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Title", std::string(60, 'x'), std::string(10, 'x') + "#2"}));

  // The rest of a long "#" line is ignored, in a section and in the index.
  fv::reset_help();
  // This "#" line is 103 characters long. If its rest were taken for text, the section would have
  // more than 2 lines and the c's would stand as its title, in the index too.
  write_help("#1 " + std::string(100, 'c') + "\r\nTitle\r\nText\r\n#2\r\nOther\r\n#\r\n");
  std::vector<std::string> index;
  request(1, {[&] { shown = lines(); }, [] { hl::type("i"); }, [&] { index = lines(); }});
  EXPECT_EQ(fv::help_sections()[0].lines, 2);
  EXPECT_EQ(shown, (std::vector<std::string>{"Title", "Text"}));
  EXPECT_EQ(index, (std::vector<std::string>{"Title", "Other"}));
}

TEST_F(HelpTest, FailedRequests) {
  write_help("#7418\r\nTitle\r\n#\r\n");
  {
    std::string seen = failing_request(1234);
    EXPECT_NE(seen.find("Unable to find correct"), std::string::npos) << seen;
  }

  fv::reset_help();
  // A bare "#" ends the help, so the line after it belongs to no section. The table is still
  // built, with 0 sections, unlike the count of -1 below, which says that there is no table.
  write_help("#\r\nnothing here\r\n");
  EXPECT_NE(failing_request(7418).find("Unable to find correct"), std::string::npos);
  EXPECT_EQ(fv::help_section_count(), 0);

  fv::reset_help();
  ASSERT_EQ(fv::set_help_file_name(path("missing.hlp").c_str()), 1);
  EXPECT_NE(failing_request(7418).find("Unable to find correct"), std::string::npos);
  EXPECT_EQ(fv::help_section_count(), -1);

  // No memory for the section table.
  fv::reset_help();
  write_help("#7418\r\nTitle\r\n#\r\n");
  plat::fault::arm(plat::fault::Op::Alloc, 2);  // the read buffer, then the table
  std::string seen = failing_request(7418);
  plat::fault::disarm(plat::fault::Op::Alloc);
  EXPECT_NE(seen.find("help index"), std::string::npos);
  EXPECT_EQ(fv::help_section_count(), -1);

  // The file counted but not opened again for the table: the next request builds it.
  fv::reset_help();
  write_help("#7418\r\nTitle\r\n#\r\n");
  plat::fault::arm(plat::fault::Op::Open, 2);
  seen = failing_request(7418);
  plat::fault::disarm(plat::fault::Op::Open);
  EXPECT_NE(seen.find("Unable to open help file"), std::string::npos) << seen;
  EXPECT_EQ(fv::help_section_count(), -1);
  std::vector<std::string> shown;
  // There is no reset_help before this request: the failure itself has to leave the count at -1,
  // or the request would work from a table that was never filled.
  request(7418, {[&] { shown = lines(); }});
  EXPECT_EQ(shown, (std::vector<std::string>{"Title"}));
}

TEST_F(HelpTest, NameTooLongIsRefused) {
  const std::string kept = path("kept.hlp");
  ASSERT_EQ(fv::set_help_file_name(kept.c_str()), 1);
  std::string name(200, 'n');
  EXPECT_EQ(fv::set_help_file_name(name.c_str()), 0);
  EXPECT_EQ(fv::help_file_name(), kept);
  std::string report = error_report();
  // The refused name is reported cut to its first 145 characters: a run of 145 n's is there, a run
  // of 146 is not. The same 145 is the longest name accepted, as the last check shows, and a
  // refusal leaves the earlier name in force.
  EXPECT_NE(report.find("7040"), std::string::npos) << report;
  EXPECT_NE(report.find(std::string(145, 'n')), std::string::npos) << report;
  EXPECT_EQ(report.find(std::string(146, 'n')), std::string::npos) << report;
  EXPECT_EQ(fv::set_help_file_name(std::string(145, 'n').c_str()), 1);
}

TEST_F(HelpTest, F1OpensTheInstalledHelpAtTheMainWindowSection) {
  fv::reset_help();
  ASSERT_EQ(fv::set_help_file_name(MORIXFV_HELP_SOURCE), 1);
  std::vector<std::string> shown, index;
  // The dialog is opened by the key here, not by request(), so the script brings its own Escape.
  script({[&] { shown = lines(); }, [] { hl::type("i"); }, [&] { index = lines(); },
          [] { hl::key(VK_ESCAPE); }});
  key(VK_F1);
  hl::set_idle(nullptr);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "The File View window");
  EXPECT_EQ(index, (std::vector<std::string>{"The File View window", "The criteria dialogs",
                                             "The Macro View window"}));
  // The file keeps every line within one piece.
  std::ifstream f(MORIXFV_HELP_SOURCE, std::ios::binary);
  std::string line;
  while (std::getline(f, line)) {
    ASSERT_FALSE(line.empty());
    // getline takes off only the "\n", so a blank line still holds its "\r", and the limit of 71
    // below means 70 characters of text.
    EXPECT_EQ(line.back(), '\r');
    EXPECT_LE(line.size(), 71u) << line;
  }
}

// The installed help fits its list: no row is cut by the box, and its paragraphs keep their blank
// lines.
TEST_F(HelpTest, TheInstalledHelpFitsItsList) {
  fv::reset_help();
  ASSERT_EQ(fv::set_help_file_name(MORIXFV_HELP_SOURCE), 1);
  for (int16_t section : {fv::kHelpMainWindow, fv::kHelpCriteria, fv::kHelpMacroView}) {
    std::vector<std::string> shown;
    int width = 0;
    request(section, {[&] {
              shown = lines();
              width = list_width();
            }});
    ASSERT_GT(shown.size(), 3u) << section;
    for (const std::string &row : shown)
      EXPECT_LE(static_cast<int>(row.size()), width) << section << ": " << row;
    // Looks for at least one empty row: if blank lines were dropped, the paragraphs would run into
    // each other while the width check still passed.
    EXPECT_NE(std::find(shown.begin(), shown.end(), ""), shown.end()) << section;
  }
}

TEST_F(HelpTest, PlacementOfTheDialog) {
  write_help("#7418\r\nTitle\r\n#\r\n");
  WriteProfileString("Morix", "PosHelp", "20");
  RECT r{};
  // The rectangle is taken in a step, since the dialog is gone when the request returns. The
  // profile gives a single number, which is the left edge.
  request(7418, {[&] { GetWindowRect(dialog(), &r); }});
  EXPECT_EQ(r.left, 20);
  char saved[32] = {};
  GetProfileString("Morix", "PosHelp", "", saved, sizeof saved);
  EXPECT_STREQ(saved, "20");  // not moved by the user: nothing written
}

}  // namespace
}  // namespace fvtest
