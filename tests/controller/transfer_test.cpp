// morix export, import and copy: macros out of a file as text and back, byte for byte, over the
// demo file and the kept fuzz corpus; texts with mistakes; clashes and --replace; copies between
// files; the data base failing under them through the platform's fault injector.
#include "controller/transfer.h"

#include <gtest/gtest.h>
#include <morix/events.h>
#include <morix/morixdb.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/file_check.h"
#include "controller/macro_body.h"
#include "controller/macro_text.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/fault.h"
#include "platform/messages.h"
#include "platform/vk.h"
#include "tests/controller/morix_run.h"
#include "tests/controller/sample_file.h"
#include "tests/support/captured_stderr.h"
#include "tests/support/fault_loop.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace mc = morix::controller;
namespace fs = std::filesystem;

namespace {

// The text of a macro, which the data base, not failing, always gives.
std::string to_text(const mc::Macro &m) {
  std::string text;
  EXPECT_TRUE(mc::macro_to_text(m, &text));
  return text;
}

using Bytes = std::vector<uint8_t>;

using controller_test::Outcome;
using testsupport::CapturedStderr;
using testsupport::read_text;

Bytes read_bytes(const std::string &path) {
  const std::string t = read_text(path);
  return Bytes(t.begin(), t.end());
}

void write_text(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string repeated(const std::string &piece, size_t n) {
  std::string t;
  while (n-- > 0) t += piece;
  return t;
}

// What a macro file holds of one macro: its entry, its names as read, its body's bytes.
struct Stored {
  ENTRY entry{};
  std::string name, appl;
  Bytes body;
  bool body_read = false;
};

Stored stored(int16_t mdex) {
  Stored s;
  if (!DB_GET_ENTRY(mdex, &s.entry)) return s;
  char name[97] = "", appl[17] = "";
  DB_GET_NAME(s.entry.name, name, 96);
  DB_GET_NAME(s.entry.appl, appl, 16);
  s.name = name;
  s.appl = appl;
  // A damaged entry may claim a body beyond what offsets reach; that one is not read.
  const int64_t start = s.entry.start, size = s.entry.size;
  if (size < 0 || size > (1 << 24) || start < 0 || start + size > INT32_MAX) return s;
  s.body.resize(static_cast<size_t>(s.entry.size));
  s.body_read = true;
  for (int32_t at = 0; at < s.entry.size; at += 16384) {
    const auto n = static_cast<int16_t>(std::min<int32_t>(16384, s.entry.size - at));
    if (DB_READ_MFILE(s.body.data() + at, static_cast<int32_t>(start + at), n) != n)
      s.body_read = false;
  }
  return s;
}

// A copy holds everything of the macro but its place: the same key (all 32 bits), options,
// names, event count and body.
void expect_same_macro(const Stored &copy, const Stored &original, const std::string &what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(+copy.entry.type, ENTRY_MACRO);
  EXPECT_EQ(+copy.entry.key.vk, +original.entry.key.vk);
  EXPECT_EQ(+copy.entry.key.flags, +original.entry.key.flags);
  EXPECT_EQ(+copy.entry.aux, +original.entry.aux);
  EXPECT_EQ(+copy.entry.attr, original.entry.attr & ATTR_UNIVERSAL);
  EXPECT_EQ(+copy.entry.evts, +original.entry.evts);
  EXPECT_EQ(+copy.entry.size, +original.entry.size);
  EXPECT_EQ(copy.name, original.name);
  EXPECT_EQ(copy.appl, original.appl);
  EXPECT_TRUE(copy.body_read);
  EXPECT_TRUE(copy.body == original.body) << "the bodies differ";
  const uint8_t zero[4] = {};
  EXPECT_EQ(std::memcmp(copy.entry.reserved, zero, 4), 0);
}

// Whether the event stream can write this body again, from its bytes alone: records of the kinds
// a reader takes, filling the body, the end event (without data) last and only there, as many as
// the entry counts.
bool writable_again(const Bytes &body, uint16_t evts) {
  size_t at = 0;
  unsigned count = 0;
  while (at + 2 <= body.size()) {
    const uint8_t type = body[at], length = body[at + 1];
    if (type == 0 || type > EVT_TYPE_MAX || length < 2 || length > EVT_RECORD_MAX ||
        at + length > body.size())
      return false;
    ++count;
    at += length;
    if (type == EVT_END) return length == 2 && at == body.size() && count == evts;
    if (count >= evts) return false;
  }
  return false;
}

// The names of the macros of the begun file.
std::vector<std::string> macro_names() {
  std::vector<std::string> names;
  for (int16_t n = 0; n < DB_GET_MAX_MDEX(); ++n) {
    MACRO_REC r{};
    if (DB_GET_MACRO(n, &r)) names.push_back(r.name);
  }
  return names;
}

class TransferTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("MORIX_INSTANCE", "private", 0);
    ASSERT_TRUE(folder_.made());
  }
  void TearDown() override { plat::fault::reset(); }

  std::string path(const std::string &name) const { return folder_.file(name); }

  // Runs morix; with input, that is its standard input.
  Outcome morix(const std::vector<std::string> &args, const std::string *input = nullptr) {
    testsupport::Child p;
    int in = -1;
    EXPECT_TRUE(p.start(MORIX_PATH, args, path("out"), path("err"), input ? &in : nullptr));
    if (input) {
      EXPECT_EQ(write(in, input->data(), input->size()), static_cast<ssize_t>(input->size()));
      close(in);
    }
    const int code = p.wait();
    return {code, read_text(path("out")), read_text(path("err"))};
  }

  // The demo file. The demo removes its folder when it ends, so it runs in a terminal as a copy
  // of the program whose viewer (the program "morixfv" beside it) is a script that keeps the file.
  // The copy finds its libraries as the program does, in lib/ beside its folder.
  std::string demo_file() {
    fs::create_directories(path("bin"));
    fs::copy_file(MORIX_PATH, path("bin/morix"));
    fs::create_directory_symlink(fs::path(MORIX_PATH).parent_path().parent_path() / "lib",
                                 path("lib"));
    write_text(path("bin/morixfv"), "#!/bin/sh\ncp \"$1\" \"" + path("demo.mxm") + "\"\n");
    fs::permissions(path("bin/morixfv"), fs::perms::owner_all);
    const std::string program = path("bin/morix");
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      setenv("TMPDIR", folder_.path().c_str(), 1);
      execl(program.c_str(), program.c_str(), "demo", static_cast<char *>(nullptr));
      _exit(127);
    }
    EXPECT_GT(pid, 0);
    char buffer[4096];
    while (read(terminal, buffer, sizeof buffer) > 0) {
    }
    close(terminal);
    EXPECT_EQ(testsupport::exit_status(pid), 0);
    return fs::exists(path("demo.mxm")) ? path("demo.mxm") : "";
  }

  // A file holding one macro, defined through the data base in this process.
  void make_file(const std::string &file, const std::vector<mc::Macro> &macros) {
    ASSERT_TRUE(mc::begin_file(file, mc::Open::CreateIfMissing));
    for (const mc::Macro &m : macros) ASSERT_NE(mc::define_copy(m), MDEX_NONE);
    mc::end_file();
  }

  // Reads what the file holds of the (first) macro of that name, and of that application when
  // one is given.
  Stored stored_in(const std::string &file, const std::string &name, const char *appl = nullptr) {
    Stored s;
    if (!mc::begin_file(file, mc::Open::Existing)) return s;
    for (int16_t m = 0; m < DB_GET_MAX_MDEX(); ++m) {
      MACRO_REC r{};
      if (!DB_GET_MACRO(m, &r) || r.name != name || (appl && std::string(r.appl) != appl)) continue;
      s = stored(m);
      break;
    }
    mc::end_file();
    return s;
  }

  std::vector<std::string> names_in(const std::string &file) {
    if (!fs::exists(file) || !mc::begin_file(file, mc::Open::Existing)) return {};
    std::vector<std::string> names = macro_names();
    mc::end_file();
    return names;
  }

  testsupport::TempFolder folder_{"morix-transfer"};
};

mc::Macro greeting(int32_t last_time = 1010) {
  mc::Macro m;
  m.name = "Greeting";
  m.appl = "NOTEPAD";
  m.key = KEY{'G', KEY_DOWN | KEY_CTRL | KEY_ALT};
  m.events = {mc::mouse_mode(MS_SCREEN_COORDS), mc::journal(WM_KEYDOWN, 'H', 1, 0),
              mc::journal(WM_KEYUP, 'H', 1, last_time)};
  return m;
}

}  // namespace

// Every macro of the demo file, exported by the program and imported into a new file, is the same
// macro byte for byte; the text on standard output is the text of -o.
TEST_F(TransferTest, DemoMacrosComeBackByteForByte) {
  const std::string demo = demo_file();
  ASSERT_FALSE(demo.empty());
  const std::vector<std::string> names = names_in(demo);
  ASSERT_FALSE(names.empty());
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const std::string text = path(name + ".txt");
    const Outcome to_file = morix({"export", demo, name, "-o", text});
    ASSERT_EQ(to_file.code, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(to_file.err, "");
    const Outcome to_stdout = morix({"export", demo, name});
    EXPECT_EQ(to_stdout.code, 0);
    EXPECT_EQ(to_stdout.out, read_text(text));
    const Outcome in = morix({"import", path("copy.mxm"), text});
    ASSERT_EQ(in.code, 0) << in.err;
    EXPECT_EQ(in.out, "");
    EXPECT_EQ(in.err, "");
    expect_same_macro(stored_in(path("copy.mxm"), name), stored_in(demo, name), name);
  }
  // And once more from the copies: the text does not drift.
  for (const std::string &name : names) {
    EXPECT_EQ(morix({"export", path("copy.mxm"), name}).out, read_text(path(name + ".txt")));
  }
}

// The macro files of the kept fuzz corpus that the data base opens: a macro whose body the event
// stream can write again (judged from its bytes alone) goes through its text into a new file the
// same; the others are refused, each with a reason. (The kept files hold damaged macros: their
// refusals are what this checks. The next test takes the corpus's events into sound bodies.)
TEST_F(TransferTest, CorpusMacrosAreCopiedOrRefusedWithAReason) {
  for (const auto &entry : fs::directory_iterator(MORIX_CORPUS "/db_begin")) {
    const std::string file = path("corpus.mxm");
    fs::remove(file);
    fs::remove(file + "-journal");
    fs::copy_file(entry.path(), file);
    CapturedStderr quiet;
    if (!mc::begin_file(file, mc::Open::Existing)) continue;
    std::vector<std::pair<mc::Macro, Stored>> taken;
    for (int16_t n = 0; n < DB_GET_MAX_MDEX(); ++n) {
      Stored original = stored(n);
      if (original.entry.type != ENTRY_MACRO) continue;
      SCOPED_TRACE(entry.path().filename().string() + " macro " + std::to_string(n));
      MACRO_REC names{};
      const bool expected = DB_GET_MACRO(n, &names) && original.body_read &&
                            writable_again(original.body, original.entry.evts);
      mc::Macro m;
      std::string problem;
      std::vector<std::string> warnings;
      char report[2048] = "";
      MERR_TEXT(report, sizeof report);
      const bool read = mc::read_macro(n, &m, &problem, &warnings);
      MERR_TEXT(report, sizeof report);
      EXPECT_EQ(read, expected) << problem << report;
      if (!read) {
        EXPECT_TRUE(!problem.empty() || report[0] != '\0') << "refused without a reason";
        continue;
      }
      const std::string text = to_text(m);
      mc::Macro back;
      mc::TextError error;
      ASSERT_TRUE(mc::macro_from_text(text, &back, &error)) << error.line << ": " << error.message;
      ASSERT_TRUE(back == m) << text;
      taken.emplace_back(back, original);
    }
    mc::end_file();
    if (taken.empty()) continue;
    const std::string target = path("target.mxm");
    fs::remove(target);
    ASSERT_TRUE(mc::begin_file(target, mc::Open::New));
    for (const auto &[m, original] : taken) {
      const int16_t mdex = mc::define_copy(m);
      ASSERT_NE(mdex, MDEX_NONE);
      expect_same_macro(stored(mdex), original, entry.path().filename().string());
    }
    mc::end_file();
  }
}

// Every event of the macro view's fuzz corpus (a kind and any data for it) that a body may hold,
// alone in a macro and all of them in one, exported and imported by the program: the same bytes.
TEST_F(TransferTest, CorpusEventsComeBackByteForByte) {
  std::vector<mc::Event> events;
  for (const auto &entry : fs::directory_iterator(MORIX_CORPUS "/event_text")) {
    const Bytes input = read_bytes(entry.path().string());
    if (input.size() < 2) continue;
    const auto kind = static_cast<int16_t>(static_cast<int8_t>(input[0]));
    if (kind < EVT_JOURNAL || kind > EVT_TYPE_MAX || kind == EVT_END ||
        input.size() - 2 > EVT_DATA_MAX)
      continue;
    events.push_back(mc::Event{kind, Bytes(input.begin() + 2, input.end())});
  }
  ASSERT_FALSE(events.empty());
  std::vector<mc::Macro> macros;
  for (size_t i = 0; i < events.size(); ++i) {
    mc::Macro m;
    m.name = "Event " + std::to_string(i);
    m.key = KEY{static_cast<uint16_t>(0x70 + i % 12), static_cast<uint16_t>(KEY_DOWN | i)};
    m.events = {mc::mouse_mode(MS_SCREEN_COORDS), events[i]};
    macros.push_back(m);
  }
  mc::Macro all;
  all.name = "All";
  all.appl = "XTERM";
  all.aux = 0x5A;
  all.events = events;
  macros.push_back(all);
  make_file(path("events.mxm"), macros);
  for (const mc::Macro &m : macros) {
    SCOPED_TRACE(m.name);
    const Outcome out = morix({"export", path("events.mxm"), m.name, "-o", path("event.txt")});
    ASSERT_EQ(out.code, 0) << out.err;
    const Outcome in = morix({"import", path("copy.mxm"), path("event.txt")});
    ASSERT_EQ(in.code, 0) << in.err;
    expect_same_macro(stored_in(path("copy.mxm"), m.name), stored_in(path("events.mxm"), m.name),
                      m.name);
  }
}

// Bodies that the event stream cannot write again are refused with what is wrong with them.
TEST_F(TransferTest, BodiesThatCannotBeWrittenAgainAreRefused) {
  using controller_test::record;
  const struct {
    const char *what;
    std::vector<uint8_t> body;
    uint16_t evts;
    std::string message;
  } cases[] = {
      {"an end event before the last",
       {EVT_END, 2, EVT_MOUSE_MODE, 4, 1, 0, EVT_END, 2},
       3,
       "its end event is event 1 of the 3 its entry counts"},
      {"bytes after the end event",
       {EVT_MOUSE_MODE, 4, 1, 0, EVT_END, 2, 0, 0},
       2,
       "its events fill 6 of the 8 bytes its entry counts"},
      {"an end event with data",
       {EVT_MOUSE_MODE, 4, 1, 0, EVT_END, 3, 9},
       2,
       "its end event carries 1 data bytes"},
      {"no end event where the count ends",
       {EVT_MOUSE_MODE, 4, 1, 0, EVT_SP, 2, EVT_END, 2},
       2,
       "event 2, the last its entry counts, is not the end event"},
      {"no events at all", {EVT_END, 2}, 0, "its entry counts no events, not even the end event"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    controller_test::Sample sample;
    const int16_t name = sample.add_name("Odd");
    const auto start = static_cast<int32_t>(sample.bytes.size());
    sample.bytes.insert(sample.bytes.end(), c.body.begin(), c.body.end());
    sample.fh.eof = static_cast<int32_t>(sample.bytes.size());
    sample.add_macro(-1, name, start, static_cast<int32_t>(c.body.size()), c.evts, 'O');
    const Bytes bytes = sample.build();
    std::ofstream(path("odd.mxm"), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const Outcome o = morix({"export", path("odd.mxm"), "Odd"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "morix export: macro \"Odd\" cannot be taken out: " + c.message + "\n");
    const Outcome copy = morix({"copy", path("odd.mxm"), "Odd", path("other.mxm")});
    EXPECT_EQ(copy.code, 1);
    EXPECT_EQ(copy.err, "morix copy: macro \"Odd\" cannot be taken out: " + c.message + "\n");
    EXPECT_FALSE(fs::exists(path("other.mxm")));
  }
}

// A text with a mistake is refused with its line and what was expected there, and the macro file
// keeps every byte (a missing one is not made).
TEST_F(TransferTest, TextsWithMistakesAreRefusedWithTheirLine) {
  const std::string head =
      "morix-macro 1\nname \"M\"\nkey F9\nappl \"NOTEPAD\"\nuniversal no\naux 0\n";
  auto with_events = [&](const std::string &lines) { return head + lines + "{EM}\n"; };
  const std::string many = [] {
    std::string t = "morix-macro 1\nname \"Many\"\n";
    for (int i = 0; i < 65535; ++i) t += "{SP:}\n";
    return t + "{EM}\n";
  }();
  const struct {
    const char *what;
    std::string text;
    int line;
    std::string message;
  } cases[] = {
      {"an empty text", "", 1, "expected \"morix-macro 1\" as the first line"},
      {"another format", "name \"M\"\n", 1, "expected \"morix-macro 1\" as the first line"},
      {"a later version", "morix-macro 2\nname \"M\"\n{EM}\n", 1,
       "expected version 1 of the macro text, not \"morix-macro 2\""},
      {"a key line without a key", "morix-macro 1\nname \"M\"\nkey\n{EM}\n", 3,
       "expected a key name after \"key\""},
      {"an unknown key", "morix-macro 1\nname \"M\"\nkey Hyper+Q\n{EM}\n", 3,
       "expected a key name (F9, Ctrl+Shift+R, {AltCtrl-G} or none) after \"key\", not "
       "\"Hyper+Q\""},
      {"a key that its values contradict", "morix-macro 1\nname \"M\"\nkey {F9} vk=0x0007\n{EM}\n",
       3,
       "expected the key name 7 for the values after it, not \"{F9}\" (change both, or leave the "
       "values out)"},
      {"a value the key line does not take", "morix-macro 1\nname \"M\"\nkey F9 scan=1\n{EM}\n", 3,
       "expected vk=, flags= after the key, not \"scan=1\""},
      {"a name without quotes", "morix-macro 1\nname Greeting\n{EM}\n", 2,
       "expected a quoted name after \"name\", as in name \"Greeting\""},
      {"a name without its closing quote", "morix-macro 1\nname \"Greeting\n{EM}\n", 2,
       "expected a closing quote"},
      {"an unknown escape", "morix-macro 1\nname \"a\\qb\"\n{EM}\n", 2,
       "expected \\\", \\\\, \\n, \\t, \\r or \\xHH after a backslash"},
      {"a tab inside quotes", "morix-macro 1\nname \"a\tb\"\n{EM}\n", 2,
       "expected \\x09 for a control character in a quoted text"},
      {"a name too long", "morix-macro 1\nname \"" + std::string(97, 'n') + "\"\n{EM}\n", 2,
       "expected a name of at most 96 bytes, not 97"},
      {"a zero byte in a name", "morix-macro 1\nname \"a\\x00b\"\n{EM}\n", 2,
       "expected no zero byte in the name"},
      {"something after the name", "morix-macro 1\nname \"M\" \"N\"\n{EM}\n", 2,
       "expected the end of the line after the name, not \"\\\"N\\\"\""},
      {"an application name too long",
       "morix-macro 1\nname \"M\"\nappl \"ABCDEFGHIJKLMNOPQ\"\n{EM}\n", 3,
       "expected an application name of at most 16 bytes, not 17"},
      {"neither yes nor no", "morix-macro 1\nname \"M\"\nuniversal maybe\n{EM}\n", 3,
       "expected yes or no after \"universal\""},
      {"an aux too large", "morix-macro 1\nname \"M\"\naux 256\n{EM}\n", 3,
       "expected a number from 0 to 255 after \"aux\""},
      {"a second name", "morix-macro 1\nname \"M\"\nkey F9\nname \"N\"\n{EM}\n", 4,
       "expected one name line, not a second (the first is line 2)"},
      {"an unknown line", "morix-macro 1\nname \"M\"\ntitle \"T\"\n{EM}\n", 3,
       "expected name, key, appl, universal, aux, an event in braces, type, pace or wait, not "
       "\"title\""},
      {"an entry line among the events", with_events("{MS: 1 0}\nappl \"X\"\n"), 8,
       "expected an event in braces: the appl line goes before the first event (line 7)"},
      {"no name", "morix-macro 1\nkey F9\n{MS: 1 0}\n{EM}\n", 3,
       "expected a name line before the first event"},
      {"no end", head + "{MS: 1 0}\n", 7,
       "expected {EM} after the last event: the text ends before the macro does"},
      {"no events", "morix-macro 1\n", 1, "expected a name line and the events, ending in {EM}"},
      {"an event after the end", with_events("") + "{MS: 1 0}\n", 8,
       "expected nothing after {EM}, not \"{MS: 1 0}\""},
      {"a time after the end", head + "{EM} +0ms\n", 7, "expected nothing after {EM}, not a time"},
      {"an unknown event", with_events("{XX:1}\n"), 7,
       "expected an event such as {KD:H}, {MM:10,20}, {ST:\"text\"} or {EM}, not \"{XX:1}\""},
      {"an event without its brace", with_events("{MS: 1 0\n"), 7,
       "expected \"}\" at the end of the event"},
      {"a byte that is not hexadecimal", with_events("{SP: 1 zz}\n"), 7,
       "expected a data byte in hexadecimal (0 to ff), not \"zz\""},
      {"too many bytes", with_events("{SP:" + repeated(" 1", 127) + "}\n"), 7,
       "expected at most 126 data bytes"},
      {"an unknown key name", with_events("{KD:Hyper}\n"), 7,
       "expected a key name without Ctrl, Shift or Alt after \"KD:\", not \"Hyper\""},
      {"a key event with Ctrl", with_events("{KD:{Ctrl-A}}\n"), 7,
       "expected a key name without Ctrl, Shift or Alt after \"KD:\", not \"{Ctrl-A}\""},
      {"a time in seconds", with_events("{KD:H} +12s\n"), 7,
       "expected a time like +120ms, not \"+12s\""},
      {"two times", with_events("{KD:H} +12ms +3ms\n"), 7,
       "expected one time on the line, not a second \"+3ms\""},
      {"a value a key event does not take", with_events("{KD:H} x=1\n"), 7,
       "expected a time like +120ms or scan=, repeat=, vk= after {KD:H}, not \"x=1\""},
      {"a scan code too large", with_events("{KD:H} scan=0x100\n"), 7,
       "expected scan= from 0 to 0xff, not \"0x100\""},
      {"a value twice", with_events("{KD:H} scan=1 scan=2\n"), 7,
       "expected one scan= on the line, not a second"},
      {"a word that is no value", with_events("{KD:H} fast\n"), 7,
       "expected a value such as scan=0x1c or a time such as +120ms, not \"fast\""},
      {"a key name its value contradicts", with_events("{KD:{F9}} vk=0x07\n"), 7,
       "expected {KD:7} for the values after it, not {KD:{F9}} (change both, or leave the values "
       "out)"},
      {"a point without y", with_events("{MM:10}\n"), 7,
       "expected x,y from -32768 to 65535 after \"MM:\", as in {MM:100,200}"},
      {"a point beyond 16 bits", with_events("{LD:70000,1}\n"), 7,
       "expected x,y from -32768 to 65535 after \"LD:\", as in {LD:100,200}"},
      {"a value a point does not take", with_events("{MM:1,2} scan=1\n"), 7,
       "expected a time like +120ms after {MM:1,2}, not \"scan=1\""},
      {"a message that is not hexadecimal", with_events("{JR:204,1,2}\n"), 7,
       "expected 0xMESSAGE,paramL,paramH or data bytes after \"JR:\", as in {JR:0x0204,100,200}"},
      {"a value the bytes do not take", with_events("{KS: 10 0} +5ms\n"), 7,
       "expected nothing after {KS: 10 0}, not a time"},
      {"a command without quotes", with_events("{LA:xterm}\n"), 7,
       "expected a quoted text or data bytes after \"LA:\""},
      {"a command too long", with_events("{LA:\"" + std::string(125, 'c') + "\"}\n"), 7,
       "expected a text of at most 124 bytes, not 125"},
      {"a command with a zero byte", with_events("{LA:\"a\\x00b\"}\n"), 7,
       "expected a command without a zero byte (give its data bytes instead)"},
      {"a text too long", with_events("{ST:\"" + std::string(127, 't') + "\"}\n"), 7,
       "expected a text of at most 126 bytes, not 127"},
      {"an unknown condition", with_events("{B&R:XX:ST}\n"), 7,
       "expected a condition (AL:, LT:, LE:, EQ:, GE:, GT:, NE:, or FC0: and FC8: to FC15:) after "
       "\"B&R:\""},
      {"a named condition as a number", with_events("{B&R:FC4:}\n"), 7,
       "expected a condition (AL:, LT:, LE:, EQ:, GE:, GT:, NE:, or FC0: and FC8: to FC15:) after "
       "\"B&R:\""},
      {"a flow type out of range", with_events("{FT3:AL:1}\n"), 7,
       "expected FT5: to FT15: for a flow type without a name"},
      {"an unknown operand", with_events("{END:NE:abc}\n"), 7,
       "expected an operand (a number, ST, a quoted text of up to 4 bytes or VTn,hhhx) after "
       "\"END:NE:\""},
      {"a text operand too long", with_events("{LIF:EQ:\"HELLO\"}\n"), 7,
       "expected a text operand of at most 4 bytes, not 5"},
      {"an operand type that has a name", with_events("{END:NE:VT:2,5x}\n"), 7,
       "expected VTn,hhhx with an operand type n of 0 or 5 to 15 and the operand in hexadecimal"},
      {"a flow text its values contradict", with_events("{LFR:AL:3} operand=0x4\n"), 7,
       "expected {LFR:AL:4} for the values after it, not {LFR:AL:3} (change both, or leave the "
       "values out)"},
      {"a branch target without a number", with_events("{MN(x)U:\"a\"}\n"), 7,
       "expected MN(n) with an entry number n, as in {MN(3)\"NOTEPAD\":\"Greeting\"}"},
      {"a branch target without its name", with_events("{MN(3)U}\n"), 7,
       "expected \":\" and a quoted macro name after the application"},
      {"a type line without quotes", with_events("type Hello\n"), 7,
       "expected a quoted text after \"type\", as in type \"Hello, world\\n\""},
      {"something after the typed text", with_events("type \"a\" \"b\"\n"), 7,
       "expected the end of the line after the text, not \"\\\"b\\\"\""},
      {"a character no US key types", with_events("type \"Caf\xc3\xa9\"\n"), 7,
       "expected only what a US keyboard types after \"type\" (printable ASCII, \\n and \\t), "
       "not \"\\xc3\" (character 4)"},
      {"a control character to type", with_events("type \"a\\rb\"\n"), 7,
       "expected only what a US keyboard types after \"type\" (printable ASCII, \\n and \\t), "
       "not \"\\r\" (character 2)"},
      {"a wait without its unit", with_events("wait 500\n"), 7,
       "expected a time from 0ms to 3600000ms after \"wait\", as in wait 500ms"},
      {"a pace over an hour", with_events("pace 3600001ms\n"), 7,
       "expected a time from 0ms to 3600000ms after \"pace\", as in pace 30ms"},
      {"a typed text before the name", "morix-macro 1\ntype \"x\"\n{EM}\n", 2,
       "expected a name line before the first event"},
      {"an entry line after a typed text", with_events("type \"x\"\nkey F2\n"), 8,
       "expected an event in braces: the key line goes before the first event (line 7)"},
      {"more events than a macro holds", many, 65537,
       "expected {EM} after at most 65534 events, the most a macro holds"},
  };
  // The target exists, with a macro in it; and a second target does not exist.
  make_file(path("target.mxm"), {greeting()});
  const Bytes before = read_bytes(path("target.mxm"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    mc::Macro m;
    mc::TextError error;
    EXPECT_FALSE(mc::macro_from_text(c.text, &m, &error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.message, c.message);
    write_text(path("macro.txt"), c.text);
    const std::string expected = "morix import: " + path("macro.txt") + ":" +
                                 std::to_string(c.line) + ": " + c.message + "\n";
    const Outcome o = morix({"import", path("target.mxm"), path("macro.txt"), "--replace"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, expected);
    EXPECT_TRUE(read_bytes(path("target.mxm")) == before) << "the macro file changed";
    const Outcome none = morix({"import", path("new.mxm"), path("macro.txt")});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "morix import: " + path("macro.txt") + ":" + std::to_string(c.line) + ": " +
                            c.message + "\n");
    EXPECT_FALSE(fs::exists(path("new.mxm")));
  }
}

// A macro of the same key or name for the same application is refused, each clash said as a
// statement with the data base's message below it, and nothing changes; --replace replaces it;
// another application's macro stays.
TEST_F(TransferTest, ClashesAreRefusedOrReplaced) {
  const std::string file = path("clash.mxm");
  // The macros to import end later (at 2000 ms) than those of the file.
  mc::Macro other_key = greeting(2000);
  other_key.key = KEY{VK_F7, KEY_DOWN};
  mc::Macro other_appl = greeting();
  other_appl.appl = "XTERM";
  mc::Macro other_name = greeting(2000);
  other_name.name = "Other";
  mc::Macro keyless = greeting();
  keyless.name = "Keyless";
  keyless.key = KEY{};
  make_file(file, {greeting(), other_appl, keyless});
  const Bytes before = read_bytes(file);
  const struct {
    const char *what;
    mc::Macro macro;
    std::vector<std::string> lines;  // without --replace, after "morix import: "
    std::vector<std::string> names_after_replace;
  } cases[] = {
      {"the same key and name",
       greeting(2000),
       {"the key {AltCtrl-G} is taken by \"Greeting\" (entry 10) of NOTEPAD",
        "7850 Macro key already defined, replace? -- {AltCtrl-G}",
        "the name \"Greeting\" is taken by \"Greeting\" (entry 10) of NOTEPAD",
        "7855 Macro name already defined, replace? -- Greeting",
        path("clash.mxm") + " is unchanged; --replace replaces that macro"},
       {"Greeting", "Keyless", "Greeting"}},
      {"the same name",
       other_key,
       {"the name \"Greeting\" is taken by \"Greeting\" (entry 10) of NOTEPAD",
        "7855 Macro name already defined, replace? -- Greeting",
        path("clash.mxm") + " is unchanged; --replace replaces that macro"},
       {"Greeting", "Keyless", "Greeting"}},
      {"the same key",
       other_name,
       {"the key {AltCtrl-G} is taken by \"Greeting\" (entry 10) of NOTEPAD",
        "7850 Macro key already defined, replace? -- {AltCtrl-G}",
        path("clash.mxm") + " is unchanged; --replace replaces that macro"},
       {"Greeting", "Keyless", "Other"}},
      {"the key of one and the name of another",
       [] {
         mc::Macro m = greeting(2000);
         m.name = "Keyless";
         return m;
       }(),
       {"the key {AltCtrl-G} is taken by \"Greeting\" (entry 10) of NOTEPAD",
        "7850 Macro key already defined, replace? -- {AltCtrl-G}",
        "the name \"Keyless\" is taken by \"Keyless\" (entry 12) of NOTEPAD",
        "7855 Macro name already defined, replace? -- Keyless",
        path("clash.mxm") + " is unchanged; --replace replaces those macros"},
       {"Greeting", "Keyless"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::copy_file(path("clash.mxm"), path("work.mxm"),
                               fs::copy_options::overwrite_existing);
    write_text(path("macro.txt"), to_text(c.macro));
    std::string expected;
    for (const std::string &l : c.lines) expected += "morix import: " + l + "\n";
    const Outcome refused = morix({"import", path("clash.mxm"), path("macro.txt")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, expected);
    EXPECT_TRUE(read_bytes(path("clash.mxm")) == before);
    const Outcome replaced = morix({"import", path("work.mxm"), path("macro.txt"), "--replace"});
    EXPECT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(replaced.err, "");
    EXPECT_EQ(names_in(path("work.mxm")), c.names_after_replace);
    // The one of that name for NOTEPAD is the new one: its last event comes later.
    const Stored now = stored_in(path("work.mxm"), c.macro.name, "NOTEPAD");
    EXPECT_EQ(+now.entry.key.vk, +c.macro.key.vk);
    EXPECT_EQ(now.body.size(), 30u);
    EXPECT_EQ(now.body[24], 2000 & 0xFF);
  }
}

TEST_F(TransferTest, ImportReadsStandardInputAndTakesANameAndAKey) {
  const std::string text = to_text(greeting());
  const Outcome o = morix(
      {"import", path("in.mxm"), "-", "--name", "From input", "--key", "Ctrl+Shift+Q"}, &text);
  ASSERT_EQ(o.code, 0) << o.err;
  const Stored s = stored_in(path("in.mxm"), "From input");
  EXPECT_EQ(+s.entry.key.vk, 'Q');
  EXPECT_EQ(+s.entry.key.flags, KEY_DOWN | KEY_CTRL | KEY_SHIFT);
  EXPECT_EQ(s.appl, "NOTEPAD");
  // --key none: a macro without a key.
  const Outcome none =
      morix({"import", path("in.mxm"), "-", "--name=Keyless", "--key=none"}, &text);
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(+stored_in(path("in.mxm"), "Keyless").entry.key.vk, 0);
  // A mistake on standard input is named so.
  const std::string broken = "morix-macro 1\nname \"x\"\n";
  const Outcome bad = morix({"import", path("in.mxm"), "-"}, &broken);
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err,
            "morix import: standard input:2: expected {EM} after the last event: the text ends "
            "before the macro does\n");
}

// A copy into another file holds the same macro; a copy into the same file needs another name,
// and then clashes with the original by its key unless --key or --no-key gives it another one:
// the refusal says so, and --replace never deletes the original for its copy, only a macro that
// has the copy's name.
TEST_F(TransferTest, CopiesBetweenFilesAndWithinOne) {
  make_file(path("from.mxm"), {greeting()});
  const Bytes source = read_bytes(path("from.mxm"));
  const Outcome to_new = morix({"copy", path("from.mxm"), "Greeting", path("to.mxm")});
  ASSERT_EQ(to_new.code, 0) << to_new.err;
  EXPECT_EQ(to_new.out + to_new.err, "");
  expect_same_macro(stored_in(path("to.mxm"), "Greeting"), stored_in(path("from.mxm"), "Greeting"),
                    "into a new file");
  EXPECT_TRUE(read_bytes(path("from.mxm")) == source) << "the source changed";
  // Again: now it clashes.
  const Outcome again = morix({"copy", path("from.mxm"), "Greeting", path("to.mxm")});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("morix copy: the key {AltCtrl-G} is taken by \"Greeting\" (entry 10) of "
                           "NOTEPAD\nmorix copy: 7850 Macro key already defined, replace?"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(morix({"copy", path("from.mxm"), "Greeting", path("to.mxm"), "--replace"}).code, 0);
  EXPECT_EQ(names_in(path("to.mxm")), std::vector<std::string>{"Greeting"});

  // The same file, by another path too, without a new name: wrong usage.
  fs::create_symlink(path("from.mxm"), path("link.mxm"));
  for (const std::string &to : {path("from.mxm"), path("link.mxm")}) {
    const Outcome same = morix({"copy", path("from.mxm"), "Greeting", to});
    EXPECT_EQ(same.code, 2);
    EXPECT_EQ(same.err,
              "morix copy: a copy into the same file needs --name with another name\n"
              "morix copy: usage: morix copy FILE NAME TOFILE [--name NEWNAME] [--key KEY | "
              "--no-key] [--replace]\n");
    EXPECT_TRUE(read_bytes(path("from.mxm")) == source);
  }
  // The copy would have the original's key: --key or --no-key, not --replace, is the way.
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "--replace" : "without --replace");
    std::vector<std::string> args{"copy",           path("from.mxm"), "Greeting",
                                  path("from.mxm"), "--name",         "Twin"};
    if (replace) args.push_back("--replace");
    const Outcome clash = morix(args);
    EXPECT_EQ(clash.code, 1);
    EXPECT_EQ(clash.err,
              "morix copy: the key {AltCtrl-G} is taken by \"Greeting\" (entry 10) of NOTEPAD, "
              "the macro copied\n"
              "morix copy: 7850 Macro key already defined, replace? -- {AltCtrl-G}\n"
              "morix copy: " +
                  path("from.mxm") +
                  " is unchanged; --key KEY or --no-key gives the copy a key of its own\n");
    EXPECT_TRUE(read_bytes(path("from.mxm")) == source);
  }
  const Outcome twin = morix(
      {"copy", path("from.mxm"), "Greeting", path("from.mxm"), "--name", "Twin", "--key", "F8"});
  ASSERT_EQ(twin.code, 0) << twin.err;
  EXPECT_EQ(names_in(path("from.mxm")), (std::vector<std::string>{"Greeting", "Twin"}));
  const Stored original = stored_in(path("from.mxm"), "Greeting");
  const Stored copy = stored_in(path("from.mxm"), "Twin");
  EXPECT_TRUE(copy.body == original.body);
  EXPECT_EQ(+copy.entry.key.vk, VK_F8);
  EXPECT_EQ(copy.appl, "NOTEPAD");
  // Again, keyless: the name "Twin" is taken, --replace replaces that one and keeps the original.
  const Outcome twin_again =
      morix({"copy", path("from.mxm"), "Greeting", path("from.mxm"), "--name", "Twin", "--no-key"});
  EXPECT_EQ(twin_again.code, 1);
  EXPECT_NE(twin_again.err.find("is unchanged; --replace replaces that macro\n"), std::string::npos)
      << twin_again.err;
  const Outcome replaced = morix({"copy", path("from.mxm"), "Greeting", path("from.mxm"), "--name",
                                  "Twin", "--no-key", "--replace"});
  ASSERT_EQ(replaced.code, 0) << replaced.err;
  EXPECT_EQ(names_in(path("from.mxm")), (std::vector<std::string>{"Greeting", "Twin"}));
  EXPECT_EQ(+stored_in(path("from.mxm"), "Greeting").entry.key.vk, 'G');
  EXPECT_EQ(+stored_in(path("from.mxm"), "Twin").entry.key.vk, 0);
}

TEST_F(TransferTest, WrongUsageAndMissingThings) {
  make_file(path("m.mxm"), {greeting()});
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;  // how standard error begins
  } cases[] = {
      {{"export", path("m.mxm")}, 2, "morix export: too few arguments"},
      {{"export", path("m.mxm"), "Greeting", "extra"}, 2, "morix export: too many arguments"},
      {{"export", path("m.mxm"), "Greeting", "--key", "F9"},
       2,
       "morix export: unknown option --key"},
      {{"export", path("m.mxm"), "Greeting", "-o"}, 2, "morix export: option -o needs a value"},
      {{"import", path("m.mxm"), path("t.txt"), "--key", "Hyper"},
       2,
       "morix import: --key: unknown key \"Hyper\""},
      {{"import", path("m.mxm"), path("t.txt"), "-o", "x"}, 2, "morix import: unknown option -o"},
      {{"copy", path("m.mxm"), "Greeting"}, 2, "morix copy: too few arguments"},
      {{"copy", path("m.mxm"), "Greeting", path("n.mxm"), "--name"},
       2,
       "morix copy: option --name needs a value"},
      {{"export", path("m.mxm"), "Greeting", "-o", path("m.mxm")},
       2,
       "morix export: -o names the macro file itself"},
      {{"export", path("m.mxm"), "Nothing"},
       1,
       "morix export: no macro called \"Nothing\" in " + path("m.mxm")},
      {{"copy", path("m.mxm"), "Nothing", path("n.mxm")},
       1,
       "morix copy: no macro called \"Nothing\" in " + path("m.mxm")},
      {{"export", path("none.mxm"), "Greeting"}, 1, "morix export: cannot open "},
      {{"import", path("m.mxm"), path("none.txt")},
       1,
       "morix import: cannot read " + path("none.txt") + ": No such file or directory"},
      {{"export", path("m.mxm"), "Greeting", "-o", path("no/such/folder.txt")},
       1,
       "morix export: cannot write " + path("no/such/folder.txt") + ": No such file or directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const Outcome o = morix(c.args);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.substr(0, c.err.size()), c.err) << o.err;
  }
  EXPECT_FALSE(fs::exists(path("n.mxm")));
  for (const char *command : {"export", "import", "copy"}) {
    const Outcome help = morix({command, "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: morix ") + command, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
  }
}

// The data base failing under export, import and copy, at each of its platform calls in turn:
// the command fails with the data base's report, and the files are as before or as after.
class TransferFaults : public TransferTest {
 protected:
  // The numbers of the pending report, newest first (the errno entries among them).
  static std::vector<int> report_numbers() {
    char text[2048] = "";
    MERR_TEXT(text, sizeof text);
    std::vector<int> numbers;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) numbers.push_back(std::atoi(line.c_str()));
    return numbers;
  }
};

TEST_F(TransferFaults, ExactReportsOfTheDataBase) {
  using plat::fault::Op;
  make_file(path("m.mxm"), {greeting()});
  const Bytes sound = read_bytes(path("m.mxm"));
  const struct {
    const char *what;
    Op op;
    unsigned nth;
    bool sticky;
    std::function<bool()> run;
    std::vector<int> numbers;
  } cases[] = {
      {"reading the body, the read fails",
       Op::Read,
       1,
       false,
       [] {
         mc::Macro m;
         std::string problem;
         std::vector<std::string> warnings;
         return mc::read_macro(mc::find_macro("Greeting"), &m, &problem, &warnings);
       },
       {MSG_7140, MSG_7111, EIO}},
      // The body is read through the descriptor the data base holds from DB_BEGIN on: nothing is
      // opened to read it.
      {"reading the body, every read fails",
       Op::Read,
       1,
       true,
       [] {
         mc::Macro m;
         std::string problem;
         std::vector<std::string> warnings;
         return mc::read_macro(mc::find_macro("Greeting"), &m, &problem, &warnings);
       },
       {MSG_7140, MSG_7111, EIO}},
      {"writing the events, the disk is full",
       Op::Write,
       1,
       false,
       [] { return mc::define_copy(greeting()) != MDEX_NONE; },
       {MSG_7210, MSG_7181, ENOSPC}},
      {"writing the definition, the disk is full",
       Op::Write,
       2,
       true,
       [] { return mc::define_copy(greeting()) != MDEX_NONE; },
       {MSG_7160, MSG_7181, ENOSPC}},
      {"the event buffer cannot be pinned",
       Op::Lock,
       1,
       false,
       [] { return mc::define_copy(greeting()) != MDEX_NONE; },
       {MSG_7056}},
      {"looking for clashes, no memory for the list",
       Op::Alloc,
       1,
       false,
       [] {
         std::vector<mc::Clash> clashes;
         return mc::clashing_macros(greeting(), &clashes);
       },
       {MSG_7014}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_text(path("m.mxm"), std::string(sound.begin(), sound.end()));
    ASSERT_TRUE(mc::begin_file(path("m.mxm"), mc::Open::Existing));
    report_numbers();
    plat::fault::arm(c.op, c.nth, plat::fault::Mode::Fail, 0, c.sticky);
    const bool ok = c.run();
    EXPECT_GT(plat::fault::fired(c.op), 0u);
    plat::fault::reset();
    EXPECT_FALSE(ok);
    EXPECT_EQ(report_numbers(), c.numbers);
    mc::end_file();
    // A definition that failed left the file's macros as they were.
    EXPECT_EQ(names_in(path("m.mxm")), std::vector<std::string>{"Greeting"});
  }
}

// import --replace, failed at the n-th call of each platform operation for n = 1, 2, ... until no
// fault fires: it ends with 1 and the data base's report, and the file holds the old macro as it
// was, or the new one alone when it ends with 0 (the two are one change: never both); the file
// always keeps the rules of its format.
TEST_F(TransferFaults, ReplacingFailsAtEveryStep) {
  using plat::fault::Op;
  const std::string file = path("r.mxm");
  make_file(file, {greeting(1010)});
  const Bytes before = read_bytes(file);
  const Stored old_macro = stored_in(file, "Greeting");
  write_text(path("new.txt"), to_text(greeting(5000)));
  const Op ops[] = {Op::Alloc, Op::Lock, Op::Open, Op::Seek, Op::Read, Op::Write, Op::Sync};
  for (Op op : ops) {
    testsupport::fault_loop_with_setup(
        {op},
        [&](testsupport::FaultRound &round) {
          write_text(file, std::string(before.begin(), before.end()));
          fs::remove(file + "-journal");
          CapturedStderr err;
          const int code = round.run([&] {
            return mc::cmd_import({file, path("new.txt"), "--replace"});
          });
          const std::string said = err.text();
          mc::end_file();  // in case the command left the file begun (it must not)

          std::vector<Stored> greetings;
          ASSERT_TRUE(mc::begin_file(file, mc::Open::Existing));
          for (int16_t m = 0; m < DB_GET_MAX_MDEX(); ++m) {
            MACRO_REC r{};
            if (DB_GET_MACRO(m, &r) && std::string(r.name) == "Greeting")
              greetings.push_back(stored(m));
          }
          mc::end_file();
          mc::FileImage image;
          std::string why;
          ASSERT_TRUE(mc::read_for_check(file, &image, &why)) << why;
          for (const mc::Problem &p : mc::check_file_bytes(image.bytes, image.physical_size))
            EXPECT_FALSE(p.error) << p.text;

          auto is_old = [&](const Stored &s) { return s.body == old_macro.body; };
          ASSERT_EQ(greetings.size(), 1u) << said;
          if (code == 0) {
            EXPECT_FALSE(is_old(greetings[0]));
          } else {
            EXPECT_EQ(code, 1);
            EXPECT_TRUE(round.fired());
            EXPECT_TRUE(is_old(greetings[0])) << said;
            // The data base's report, or what the command could not do without one.
            EXPECT_EQ(said.rfind("morix", 0), 0u) << said;
          }
          if (!round.fired()) {
            EXPECT_EQ(code, 0) << said;
          }
        },
        399);
  }
}

// The messages of an import that cannot be made name the real cause: the system's reason for a
// full disk (with the write that failed during the recording), the limit of the format for a file
// whose index is full.
TEST_F(TransferFaults, AnImportThatCannotBeMadeNamesTheCause) {
  const std::string file = path("c.mxm");
  make_file(file, {greeting()});
  mc::Macro big = greeting(7000);
  big.name = "Big";
  big.key = KEY{};
  for (int i = 0; i < 600; ++i) big.events.push_back(mc::journal(WM_MOUSEMOVE, 10, 20, 7000));
  write_text(path("big.txt"), to_text(big));
  const Bytes before = read_bytes(file);
  for (unsigned n : {1u, 2u}) {
    SCOPED_TRACE("the disk full from write " + std::to_string(n));
    CapturedStderr err;
    plat::fault::arm(plat::fault::Op::Write, n, plat::fault::Mode::Fail, ENOSPC, true);
    const int code = mc::cmd_import({file, path("big.txt")});
    plat::fault::reset();
    const std::string said = err.text();
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("28 No space left on device"), std::string::npos) << said;
    EXPECT_EQ(read_bytes(file), before) << "the file keeps its length";
  }

  // Macros, the hotkeys and the pieces the index left behind as it grew fill the 630 entries of
  // the largest index.
  ASSERT_TRUE(mc::begin_file(file, mc::Open::Existing));
  for (int i = 0;; ++i) {
    mc::Macro m = greeting();
    m.name = "m" + std::to_string(i);
    m.key = KEY{};
    if (mc::define_copy(m) != MDEX_NONE) continue;
    EXPECT_EQ(MERR_NUMBER(), MSG_7043);
    EXPECT_EQ(DB_GET_MAX_MDEX(), 630);
    break;
  }
  mc::end_file();
  CapturedStderr err;
  EXPECT_EQ(mc::cmd_import({file, path("big.txt")}), 1);
  const std::string said = err.text();
  EXPECT_NE(said.find("7043 Error expanding index block"), std::string::npos) << said;
  EXPECT_NE(said.find("morix import: " + file +
                      " holds 630 entries, the most the index of a macro file takes"),
            std::string::npos)
      << said;
}

// import --replace in a program killed at each of its writes: the file holds the old macro or the
// new one, never both, and keeps the rules of its format.
TEST_F(TransferFaults, ReplacingKilledAtAnyWriteLeavesOneOfTheTwo) {
  const std::string file = path("r.mxm");
  make_file(file, {greeting(1010)});
  const Bytes before = read_bytes(file);
  const Stored old_macro = stored_in(file, "Greeting");
  write_text(path("new.txt"), to_text(greeting(5000)));
  bool replaced = false;
  for (unsigned n = 1; n < 40 && !replaced; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    write_text(file, std::string(before.begin(), before.end()));
    fs::remove(file + "-journal");
    const pid_t child = fork();
    if (child == 0) {
      CapturedStderr quiet;
      plat::fault::arm_stop(n);
      _exit(mc::cmd_import({file, path("new.txt"), "--replace"}));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    if (WIFSTOPPED(status)) {
      kill(child, SIGKILL);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      replaced = true;  // it never reached write n: done
    }
    std::vector<Stored> greetings;
    ASSERT_TRUE(mc::begin_file(file, mc::Open::Existing));
    for (int16_t m = 0; m < DB_GET_MAX_MDEX(); ++m) {
      MACRO_REC r{};
      if (DB_GET_MACRO(m, &r) && std::string(r.name) == "Greeting") greetings.push_back(stored(m));
    }
    mc::end_file();
    ASSERT_EQ(greetings.size(), 1u);
    if (replaced) {
      EXPECT_NE(greetings[0].body, old_macro.body);
    }
    mc::FileImage image;
    std::string why;
    ASSERT_TRUE(mc::read_for_check(file, &image, &why)) << why;
    for (const mc::Problem &p : mc::check_file_bytes(image.bytes, image.physical_size))
      EXPECT_FALSE(p.error) << p.text;
  }
  EXPECT_TRUE(replaced);
}

// export and copy under the same faults: they end with 1, with output only when they end with 0,
// and the source file keeps its bytes; a fault never reads as a missing macro.
TEST_F(TransferFaults, ExportAndCopyFailCleanly) {
  using plat::fault::Op;
  make_file(path("s.mxm"), {greeting()});
  const Bytes source = read_bytes(path("s.mxm"));
  const std::string text = to_text(greeting());
  const Op ops[] = {Op::Alloc, Op::Lock, Op::Open, Op::Seek, Op::Read, Op::Write, Op::Sync};
  for (bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy" : "export");
    for (Op op : ops) {
      testsupport::fault_loop_with_setup(
          {op},
          [&](testsupport::FaultRound &round) {
            fs::remove(path("out.txt"));
            fs::remove(path("t.mxm"));
            CapturedStderr err;
            const int code = round.run([&] {
              return copy ? mc::cmd_copy({path("s.mxm"), "Greeting", path("t.mxm")})
                          : mc::cmd_export({path("s.mxm"), "Greeting", "-o", path("out.txt")});
            });
            const std::string said = err.text();
            EXPECT_TRUE(read_bytes(path("s.mxm")) == source);
            EXPECT_EQ(said.find("no macro called"), std::string::npos) << said;
            if (code == 0) {
              if (copy)
                expect_same_macro(stored_in(path("t.mxm"), "Greeting"),
                                  stored_in(path("s.mxm"), "Greeting"), "the copy");
              else
                EXPECT_EQ(read_text(path("out.txt")), text);
            } else {
              EXPECT_EQ(code, 1);
              EXPECT_FALSE(copy ? !names_in(path("t.mxm")).empty() : fs::exists(path("out.txt")));
              EXPECT_EQ(said.rfind("morix", 0), 0u) << said;
            }
            if (!round.fired()) {
              EXPECT_EQ(code, 0) << said;
            }
          },
          399);
    }
  }
}
