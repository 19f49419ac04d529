// The macro text on its own: the line each event gets and the event each line gives back, texts
// that people write by hand, and the round trip of any macro through its text.
#include "controller/macro_text.h"

#include <gtest/gtest.h>
#include <morix/events.h>
#include <morix/morixdb.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "controller/recording.h"
#include "platform/messages.h"
#include "platform/vk.h"

namespace mc = morix::controller;

namespace {

// The text of a macro, which the data base, not failing, always gives.
std::string to_text(const mc::Macro &m) {
  // ASSERT_TRUE returns without a value, so it cannot stand in a function that gives back a
  // string. A failure is recorded here and the test goes on with whatever text there is.
  std::string text;
  EXPECT_TRUE(mc::macro_to_text(m, &text));
  return text;
}

// Makes data comparable as text, so that a failed comparison shows the bytes: 0x31 and 2 give "31
// 02 ", with a space after the last one too.
std::string hex(const std::vector<uint8_t> &data) {
  std::string t;
  // Two digits, a space and the ending zero fill these four bytes exactly.
  char b[4];
  for (uint8_t x : data) {
    std::snprintf(b, sizeof b, "%02x ", x);
    t += b;
  }
  return t;
}

// A macro with just these events, named so that its text is short.
mc::Macro macro_of(std::vector<mc::Event> events) {
  // The other fields keep the defaults of Macro. text_of writes the entry lines for just those
  // defaults (no key, no application, not universal, aux 0), so the two must change together.
  mc::Macro m;
  m.name = "M";
  m.events = std::move(events);
  return m;
}

// The text of a macro with these event lines.
std::string text_of(const std::string &event_lines) {
  // The end line follows event_lines directly, so the caller gives the last event line its own
  // line end.
  return std::string(mc::kMacroTextHeader) +
         "\nname \"M\"\nkey none\nappl \"\"\nuniversal no\naux 0\n" + event_lines + "{EM}\n";
}

// The data is not checked against the type. This is how the tests build events whose length does
// not fit the layout of their type.
mc::Event raw(int16_t type, std::vector<uint8_t> data) {
  return mc::Event{type, std::move(data)};
}

// Sets the whole flow record, with the reserved word and any control bits, for events that the
// cases do not build through mc::flow. The record starts zeroed, so no byte of the data is left to
// chance.
mc::Event flow_raw(uint16_t control, uint16_t reserved, uint32_t operand) {
  FLOW_EVENT f{};
  f.control = control;
  f.reserved = reserved;
  f.operand.raw = operand;
  mc::Event e{EVT_FLOW, std::vector<uint8_t>(sizeof f)};
  std::memcpy(e.data.data(), &f, sizeof f);
  return e;
}

uint32_t bits_of(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Each text is cut to leave at least one zero at the end of its field, and the bytes after it are
// zero as well. Bytes that follow the ending zero would need the raw form instead.
mc::Event name_event(int16_t hint, uint16_t flags, const char *appl, const char *name) {
  MACRO_NAME_EVENT m{};
  m.mdex_hint = hint;
  m.flags = flags;
  std::strncpy(m.appl, appl, sizeof m.appl - 1);
  std::strncpy(m.name, name, sizeof m.name - 1);
  mc::Event e{EVT_MACRO_NAME, std::vector<uint8_t>(sizeof m)};
  std::memcpy(e.data.data(), &m, sizeof m);
  return e;
}

std::string repeated(const std::string &piece, size_t n) {
  std::string t;
  while (n-- > 0) t += piece;
  return t;
}

// The key code lies in the low byte and the scan code in the high one: 'H' (0x48) with scan 0x23
// gives 0x2348. A key code above 0xFF would run into the scan code.
uint16_t key_param(uint16_t vk, uint8_t scan) {
  return static_cast<uint16_t>(vk | (scan << 8));
}

}  // namespace

// Each case is checked both ways: quote must write exactly this form, and unquote must turn that
// form back into the same bytes.
TEST(MacroTextQuote, AnyBytesSurviveOnOneLine) {
  const struct {
    std::string bytes, quoted;
  } cases[] = {
      {"Greeting", "\"Greeting\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\WINDOWS", "\"C:\\\\WINDOWS\""},
      {"two\nlines\tand\r", "\"two\\nlines\\tand\\r\""},
      {std::string("nul\0", 4), "\"nul\\x00\""},
      {"\x1b[2J\x7f", "\"\\x1b[2J\\x7f\""},
      // Latin-1 bytes that are not UTF-8 are escaped; whole UTF-8 characters stay readable.
      {"Caf\xe9", "\"Caf\\xe9\""},
      {"Caf\xc3\xa9 \xe2\x82\xac", "\"Caf\xc3\xa9 \xe2\x82\xac\""},
      {"\xc2\x9b", "\"\\xc2\\x9b\""},           // a C1 control, even as UTF-8
      {"\xe2\x82", "\"\\xe2\\x82\""},           // a character cut short
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // a surrogate
  };
  for (const auto &c : cases) {
    EXPECT_EQ(mc::quote(c.bytes), c.quoted);
    // Goes in as the place of the opening quote and comes out just past the closing one, so that a
    // caller can read on from there. With the whole text quoted, that is its size.
    size_t at = 0;
    std::string back, why;
    ASSERT_TRUE(mc::unquote(c.quoted, &at, &back, &why)) << c.quoted << ": " << why;
    EXPECT_EQ(back, c.bytes);
    EXPECT_EQ(at, c.quoted.size());
  }
  // All 256 byte values, zero included, which is why the string is built byte by byte and not from
  // a literal.
  std::string every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  const std::string quoted = mc::quote(every);
  // The macro text is read line by line, so a raw line end inside quotes would break an event in
  // two.
  EXPECT_EQ(quoted.find('\n'), std::string::npos);
  size_t at = 0;
  std::string back, why;
  ASSERT_TRUE(mc::unquote(quoted, &at, &back, &why)) << why;
  EXPECT_EQ(back, every);
  // What a person may type as well: raw Latin-1 and UTF-8 bytes are taken as they are.
  at = 0;
  // Reading takes more than writing gives: quote would write this byte as \xe9. The call must also
  // replace what back still holds from the check above, not add to it.
  ASSERT_TRUE(mc::unquote("\"Caf\xe9\"", &at, &back, &why));
  EXPECT_EQ(back, "Caf\xe9");
}

// The messages are compared word for word, so a change to the wording in unquote has to be made
// here too.
TEST(MacroTextQuote, BrokenQuotesAreRefused) {
  const struct {
    const char *text, *why;
  } cases[] = {
      {"Greeting", "expected a quoted text"},
      {"\"open", "expected a closing quote"},
      {"\"ends in \\", "expected \\\", \\\\, \\n, \\t, \\r or \\xHH after a backslash"},
      {"\"\\q\"", "expected \\\", \\\\, \\n, \\t, \\r or \\xHH after a backslash"},
      {"\"\\x4\"", "expected two hexadecimal digits after \\x"},
      {"\"\\xg0\"", "expected two hexadecimal digits after \\x"},
      {"\"tab\there\"", "expected \\x09 for a control character in a quoted text"},
      {"\"\x7f\"", "expected \\x7f for a control character in a quoted text"},
  };
  for (const auto &c : cases) {
    size_t at = 0;
    std::string back, why;
    EXPECT_FALSE(mc::unquote(c.text, &at, &back, &why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// Each event's line in a text, and the event the line gives back. The time of a journal event is
// written as its distance from the journal event before it (here one at 1000 ms).
TEST(MacroTextEvents, EachEventHasItsLine) {
  // Its bits are 0x40490fdb. The view cuts after three decimals and shows 3.141, which is not
  // enough to get them back, so the line for it also carries the operand.
  const float pi = 3.14159265f;
  // The line is the short form plus what that form would lose. Key 0x07 shows as 7, just as the
  // digit key does, and so needs vk=0x07. Coordinates read as signed 16-bit numbers: 0xFFFF is -1
  // and 0x8000 is -32768. A text operand has its first letter in the lowest byte, so 0x4B4F is
  // "OK".
  const struct {
    const char *what;
    mc::Event event;
    // Without its line end, which the loop below adds.
    std::string line;
  } cases[] = {
      {"a key press", mc::journal(WM_KEYDOWN, key_param('H', 0x23), 1, 1120),
       "{KD:H} +120ms scan=0x23"},
      {"a release without a scan code", mc::journal(WM_KEYUP, 'H', 1, 1000), "{KU:H} +0ms"},
      {"a long key name", mc::journal(WM_SYSKEYDOWN, key_param(VK_F5, 0x3f), 1, 1050),
       "{SD:{F5}} +50ms scan=0x3f"},
      {"a repeated key", mc::journal(WM_SYSKEYUP, key_param(VK_RETURN, 0x1c), 3, 1010),
       "{SU:{Enter}} +10ms scan=0x1c repeat=3"},
      {"a key named like another", mc::journal(WM_KEYDOWN, 0x07, 1, 1000), "{KD:7} +0ms vk=0x07"},
      {"a key with no code", mc::journal(WM_KEYDOWN, 0, 0, 1000), "{KD:} +0ms repeat=0"},
      {"an earlier time", mc::journal(WM_MOUSEMOVE, 30, 40, 995), "{MM:30,40} -5ms"},
      {"a click", mc::journal(WM_LBUTTONDOWN, 100, 200, 1900), "{LD:100,200} +900ms"},
      {"a release off the screen", mc::journal(WM_LBUTTONUP, 0xFFFF, 0x8000, 1000),
       "{LU:-1,-32768} +0ms"},
      {"another message", mc::journal(WM_RBUTTONDOWN, 100, 200, 1000), "{JR:0x0204,100,200} +0ms"},
      {"a journal event of another length", raw(EVT_JOURNAL, {0, 1, 0x48}), "{JR: 0 1 48}"},
      {"the key state", mc::keystate(KEY_CTRL | KEY_SHIFT), "{KS: 18 0}"},
      {"the controller's data", mc::sp({0x12, 0x34, 0x56}), "{SP: 12 34 56}"},
      {"no data", mc::sp({}), "{SP:}"},
      {"the mouse mode", mc::mouse_mode(MS_SCREEN_COORDS), "{MS: 1 0}"},
      {"a launch", mc::launch(0, "/usr/bin/true --report"), "{LA:\"/usr/bin/true --report\"}"},
      {"a launch with flags", mc::launch(5, "xterm"), "{LA:\"xterm\"} flags=0x05"},
      {"a launch without its zero", raw(EVT_LAUNCH, {0, 'x'}), "{LA: 0 78}"},
      {"a loop count", mc::flow(FLOW_CONTROL(COND_ALWAYS, FLOW_LOOP_COUNT, OPND_LONG), 3),
       "{LFR:AL:3}"},
      {"a branch on a text event",
       mc::flow(FLOW_CONTROL(COND_EQ, FLOW_BRANCH_RETURN, OPND_STRING_EVENT), 0), "{B&R:EQ:ST}"},
      {"a four-letter operand",
       mc::flow(FLOW_CONTROL(COND_LT, FLOW_BRANCH_END, OPND_TEXT4), 0x44434241),
       "{B&E:LT:\"ABCD\"}"},
      {"a short text operand", mc::flow(FLOW_CONTROL(COND_EQ, FLOW_LOOP_IF, OPND_TEXT4), 0x4B4F),
       "{LIF:EQ:\"OK\"}"},
      {"a text operand with bytes after its end",
       flow_raw(FLOW_CONTROL(COND_EQ, FLOW_LOOP_IF, OPND_TEXT4), 0, 0x41004B4F),
       "{LIF:EQ:\"OK\"} operand=0x41004b4f"},
      {"a number", mc::flow(FLOW_CONTROL(COND_NE, FLOW_END, OPND_LONG), 0xFFFEEE90),
       "{END:NE:-70000}"},
      {"a real number the view shows exactly",
       mc::flow(FLOW_CONTROL(COND_GE, FLOW_END, OPND_REAL), bits_of(2.5f)), "{END:GE:2.500}"},
      {"a real number it rounds", mc::flow(FLOW_CONTROL(COND_GE, FLOW_END, OPND_REAL), bits_of(pi)),
       "{END:GE:3.141} operand=0x40490fdb"},
      {"minus zero", mc::flow(FLOW_CONTROL(COND_GT, FLOW_END, OPND_REAL), 0x80000000),
       "{END:GT:0.000} operand=0x80000000"},
      {"infinity", mc::flow(FLOW_CONTROL(COND_GT, FLOW_END, OPND_REAL), 0xFF800000),
       "{END:GT:-inf}"},
      {"an operand type without a name", mc::flow(FLOW_CONTROL(COND_LE, FLOW_END, 9), 0xBEEF),
       "{END:LE:VT:9,beefx}"},
      {"a flow type without a name", mc::flow(FLOW_CONTROL(COND_ALWAYS, 12, OPND_LONG), 7),
       "{FT12:AL:7}"},
      {"a condition without a name", mc::flow(FLOW_CONTROL(0, FLOW_LOOP_COUNT, OPND_LONG), 3),
       "{LFR:FC0:} control=0x0230 operand=0x00000003"},
      {"the reserved word and the unused bits", flow_raw(0xF231, 0x1234, 2),
       "{LFR:AL:2} control=0xf231 reserved=0x1234"},
      {"a flow event of another length", raw(EVT_FLOW, {0x31, 2}), "{FC: 31 2}"},
      {"a branch target", name_event(10, 0, "NOTEPAD", "Greeting"),
       "{MN(10)\"NOTEPAD\":\"Greeting\"}"},
      {"a universal target", name_event(-1, MACRO_UNIVERSAL, "", "Daily report"),
       "{MN(-1)U:\"Daily report\"}"},
      {"a universal target that keeps its application",
       name_event(3, MACRO_UNIVERSAL, "XTERM", "Daily"), "{MN(3)U:\"Daily\"} appl=\"XTERM\""},
      {"a target with other flags", name_event(3, 0x8000, "A", "B"),
       "{MN(3)\"A\":\"B\"} flags=0x8000"},
      {"a target with bytes after its name", raw(EVT_MACRO_NAME, std::vector<uint8_t>(118, 0x41)),
       "{MN:" + repeated(" 41", 118) + "}"},
      {"a text", mc::text("Ready"), "{ST:\"Ready\"}"},
      {"a text with a zero byte and a quote", raw(EVT_STRING, {'a', 0, '"', 0xe9}),
       "{ST:\"a\\x00\\\"\\xe9\"}"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Before the event, a journal event at 1000 ms.
    const mc::Macro m = macro_of({mc::journal(WM_MOUSEMOVE, 0, 0, 1000), c.event});
    const std::string text = to_text(m);
    // The first event has nothing before it, so its distance is its own time. The case's event
    // then counts from 1000: one at 1120 ms is written as +120ms, one at 995 ms as -5ms.
    const std::string expected = text_of("{MM:0,0} +1000ms\n" + c.line + "\n");
    EXPECT_EQ(text, expected);
    mc::Macro back;
    mc::TextError error;
    // Reads the expected text and not the one just written, so the reader is tested even where the
    // writer went wrong.
    ASSERT_TRUE(mc::macro_from_text(expected, &back, &error))
        << error.line << ": " << error.message;
    // Stops the test here if the count is off, since the second event is used next.
    ASSERT_EQ(back.events.size(), 2u);
    EXPECT_EQ(back.events[1].type, c.event.type);
    EXPECT_EQ(hex(back.events[1].data), hex(c.event.data));
  }
}

// Checks the lines before the events, written and read back. Key flags that the key's name cannot
// show follow it as a number: B with KEY_DOWN, KEY_LBUTTON and the bit 0x0100 gives flags=0x0141.
TEST(MacroTextEntry, TheEntrysLines) {
  const struct {
    const char *what;
    std::string name, appl;
    KEY key;
    bool universal;
    uint8_t aux;
    // The lines in the fixed order the writer uses. The header and the end line are added in the
    // loop.
    std::string lines;
  } cases[] = {
      {"a macro of one application", "Greeting", "NOTEPAD", KEY{'G', KEY_DOWN | KEY_CTRL | KEY_ALT},
       false, 0, "name \"Greeting\"\nkey {AltCtrl-G}\nappl \"NOTEPAD\"\nuniversal no\naux 0\n"},
      {"a universal macro", "Daily report", "", KEY{VK_F5, KEY_DOWN}, true, 7,
       "name \"Daily report\"\nkey {F5}\nappl \"\"\nuniversal yes\naux 7\n"},
      {"no key", "", "", KEY{}, false, 255,
       "name \"\"\nkey none\nappl \"\"\nuniversal no\naux 255\n"},
      {"the Shift key itself", "S", "", KEY{VK_SHIFT, KEY_DOWN | KEY_STATE_KEY}, false, 0,
       "name \"S\"\nkey {Shift}\nappl \"\"\nuniversal no\naux 0\n"},
      {"a key not pressed", "U", "", KEY{VK_F9, 0}, false, 0,
       "name \"U\"\nkey {F9} flags=0x0000\nappl \"\"\nuniversal no\naux 0\n"},
      {"a key named like another", "7", "", KEY{7, KEY_DOWN}, false, 0,
       "name \"7\"\nkey 7 vk=0x0007\nappl \"\"\nuniversal no\naux 0\n"},
      {"buttons and reserved bits", "B", "", KEY{'B', KEY_DOWN | KEY_LBUTTON | 0x0100}, false, 0,
       "name \"B\"\nkey B flags=0x0141\nappl \"\"\nuniversal no\naux 0\n"},
      {"flags without a key", "N", "", KEY{0, KEY_CTRL}, false, 0,
       "name \"N\"\nkey none flags=0x0010\nappl \"\"\nuniversal no\naux 0\n"},
      {"Latin-1 names", "Caf\xe9",
       "\xc9"
       "DIT",
       KEY{}, false, 0, "name \"Caf\\xe9\"\nkey none\nappl \"\\xc9DIT\"\nuniversal no\naux 0\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    mc::Macro m;
    m.name = c.name;
    m.appl = c.appl;
    m.key = c.key;
    m.universal = c.universal;
    m.aux = c.aux;
    const std::string text = std::string(mc::kMacroTextHeader) + "\n" + c.lines + "{EM}\n";
    EXPECT_EQ(to_text(m), text);
    mc::Macro back;
    mc::TextError error;
    ASSERT_TRUE(mc::macro_from_text(text, &back, &error)) << error.line << ": " << error.message;
    EXPECT_TRUE(back == m);
    // The comparison above covers the whole macro; these two name the part of the key that
    // differs. The plus turns each field into a plain int.
    EXPECT_EQ(+back.key.vk, +c.key.vk);
    EXPECT_EQ(+back.key.flags, +c.key.flags);
  }
}

// What a person writes: keys as on the command line, lines left out, comments, any line ends.
TEST(MacroTextEntry, HandWrittenTexts) {
  // These texts are only read, not compared with what the writer gives, since the same macro can
  // be written by hand in many ways.
  const struct {
    const char *what;
    std::string text;
    // Built in place by a function called at once. Whatever a text leaves out must come back as
    // the default of Macro.
    mc::Macro macro;
  } cases[] = {
      {"only a name and the end", "morix-macro 1\nname \"Empty\"\n{EM}\n",
       [] {
         mc::Macro m;
         m.name = "Empty";
         return m;
       }()},
      {"keys and events as people write them",
       "morix-macro 1\n"
       "# typed by hand\n"
       "\n"
       "  aux 0x10\n"
       "universal yes\n"
       "key Ctrl+Shift+R\n"
       "name \"Typed\"\n"
       "{KD:Enter}\n"
       "{KU:Enter} +40ms\n"
       "\t{MM:-5,7}   +10ms   \n"
       "{KD:{Shift}} scan=42\n"
       "{EM}\n"
       "# the end\n",
       [] {
         mc::Macro m;
         m.name = "Typed";
         m.universal = true;
         m.aux = 0x10;
         m.key = KEY{'R', KEY_DOWN | KEY_CTRL | KEY_SHIFT};
         // A line without a time falls together with the event before it, and the first one is at
         // 0. So Enter goes down at 0 and up at 0 + 40 = 40, the mouse moves at 40 + 10 = 50, and
         // Shift stays at 50. An x of -5 is stored as 0xFFFB.
         m.events = {mc::journal(WM_KEYDOWN, VK_RETURN, 1, 0),
                     mc::journal(WM_KEYUP, VK_RETURN, 1, 40),
                     mc::journal(WM_MOUSEMOVE, 0xFFFB, 7, 50),
                     mc::journal(WM_KEYDOWN, key_param(VK_SHIFT, 42), 1, 50)};
         return m;
       }()},
      {"Windows line ends and a byte order mark",
       "\xEF\xBB\xBFmorix-macro 1\r\nname \"W\"\r\nkey {AltCtrl-G}\r\n{ST:\"a b\"}\r\n{EM}\r\n",
       [] {
         mc::Macro m;
         m.name = "W";
         // The carriage return before each line end must not become part of a name, a key or an
         // event, nor the byte order mark part of the header.
         m.key = KEY{'G', KEY_DOWN | KEY_CTRL | KEY_ALT};
         m.events = {mc::text("a b")};
         return m;
       }()},
      {"any data bytes, and a real number",
       "morix-macro 1\nname \"D\"\n{JR: 0 1 48 23 1 0 5 0 0 0}\n{KD:H}\n{END:GT:1.5}\n{EM}",
       [] {
         mc::Macro m;
         m.name = "D";
         // The raw bytes have the length of a journal event and become one, lowest byte first:
         // message 0x0100, parameter 0x2348, count 1, time 5. The next key has no time of its own
         // and takes the 5 from them. The end line here has no line end after it.
         m.events = {mc::journal(WM_KEYDOWN, key_param('H', 0x23), 1, 5),
                     mc::journal(WM_KEYDOWN, 'H', 1, 5),
                     mc::flow(FLOW_CONTROL(COND_GT, FLOW_END, OPND_REAL), bits_of(1.5f))};
         return m;
       }()},
      // Each typed event one pace after the one before; a wait delays whatever comes next.
      {"typed text, a pause and another pace",
       "morix-macro 1\nname \"T\"\ntype \"aB\"\nwait 500ms\n{KD:H} +5ms\npace 10ms\n"
       "type \"\\n\"\n{EM}\n",
       [] {
         mc::Macro m;
         m.name = "T";
         // The pace is 30 ms until the text sets another, so the six events of "aB" fall at 30, 60
         // and so on to 180. The wait adds 500 to the +5 of the next line: 180 + 500 + 5 = 685. At
         // the new pace of 10 ms, Enter follows at 695 and 705.
         m.events = {mc::journal(WM_KEYDOWN, key_param('A', 0x1E), 1, 30),
                     mc::journal(WM_KEYUP, key_param('A', 0x1E), 1, 60),
                     mc::journal(WM_KEYDOWN, key_param(VK_SHIFT, 0x2A), 1, 90),
                     mc::journal(WM_KEYDOWN, key_param('B', 0x30), 1, 120),
                     mc::journal(WM_KEYUP, key_param('B', 0x30), 1, 150),
                     mc::journal(WM_KEYUP, key_param(VK_SHIFT, 0x2A), 1, 180),
                     mc::journal(WM_KEYDOWN, 'H', 1, 685),
                     mc::journal(WM_KEYDOWN, key_param(VK_RETURN, 0x1C), 1, 695),
                     mc::journal(WM_KEYUP, key_param(VK_RETURN, 0x1C), 1, 705)};
         return m;
       }()},
      {"pace 0ms and punctuation", "morix-macro 1\nname \"P\"\npace 0ms\ntype \"~;\"\n{EM}\n",
       [] {
         mc::Macro m;
         m.name = "P";
         // With no pace all times are 0, and only the order keeps the meaning: Shift goes up
         // before the semicolon's key goes down, or a colon would be typed.
         m.events = {mc::journal(WM_KEYDOWN, key_param(VK_SHIFT, 0x2A), 1, 0),
                     mc::journal(WM_KEYDOWN, key_param(0xC0, 0x29), 1, 0),
                     mc::journal(WM_KEYUP, key_param(0xC0, 0x29), 1, 0),
                     mc::journal(WM_KEYUP, key_param(VK_SHIFT, 0x2A), 1, 0),
                     mc::journal(WM_KEYDOWN, key_param(0xBA, 0x27), 1, 0),
                     mc::journal(WM_KEYUP, key_param(0xBA, 0x27), 1, 0)};
         return m;
       }()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    mc::Macro back;
    mc::TextError error;
    ASSERT_TRUE(mc::macro_from_text(c.text, &back, &error)) << error.line << ": " << error.message;
    // On a failure, shows the macro that was read as text, since the comparison itself tells only
    // that the two differ.
    EXPECT_TRUE(back == c.macro) << to_text(back);
  }
}

// Any macro the event stream can hold comes back from its text, and its text is the same again.
TEST(MacroTextRoundTrip, AnyMacroComesBackFromItsText) {
  // A fixed seed, so that a failure comes back when the same build runs again. Adding or removing
  // a draw changes every macro after it.
  std::mt19937 random(20261224);
  // Gives 0 to n - 1, so n must not be 0. The callers that take a largest length therefore pass it
  // plus one.
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  auto bytes = [&](size_t n) {
    std::vector<uint8_t> b(n);
    for (auto &x : b) x = static_cast<uint8_t>(below(256));
    return b;
  };
  // From 0 to most characters with values from 1 to 255. A zero would end the text early where it
  // is passed on as a C string.
  auto some_text = [&](size_t most) {
    std::string t;
    for (size_t i = below(static_cast<uint32_t>(most + 1)); i > 0; --i)
      t.push_back(static_cast<char>(1 + below(255)));
    return t;
  };
  // The draw below counts on eight entries here.
  const int16_t kinds[] = {EVT_JOURNAL,    EVT_KEYSTATE, EVT_SP,         EVT_LAUNCH,
                           EVT_MOUSE_MODE, EVT_FLOW,     EVT_MACRO_NAME, EVT_STRING};
  for (int round = 0; round < 300; ++round) {
    mc::Macro m;
    m.name = some_text(MACRO_NAME_MAX);
    m.appl = some_text(APPL_NAME_MAX);
    // One time in four any 16-bit value, otherwise one that fits a byte, for the code and the
    // flags separately. So common keys and unknown bits both turn up, and so do flags without a
    // key.
    m.key = KEY{static_cast<uint16_t>(below(4) == 0 ? below(65536) : below(256)),
                static_cast<uint16_t>(below(4) == 0 ? below(65536) : below(256))};
    m.universal = below(2) == 1;
    m.aux = static_cast<uint8_t>(below(256));
    // From 0 to 39 events, so a macro without events is among the cases.
    for (uint32_t n = below(40); n > 0; --n) {
      const int16_t kind = kinds[below(8)];
      // Mostly the layout of the kind, with its fields at any value; sometimes any bytes.
      if (below(4) == 0) {
        // Any length from 0 to the most an event holds. By chance it can also be the right length
        // for the kind, with bytes that make no sense as its fields.
        m.events.push_back(raw(kind, bytes(below(EVT_DATA_MAX + 1))));
        continue;
      }
      switch (kind) {
        case EVT_JOURNAL: {
          // Eight named messages and one drawn anew for each event, nine in all, as the index
          // below expects.
          const uint16_t messages[] = {
              WM_KEYDOWN,   WM_KEYUP,     WM_SYSKEYDOWN,
              WM_SYSKEYUP,  WM_MOUSEMOVE, WM_LBUTTONDOWN,
              WM_LBUTTONUP, WM_RBUTTONUP, static_cast<uint16_t>(below(65536))};
          // The time can be any 32-bit value, so neighbours may lie further apart than a signed
          // 32-bit distance can say: from 2000000000 to -2000000000, for example. The text must
          // bring the exact time back even then.
          m.events.push_back(mc::journal(messages[below(9)], static_cast<uint16_t>(below(65536)),
                                         static_cast<uint16_t>(below(3) ? 1 : below(65536)),
                                         static_cast<int32_t>(random())));
          break;
        }
        case EVT_LAUNCH:
          // The flags byte before the command and the zero after it come on top of these 124
          // characters.
          m.events.push_back(mc::launch(static_cast<uint8_t>(below(256)), some_text(124)));
          break;
        case EVT_FLOW:
          // Half of the control words stay below 0x1000, which leaves the top four bits clear; the
          // others may set them. The reserved word is 0 about three times in four.
          m.events.push_back(flow_raw(static_cast<uint16_t>(below(2) ? below(0x1000) : random()),
                                      static_cast<uint16_t>(below(4) ? 0 : random()),
                                      static_cast<uint32_t>(random())));
          break;
        case EVT_MACRO_NAME:
          m.events.push_back(name_event(static_cast<int16_t>(random()),
                                        static_cast<uint16_t>(below(3) ? below(2) : random()),
                                        some_text(16).c_str(), some_text(96).c_str()));
          break;
        case EVT_STRING:
          // Unlike some_text, this includes zero bytes, which a text event must keep.
          m.events.push_back(raw(EVT_STRING, bytes(below(EVT_DATA_MAX + 1))));
          break;
        default:
          // The key state, the controller's data and the mouse mode, with 0 to 3 bytes: shorter
          // than, equal to and longer than the two bytes that mc::keystate and mc::mouse_mode
          // give.
          m.events.push_back(raw(kind, bytes(below(4))));
          break;
      }
    }
    const std::string text = to_text(m);
    SCOPED_TRACE(text);
    // One line for the header, five for the entry, one for each event and the end.
    size_t lines = 0;
    for (char ch : text) {
      // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
      // count as a control character.
      ASSERT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n');
      lines += ch == '\n';
    }
    // Holds only if no event spreads over two lines, whatever its bytes. A macro of 2 events has 6
    // + 2 + 1 = 9 lines.
    EXPECT_EQ(lines, 6 + m.events.size() + 1);
    mc::Macro back;
    mc::TextError error;
    ASSERT_TRUE(mc::macro_from_text(text, &back, &error)) << error.line << ": " << error.message;
    // Stops at the first macro that differs, as the rounds after it would mostly repeat the same
    // failure.
    ASSERT_TRUE(back == m);
    // Equal macros must also give equal text, so an exported text does not change when it is
    // imported and exported again.
    EXPECT_EQ(to_text(back), text);
  }
}
