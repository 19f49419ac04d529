// Event texts of every kind, and the macro view: reading, layout, the caret, scrolling, the two
// slots.
#include <algorithm>
#include <fstream>

#include "tests/support/fault_loop.h"
#include "viewer_fixture.h"

namespace fvtest {
namespace {

// Turns an event into its text through a buffer of 180 chars. The longest text these tests expect
// is 179 characters, so with its terminating zero it just fits. The returned length is compared
// with strlen here, so each test that calls this checks the length as well as the words.
std::string text_of(const Event &e) {
  char out[180];
  int16_t n = fv::event_text(e.type, static_cast<int16_t>(e.data.size()), e.data.data(), out,
                             fv::kEventTextLimit);
  EXPECT_EQ(n, static_cast<int16_t>(std::strlen(out)));
  return out;
}

// Builds the event by copying the whole structure into its data. The structure starts zeroed, so
// the bytes after each name are zero. The strcpy calls don't check lengths: appl and name must fit
// their fields with the terminating zero.
Event macro_name_event(int16_t hint, bool universal, const char *appl, const char *name) {
  MACRO_NAME_EVENT m{};
  m.mdex_hint = hint;
  m.flags = universal ? MACRO_UNIVERSAL : 0;
  std::strcpy(m.appl, appl);
  std::strcpy(m.name, name);
  Event e{EVT_MACRO_NAME, std::vector<uint8_t>(sizeof m)};
  std::memcpy(e.data.data(), &m, sizeof m);
  return e;
}

class EventTextTest : public ViewerTest {};

TEST_F(EventTextTest, EveryKind) {
  float pi = 3.14159f;
  uint32_t pi_bits;
  // The flow event carries its operand as a 32-bit number, so the float's bits are copied
  // unchanged. A cast would turn 3.14159 into 3.
  std::memcpy(&pi_bits, &pi, 4);
  struct Case {
    Event event;
    const char *expected;
  };
  // Some of the rules behind the texts: coordinates are signed 16-bit numbers, so 65535 reads -1.
  // An unnamed journal message is dumped byte by byte in hex, low byte first, so 0x0203 gives "3
  // 2". A real operand is cut and not rounded, 3.14159 to 3.141. A four-letter operand is read
  // from its low byte up to a zero, so 0x00004B4F gives "OK". The first byte of a launch event is
  // not part of its text.
  const Case cases[] = {
      {Event{EVT_END, {}}, "{EM}"},
      {mouse_mode(MS_SCREEN_COORDS), "{MS: 1 0}"},
      {journal(WM_MOUSEMOVE, 100, 200), "{MM:100,200}"},
      {journal(WM_LBUTTONDOWN, 5, 65535), "{LD:5,-1}"},
      {journal(WM_LBUTTONUP, 0, 7), "{LU:0,7}"},
      {journal(0x0203, 0x0102, 0, 0x0A), "{JR: 3 2 2 1 0 0 a 0 0 0}"},
      {Event{EVT_KEYSTATE, {0x10, 0}}, "{KS: 10 0}"},
      {sp({0x12, 0x34, 0xff}), "{SP: 12 34 ff}"},
      {Event{EVT_LAUNCH, {1, 'a', 'b', 0, 'x'}}, "{LA:ab}"},
      {Event{EVT_LAUNCH, {1, 'c', 'd'}},
       "{LA:cd}"},  // no terminating zero: stops at the data's end
      {text_event("Ready"), "{ST:Ready}"},
      {Event{EVT_STRING, {'a', 'b', 0, 'c'}}, "{ST:ab}"},
      {flow(FLOW_CONTROL(COND_ALWAYS, FLOW_BRANCH_RETURN, OPND_STRING_EVENT), 0), "{B&R:AL:ST}"},
      {flow(FLOW_CONTROL(0, FLOW_LOOP_COUNT, OPND_LONG), 3), "{LFR:FC0:}"},
      {flow(FLOW_CONTROL(9, FLOW_LOOP_IF, OPND_LONG), 3), "{LIF:FC9:}"},
      {flow(FLOW_CONTROL(COND_EQ, FLOW_LOOP_IF, OPND_LONG), 70000), "{LIF:EQ:70000}"},
      {flow(FLOW_CONTROL(COND_GT, FLOW_BRANCH_END, OPND_REAL), pi_bits), "{B&E:GT:3.141}"},
      {flow(FLOW_CONTROL(COND_NE, FLOW_END, OPND_TEXT4), 0x00004B4F), "{END:NE:OK}"},
      {flow(FLOW_CONTROL(COND_LT, FLOW_END, OPND_TEXT4), 0x44434241), "{END:LT:ABCD}"},
      {flow(FLOW_CONTROL(COND_LE, 7, 5), 0x1A2B), "{FT7:LE:VT:5,1a2bx}"},
      {flow(FLOW_CONTROL(COND_GE, 2, 0), 0), "{END:GE:VT:0,0x}"},
      {macro_name_event(3, false, "NOTEPAD", "Greeting"), "{MN(3)NOTEPAD:Greeting}"},
      {macro_name_event(-3, true, "NOTEPAD", "X"), "{MN(-3)U:X}"},
      {Event{0, {1, 2}}, "{UN: 1 2}"},
      {Event{12, {}}, "{UN:}"},
  };
  for (const Case &c : cases) EXPECT_EQ(text_of(c.event), c.expected);
}

TEST_F(EventTextTest, KeyEventsUseTheKeyName) {
  // The same key is sent with each of the four messages, and only the prefix of the text may
  // differ.
  const std::pair<uint16_t, const char *> kinds[] = {
      {WM_KEYDOWN, "{KD:"}, {WM_KEYUP, "{KU:"}, {WM_SYSKEYDOWN, "{SD:"}, {WM_SYSKEYUP, "{SU:"}};
  for (auto [message, prefix] : kinds) {
    EVENTMSG m{message, static_cast<uint16_t>('A' | (0x1E << 8)), 1, 0};
    KEYSTATE state;
    KEYSTATE_NUL(&state);
    KEY k{};
    // The expected name comes from the library's own conversion of the same message with a cleared
    // key state, so the test does not fix the spelling of the key's name.
    JRNL_TO_KEY(m, state, &k);
    char name[176] = {};
    KEY_TO_TEXT(k, name, 174);
    // With an empty name the comparison below would accept a text that names no key at all.
    ASSERT_NE(name[0], '\0');
    EXPECT_EQ(text_of(journal(message, m.paramL, 1)), std::string(prefix) + name + "}");
  }
}

// Uncut, 126 bytes would need 4 + 126 * 3 + 1 = 383 characters. The text stops at 179, and its
// last four characters, from 175 on, show the cut while keeping the closing brace.
TEST_F(EventTextTest, LongTextsAreCutVisibly) {
  std::vector<uint8_t> bytes(126, 0xab);
  std::string t = text_of(sp(bytes));
  EXPECT_EQ(t.size(), 179u);
  EXPECT_EQ(t.substr(0, 7), "{SP: ab");
  EXPECT_EQ(t.substr(175), "...}");
  // 58 bytes still fit: 4 + 58 * 3 + 1 = 179.
  std::string fits = text_of(sp(std::vector<uint8_t>(58, 0xab)));
  EXPECT_EQ(fits.size(), 179u);
  EXPECT_EQ(fits.substr(176), "ab}");
}

class MacroViewTest : public ViewerTest {
 protected:
  // Opens a view and returns its window. The new view is looked up at the index that equals the
  // number of views open before, so the result is right only while the open views fill the indexes
  // below it. EXPECT is used because ASSERT cannot return from a function that has a result.
  HWND open(int16_t mdex) {
    int before = fv::macro_views_open();
    EXPECT_EQ(fv::open_macro_view(mdex), 1) << error_report();
    pump();
    EXPECT_EQ(fv::macro_views_open(), before + 1);
    return fv::macro_view_window(before);
  }
  // Reads n cells of the view's client row r from the screen itself, so it sees what was painted,
  // including another window lying on top.
  std::string view_row(HWND view, int r, int n) {
    POINT o = client_origin(view);
    return hl::text_at(o.x, o.y + r, n);
  }
  // Writes another event count into the entry of mdex in the file, which must not be begun.
  void set_event_count_in_file(int16_t mdex, uint16_t count) {
    // Opening for both input and output keeps the file's contents; output alone would empty it.
    std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
    INDEX_HEADER ih{};
    f.seekg(MFILE_INDEX_HEADER_AT);
    f.read(reinterpret_cast<char *>(&ih), sizeof ih);
    // The entries follow one another from ih.start, so entry mdex begins mdex * sizeof(ENTRY)
    // bytes later. Only its evts field is overwritten; the events themselves stay, so the count
    // and the body can be made to disagree.
    f.seekp(ih.start + mdex * static_cast<int32_t>(sizeof(ENTRY)) +
            static_cast<int32_t>(offsetof(ENTRY, evts)));
    // The count is stored low byte first: 9 is written as 09 00.
    const char bytes[2] = {static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
    f.write(bytes, 2);
  }
};

TEST_F(MacroViewTest, FirstAndLastEventsOfARecording) {
  create_file();
  int16_t m = define({mouse_mode(MS_SCREEN_COORDS), journal(WM_MOUSEMOVE, 100, 200)}, "APP", "Rec");
  start();
  key(VK_RETURN);  // Examine the highlighted macro
  ASSERT_EQ(fv::macro_views_open(), 1);
  HWND view = fv::macro_view_window(0);
  char title[64] = {};
  GetWindowText(view, title, sizeof title);
  EXPECT_STREQ(title, "Morix - Macro View - Rec (APP)");
  EXPECT_EQ(view_row(view, 0, 28), "{MS: 1 0} {MM:100,200} {EM} ");
  auto snap = fv::macro_view_snapshot(0);
  EXPECT_EQ(snap.event_count, 3);
  EXPECT_EQ(snap.line_count, 1);
  EXPECT_EQ(snap.widest_line, 28);
  (void)m;
  // A click on {EM} makes it current; the caret covers its four cells.
  POINT o = client_origin(view);
  // Column 24 is the second cell of {EM}, so the hit is found from the event's whole width and not
  // just from its first cell.
  hl::click(o.x + 24, o.y);
  pump();
  EXPECT_EQ(fv::macro_view_snapshot(0).current_event, 2);
  auto caret = hl::caret();
  EXPECT_EQ(caret.owner, view);
  EXPECT_EQ(caret.x, o.x + 23);
  EXPECT_EQ(caret.width, 4);
  // Left moves back along the line; at the first event it changes nothing.
  key(VK_LEFT);
  EXPECT_EQ(fv::macro_view_snapshot(0).current_event, 1);
  key(VK_LEFT);
  key(VK_LEFT);
  EXPECT_EQ(fv::macro_view_snapshot(0).current_event, 0);
  EXPECT_EQ(fv::macro_view_snapshot(0).left_column, 0);
}

TEST_F(MacroViewTest, WideEventStandsAloneAndItsCaretIsCut) {
  create_file();
  int16_t m =
      define({mouse_mode(MS_SCREEN_COORDS), sp(std::vector<uint8_t>(100, 0x11))}, "APP", "Wide");
  start();
  HWND view = open(m);
  auto snap = fv::macro_view_snapshot(0);
  // The test needs a view narrower than the longest event text. The 100 bytes give a text cut to
  // 179 characters, which cannot share a line, so the three events take three lines.
  ASSERT_LT(snap.columns, 179);
  EXPECT_EQ(snap.line_count, 3);
  EXPECT_EQ(fv::macro_view_event(0, 1).line, 1);
  EXPECT_EQ(fv::macro_view_event(0, 1).column, 0);
  EXPECT_EQ(fv::macro_view_event(0, 1).width, 179);
  EXPECT_EQ(fv::macro_view_event(0, 2).line, 2);
  EXPECT_EQ(view_row(view, 1, 8), "{SP: 11 ");
  key(VK_HOME);
  SendMessage(view, WM_VSCROLL, SB_LINEDOWN, 0);
  pump();
  EXPECT_EQ(fv::macro_view_snapshot(0).current_event, 1);
  auto caret = hl::caret();
  EXPECT_EQ(caret.owner, view);
  EXPECT_EQ(caret.width, snap.columns);

  // Dragging the thumb far right leaves the current event of line 0 wholly outside: no caret,
  // never one of negative width.
  SendMessage(view, WM_VSCROLL, SB_TOP, 0);
  // Unlike the line scroll above, moving the horizontal thumb leaves the current event alone.
  // Event 0 covers columns 0 to 8, so any left column above 9 puts it out of sight.
  SendMessage(view, WM_HSCROLL, SB_THUMBPOSITION, 150);
  pump();
  snap = fv::macro_view_snapshot(0);
  EXPECT_EQ(snap.current_event, 0);
  EXPECT_GT(snap.left_column, 9);
  caret = hl::caret();
  EXPECT_TRUE(caret.owner == 0 || caret.width > 0) << caret.width;
  // Dragging it back to the left scrolls left.
  SendMessage(view, WM_HSCROLL, SB_THUMBPOSITION, 0);
  pump();
  EXPECT_EQ(fv::macro_view_snapshot(0).left_column, 0);
  // The caret is back at full width: the 9 characters of "{MS: 1 0}", without the space after it.
  EXPECT_EQ(hl::caret().width, 9);
}

TEST_F(MacroViewTest, PageDownMovesTenLinesAndScrollsOnlyWhenNeeded) {
  create_file();
  std::vector<Event> events{mouse_mode(MS_SCREEN_COORDS)};
  for (int i = 0; i < 400; ++i) events.push_back(sp({1}));
  int16_t m = define(events, "APP", "Long");
  start();
  HWND view = open(m);
  auto snap = fv::macro_view_snapshot(0);
  ASSERT_GT(snap.line_count, 30);
  ASSERT_GT(snap.rows, 10);
  ASSERT_LT(snap.rows, 20);
  key(VK_NEXT);
  snap = fv::macro_view_snapshot(0);
  EXPECT_EQ(snap.current_line, 10);
  EXPECT_EQ(snap.top_line, 0);
  key(VK_NEXT);
  snap = fv::macro_view_snapshot(0);
  EXPECT_EQ(snap.current_line, 20);
  EXPECT_EQ(snap.top_line, 20 - snap.rows + 1);
  key(VK_END);
  snap = fv::macro_view_snapshot(0);
  // The 401 events passed to define and the {EM} make 402, so the last index is 401.
  EXPECT_EQ(snap.current_event, 401);
  EXPECT_EQ(snap.current_line, snap.line_count - 1);
  // The vertical scroll bar shows the current line, not the top line.
  EXPECT_EQ(GetScrollPos(view, SB_VERT), snap.current_line);
  EXPECT_NE(hl::find("{EM}").x, -1);
  key(VK_PRIOR);
  // Ten lines up from the last line, line_count - 1, is line_count - 11.
  EXPECT_EQ(fv::macro_view_snapshot(0).current_line, snap.line_count - 11);
}

TEST_F(MacroViewTest, ThirdViewIsRefused) {
  create_file();
  int16_t m = define_simple("APP", "One");
  int16_t n = define_simple("APP", "Two");
  int16_t third = define_simple("APP", "Three");
  start();
  open(m);
  open(n);
  bool warned = false;
  std::string said;
  // The steps are set before the call because the warning has to be answered while open_macro_view
  // is still running. The first reads the screen while the box is up, the second closes it with
  // Enter.
  script({[&] {
            warned = hl::find("The maximum number of windows of this type already exist").x >= 0;
            said = plat::screen_text();
          },
          [] { hl::key(VK_RETURN); }});
  EXPECT_EQ(fv::open_macro_view(third), 0);
  hl::set_idle(nullptr);
  EXPECT_TRUE(warned);
  EXPECT_NE(said.find("Morix Warning!"), std::string::npos) << said;
  for (const char *words : {" most two Macro Views can be open.", "Close one"})
    EXPECT_NE(said.find(words), std::string::npos) << words << "\n" << said;
  EXPECT_EQ(fv::macro_views_open(), 2);
  // Closing one frees its slot.
  DestroyWindow(fv::macro_view_window(0));
  pump();
  EXPECT_EQ(fv::macro_views_open(), 1);
  open(third);
  EXPECT_EQ(fv::macro_views_open(), 2);
}

// The main window covers a view when it is clicked; Examine of that macro brings the view back
// (no warning, no second view), and F6 goes round the main window and the views.
TEST_F(MacroViewTest, TitleNamesTheMacroAndF1OpensItsHelp) {
  create_file();
  define_simple("NOTEPAD", "Hello");
  define({mouse_mode(MS_SCREEN_COORDS)}, "", "Everywhere", KEY{}, true);
  start();
  struct Seen {
    std::string title;
    std::vector<std::string> help;
    HWND owner = 0;
  };
  std::vector<Seen> seen;
  ASSERT_EQ(fv::set_help_file_name(MORIXFV_HELP_SOURCE), 1);
  // Each round opens the highlighted macro, asks for help from its view, then returns to the main
  // window and goes one row down. The first view stays open during the second round, hence i + 1.
  for (int i = 0; i < 2; ++i) {
    key(VK_RETURN);
    HWND view = GetActiveWindow();
    ASSERT_EQ(fv::macro_views_open(), i + 1);
    Seen s;
    char title[128] = {};
    GetWindowText(view, title, sizeof title);
    s.title = title;
    EXPECT_NE(hl::find(s.title).x, -1) << plat::screen_text();  // on its caption
    // These steps run while F1's dialog is open. The help lines and the owner must be read before
    // Escape, since the dialog's windows are gone afterwards.
    script({[&] {
              HWND help = GetActiveWindow();
              s.help = list_box_lines(GetDlgItem(help, 6075));
              s.owner = GetParent(help);
            },
            [] { hl::key(VK_ESCAPE); }});
    key(VK_F1);
    hl::set_idle(nullptr);
    EXPECT_EQ(s.owner, view);
    seen.push_back(s);
    SetActiveWindow(window_);
    key(VK_DOWN);
  }
  std::vector<std::string> titles{seen[0].title, seen[1].title};
  // Sorted, so the test does not depend on the order in which the list shows the two macros.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Morix - Macro View - Everywhere (Universal)",
                                              "Morix - Macro View - Hello (NOTEPAD)"}));
  for (const Seen &s : seen) {
    ASSERT_FALSE(s.help.empty());
    EXPECT_EQ(s.help[0], "The Macro View window");
  }
}

TEST_F(MacroViewTest, ExamineBringsItsViewBackAndF6GoesRound) {
  create_file();
  define_simple("APP", "One");
  define_simple("APP", "Two");
  start();
  key(VK_RETURN);
  HWND one = fv::macro_view_window(0);
  ASSERT_NE(one, 0);
  RECT r{};
  GetWindowRect(one, &r);
  // The top row of the view's frame is kept as it looks now, to show later that the same window is
  // back in the same place and not covered.
  const std::string view_top = hl::text_at(r.left, r.top, r.right - r.left);
  click_row(3, 1);  // One's row, beside the view: the main window comes over it
  ASSERT_EQ(GetActiveWindow(), window_);
  EXPECT_EQ(hl::find("Morix - Macro View").x, -1) << plat::screen_text();

  bool warned = false;
  // Nothing should wait for an answer here. If a warning did come up, the first step would record
  // it and the second would close it, so the test would fail and not hang.
  script({[&] { warned = true; }, [] { hl::key(VK_RETURN); }});
  key(VK_RETURN);  // Examine One again
  hl::set_idle(nullptr);
  EXPECT_FALSE(warned);
  EXPECT_EQ(fv::macro_views_open(), 1);
  EXPECT_EQ(GetActiveWindow(), one);
  EXPECT_EQ(hl::text_at(r.left, r.top, r.right - r.left), view_top);

  // A second macro in a view of its own; F6 goes main -> One -> Two -> main, Shift+F6 back.
  key(VK_F6);
  ASSERT_EQ(GetActiveWindow(), window_);
  key(VK_DOWN);
  key(VK_RETURN);
  HWND two = fv::macro_view_window(1);
  ASSERT_NE(two, 0);
  ASSERT_EQ(GetActiveWindow(), two);
  key(VK_F6);
  EXPECT_EQ(GetActiveWindow(), window_);
  key(VK_F6);
  EXPECT_EQ(GetActiveWindow(), one);
  key(VK_F6);
  EXPECT_EQ(GetActiveWindow(), two);
  key(VK_F6, hl::SHIFT);
  EXPECT_EQ(GetActiveWindow(), one);
  EXPECT_EQ(GetFocus(), one);
  // A minimised view is restored when its turn comes.
  ShowWindow(two, SW_MINIMIZE);
  pump();
  SetActiveWindow(one);
  key(VK_F6, hl::SHIFT);
  EXPECT_EQ(GetActiveWindow(), window_);
  key(VK_F6, hl::SHIFT);
  EXPECT_EQ(GetActiveWindow(), two);
  EXPECT_FALSE(IsIconic(two));
}

// The wheel scrolls the window under the pointer, whichever has the focus: three lines a notch.
TEST_F(MacroViewTest, TheWheelScrollsTheListAndTheViewUnderThePointer) {
  create_file();
  for (int i = 0; i < 40; ++i) define_padded("APP", "M" + std::to_string(100 + i));
  std::vector<Event> events{mouse_mode(MS_SCREEN_COORDS)};
  for (int i = 0; i < 400; ++i) events.push_back(sp({1}));
  int16_t m = define(events, "APP", "Long");
  start();
  // The list must have more than six lines beyond its rows, or the two notches below would be
  // stopped by its end.
  ASSERT_GT(state().entry_count, state().list_rows + 6);
  HWND view = open(m);
  RECT v{};
  GetWindowRect(view, &v);
  // Over a part of the list that the view leaves free.
  POINT o = client_origin();
  hl::wheel(o.x + 2, o.y + 5, -2);
  pump();
  EXPECT_EQ(state().top_line, 6);
  EXPECT_EQ(state().current_line, 6);  // kept on the list's rows
  EXPECT_EQ(GetActiveWindow(), view);
  hl::wheel(o.x + 2, o.y + 5, 1);
  pump();
  EXPECT_EQ(state().top_line, 3);
  // Over the view: its current event goes down three lines.
  hl::wheel((v.left + v.right) / 2, (v.top + v.bottom) / 2, -1);
  pump();
  EXPECT_EQ(fv::macro_view_snapshot(0).current_line, 3);
  EXPECT_EQ(state().top_line, 3);
}

TEST_F(MacroViewTest, BodyLargerThan64K) {
  create_file();
  std::vector<Event> events{mouse_mode(MS_SCREEN_COORDS)};
  // 600 events of 120 bytes hold 72000 bytes of data, more than a 16-bit size or offset can count.
  // With the mode event, the final text and the {EM} there are 603 events.
  for (int i = 0; i < 600; ++i)
    events.push_back(sp(std::vector<uint8_t>(120, static_cast<uint8_t>(i))));
  events.push_back(text_event("the end"));
  int16_t m = define(events, "APP", "Big");
  ENTRY e{};
  ASSERT_EQ(DB_GET_ENTRY(m, &e), 1);
  ASSERT_GT(static_cast<int32_t>(e.size), 65535);
  start();
  HWND view = open(m);
  EXPECT_EQ(fv::macro_view_snapshot(0).event_count, 603);
  key(VK_END);
  // Finding the last text on the screen shows that reading kept its place beyond the first 64K.
  EXPECT_NE(hl::find("{ST:the end} {EM}").x, -1);
  (void)view;
}

TEST_F(MacroViewTest, MacroWithoutEventsShowsAnEmptyView) {
  create_file();
  int16_t m = define_simple("APP", "Empty");
  ENTRY e{};
  ASSERT_EQ(DB_GET_ENTRY(m, &e), 1);
  // The file is closed before its bytes are changed and begun again afterwards. Reading the entry
  // once more then proves that the changed count is the one in use.
  DB_END();
  set_event_count_in_file(m, 0);
  ASSERT_EQ(DB_BEGIN(0, 0, 4096), 1) << error_report();
  ASSERT_EQ(DB_GET_ENTRY(m, &e), 1);
  ASSERT_EQ(static_cast<int>(e.evts), 0);
  start();
  HWND view = open(m);
  auto snap = fv::macro_view_snapshot(0);
  EXPECT_EQ(snap.event_count, 0);
  EXPECT_EQ(snap.line_count, 0);
  // With no lines there is no event to move to, so every key, and the click after them, must leave
  // the view empty.
  for (uint16_t k : {VK_NEXT, VK_END, VK_HOME, VK_RIGHT, VK_LEFT, VK_PRIOR}) key(k);
  POINT o = client_origin(view);
  hl::click(o.x + 3, o.y + 2);
  pump();
  EXPECT_EQ(rtrim(view_row(view, 0, 40)), "");
}

TEST_F(MacroViewTest, BodyEndingEarlyReports7125) {
  create_file();
  int16_t m = define_simple("APP", "Short");
  ENTRY e{};
  ASSERT_EQ(DB_GET_ENTRY(m, &e), 1);
  DB_END();
  // The entry now promises more events than the body holds, so reading runs out before the count
  // is reached. The open must then fail as a whole: message shown, 0 returned and no view left
  // behind.
  set_event_count_in_file(m, 9);
  ASSERT_EQ(DB_BEGIN(0, 0, 4096), 1) << error_report();
  start();
  bool shown = false;
  script(
      {[&] { shown = hl::find("Unable to read next macro").x >= 0; }, [] { hl::key(VK_RETURN); }});
  EXPECT_EQ(fv::open_macro_view(m), 0);
  hl::set_idle(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(fv::macro_views_open(), 0);
}

TEST_F(MacroViewTest, NoMemoryForTheViewReports7016) {
  create_file();
  int16_t m = define_simple("APP", "One");
  start();
  bool shown = false;
  script({[&] { shown = hl::find("Error allocating memory").x >= 0; }, [] { hl::key(VK_RETURN); }});
  // Each round sets its script anew, because the steps of an earlier round may be used up, and
  // then opens the view with allocation faults in play. Failure is accepted only if a fault fired,
  // and it must show the message and leave no view open. After a success the views are closed, so
  // that the next round also starts with none.
  testsupport::fault_loop_with_setup({plat::fault::Op::Alloc}, [&](testsupport::FaultRound &round) {
    shown = false;
    script(
        {[&] { shown = hl::find("Error allocating memory").x >= 0; }, [] { hl::key(VK_RETURN); }});
    const int16_t r = round.run([&] { return fv::open_macro_view(m); });
    hl::set_idle(nullptr);
    pump();
    if (r == 0) {
      EXPECT_TRUE(round.fired()) << "the view fails without a fault";
      EXPECT_TRUE(shown);
      EXPECT_EQ(fv::macro_views_open(), 0);
    } else {
      fv::close_macro_views();
    }
  });
}

}  // namespace
}  // namespace fvtest
