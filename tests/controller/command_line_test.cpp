// Every command's command line, as the program reads it: options as --opt=value or --opt value,
// unique beginnings of their names, "--", unknown options and missing values named, numbers
// checked against their ranges, the usage line after each mistake, and the exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morix_version.h"
#include "tests/controller/morix_run.h"
#include "tests/support/temp_folder.h"

using controller_test::kHeadless;
using controller_test::Outcome;
using controller_test::run_morix;
using testsupport::TempFolder;

namespace {

// What a stream must hold: the whole text, or a part of it.
struct Text {
  enum { Is, Has } how;
  std::string text;
};
Text is(const std::string &t) {
  return {Text::Is, t};
}
Text has(const std::string &t) {
  return {Text::Has, t};
}

testing::AssertionResult matches(const char *stream, const Text &want, const std::string &got) {
  const bool ok =
      want.how == Text::Is ? got == want.text : got.find(want.text) != std::string::npos;
  if (ok) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << stream << (want.how == Text::Is ? " is not" : " lacks") << "\n"
         << want.text << "\n--- it is:\n"
         << got;
}

struct Row {
  std::vector<std::string> args;
  int code;
  Text err;
  Text out = {Text::Is, ""};
};

class CommandLines : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    const Outcome made = run_morix(
        folder_, {"record", "f.mxm", "Hello", "--text", "hi", "--appl", "NOTEPAD"}, kHeadless);
    ASSERT_EQ(made.code, 0) << made.err;
  }

  void check(const std::vector<Row> &rows) {
    for (const Row &r : rows) {
      std::string line;
      for (const std::string &a : r.args) line += " " + a;
      SCOPED_TRACE("morix" + line);
      const Outcome o = run_morix(folder_, r.args, kHeadless);
      EXPECT_EQ(o.code, r.code) << o.err;
      EXPECT_TRUE(matches("standard error", r.err, o.err));
      EXPECT_TRUE(matches("standard output", r.out, o.out));
    }
  }

  TempFolder folder_{"morix-cli"};
};

// The usage lines, on standard output after --help, and on standard error under the prefix of
// every line there.
const std::string kMorixUsage = "usage: morix [--version] [COMMAND [ARGS...]]\n";
const std::string kMorixUsageSaid = "morix: " + kMorixUsage;
const std::string kLsUsage =
    "morix ls: usage: morix ls [--format text|tsv|json] [--all] [--headers] FILE\n";
const std::string kPlayUsage = "morix play: usage: morix play FILE NAME [OPTIONS]\n";
const std::string kRunUsage = "morix run: usage: morix run [FILE] [OPTIONS]\n";
const std::string kRecordUsage = "morix record: usage: morix record FILE [NAME] [OPTIONS]\n";
const std::string kSetUsage =
    "morix set: usage: morix set FILE NAME [--key KEY | --no-key] [--appl NAME | "
    "--universal]\n";

}  // namespace

TEST_F(CommandLines, MorixItself) {
  const std::string version = std::string("morix ") + MORIX_VERSION_STRING +
                              "\ndata base 1.1.0 (0x00010100)\nhooks engine 1.1.0 (0x00010100)\n";
  check({
      {{"--version"}, 0, is(""), is(version)},
      {{"-V"}, 0, is(""), is(version)},
      {{"--vers"}, 0, is(""), is(version)},
      {{"--help"}, 0, is(""), has("  rename FILE NAME NEWNAME  rename a macro\n")},
      {{"-h"}, 0, is(""), has("  export FILE NAME [-o TEXTFILE]  write a macro as text\n")},
      {{"help"}, 0, is(""), has(kMorixUsage)},
      {{"--frobnicate"}, 2, is("morix: unknown option --frobnicate\n" + kMorixUsageSaid)},
      {{"--version=2"}, 2, is("morix: option --version takes no value\n" + kMorixUsageSaid)},
      {{"frobnicate", "f.mxm"}, 2, is("morix: unknown command \"frobnicate\"\n" + kMorixUsageSaid)},
      {{"--", "ls", "f.mxm"}, 0, is(""), has("   10 MACRO ")},
  });
}

TEST_F(CommandLines, TheOneShotCommands) {
  check({
      {{"new"}, 2, is("morix new: too few arguments\nmorix new: usage: morix new FILE\n")},
      {{"new", "a.mxm", "b.mxm"},
       2,
       is("morix new: too many arguments\nmorix new: usage: morix new FILE\n")},
      {{"new", "f.mxm"}, 1, is("morix new: cannot create f.mxm: File exists\n")},
      {{"new", "--frobnicate", "g.mxm"},
       2,
       is("morix new: unknown option --frobnicate\nmorix new: usage: morix new FILE\n")},
      // A file whose name begins with '-' comes after "--"; without it, its letters are options.
      {{"new", "-odd.mxm"},
       2,
       is("morix new: unknown option -o\nmorix new: usage: morix new FILE\n")},
      {{"new", "--", "-odd.mxm"}, 0, is("")},
      {{"ls", "--format=tsv", "--", "-odd.mxm"}, 0, is(""), has("entry\ttype\tstart\t")},
      {{"ls"}, 2, is("morix ls: too few arguments\n" + kLsUsage)},
      {{"ls", "f.mxm", "--frobnicate"},
       2,
       is("morix ls: unknown option --frobnicate\n" + kLsUsage)},
      {{"ls", "-x", "f.mxm"}, 2, is("morix ls: unknown option -x\n" + kLsUsage)},
      {{"ls", "f.mxm", "--format"}, 2, is("morix ls: option --format needs a value\n" + kLsUsage)},
      {{"ls", "f.mxm", "--format", "xml"},
       2,
       is("morix ls: --format takes text, tsv or json, not \"xml\"\n" + kLsUsage)},
      {{"ls", "--format", "json", "f.mxm"}, 0, is(""), has("[\n{\"entry\":10,\"type\":\"MACRO\"")},
      {{"ls", "--fo=tsv", "f.mxm"}, 0, is(""), has("\tMACRO\t1152\t")},
      {{"ls", "f.mxm", "-h"}, 0, is(""), has(kLsUsage.substr(std::string("morix ls: ").size()))},
      {{"ls", "missing.mxm"},
       1,
       is("morix ls: cannot open missing.mxm: No such file or directory\n"
          "morix ls: 7065 Macro file does not exist -- missing.mxm\n")},
      {{"show", "f.mxm"},
       2,
       is("morix show: too few arguments\nmorix show: usage: morix show FILE NAME [--appl NAME | "
          "--universal]\n")},
      {{"show", "f.mxm", "Nope"}, 1, is("morix show: no macro called \"Nope\" in f.mxm\n")},
      {{"show", "f.mxm", "Hello", "--speed", "3"},
       2,
       is("morix show: unknown option --speed\nmorix show: usage: morix show FILE NAME [--appl "
          "NAME | --universal]\n")},
      {{"show", "--", "f.mxm", "Hello"}, 0, is(""), has("launches: none\n")},
      {{"rm", "f.mxm", "Nope"}, 1, is("morix rm: no macro called \"Nope\" in f.mxm\n")},
      {{"rm", "f.mxm", "Hello", "extra"},
       2,
       is("morix rm: too many arguments\nmorix rm: usage: morix rm FILE NAME [--appl NAME | "
          "--universal]\n")},
      {{"rename", "f.mxm", "Hello"},
       2,
       is("morix rename: too few arguments\nmorix rename: usage: morix rename FILE NAME NEWNAME "
          "[--appl NAME | --universal]\n")},
      {{"rename", "f.mxm", "Hello", ""},
       2,
       is("morix rename: NEWNAME is empty\nmorix rename: usage: morix rename FILE NAME NEWNAME "
          "[--appl NAME | --universal]\n")},
      {{"rename", "f.mxm", "Nope", "Other"},
       1,
       is("morix rename: no macro called \"Nope\" in f.mxm\n")},
      {{"set", "f.mxm", "Hello"},
       2,
       is("morix set: nothing to change: give --key, --no-key, --appl or --universal\n" +
          kSetUsage)},
      {{"set", "f.mxm", "Hello", "--key", "Hyper+Q"},
       2,
       is("morix set: --key: unknown key \"Hyper+Q\"\n" + kSetUsage)},
      {{"set", "f.mxm", "Hello", "--key"},
       2,
       is("morix set: option --key needs a value\n" + kSetUsage)},
      {{"set", "f.mxm", "Hello", "--key=F2", "--no-key"},
       2,
       is("morix set: --key and --no-key exclude each other\n" + kSetUsage)},
      {{"set", "f.mxm", "Hello", "--appl", "WORDPAD", "--universal"},
       2,
       is("morix set: --appl and --universal exclude each other\n" + kSetUsage)},
      {{"set", "f.mxm", "Hello", "--appl="},
       2,
       is("morix set: --appl takes a name of 1 to 16 characters\n" + kSetUsage)},
      {{"set", "f.mxm", "Nope", "--universal"},
       1,
       is("morix set: no macro called \"Nope\" in f.mxm\n")},
      {{"check"}, 2, is("morix check: too few arguments\nmorix check: usage: morix check FILE\n")},
      {{"check", "--strict", "f.mxm"},
       2,
       is("morix check: unknown option --strict\nmorix check: usage: morix check FILE\n")},
      {{"check", "f.mxm"}, 0, is(""), has("launches: none\nf.mxm: sound\n")},
      {{"demo", "extra"},
       2,
       is("morix demo: too many arguments\nmorix demo: usage: morix [demo] [--no-view]\n")},
      {{"demo", "--view"},
       2,
       is("morix demo: unknown option --view\nmorix demo: usage: morix [demo] [--no-view]\n")},
  });
}

TEST_F(CommandLines, TheLiveCommands) {
  check({
      {{"play", "f.mxm", "Hello"}, 0, has("morix play: played \"Hello\"\n"), is("hi\n")},
      {{"play", "--speed", "100", "f.mxm", "Hello"}, 0, has("played"), is("hi\n")},
      {{"play", "f.mxm", "--speed=100", "--", "Hello"}, 0, has("played"), is("hi\n")},
      {{"play", "f.mxm", "Hello", "--re", "2"}, 0, has("played"), is("hihi\n")},
      {{"play", "f.mxm", "Hello", "--speed", "2x"}, 0, has("played"), is("hi\n")},
      {{"play", "f.mxm", "Hello", "--speed=0.5x"}, 0, has("played"), is("hi\n")},
      {{"play", "f.mxm", "Hello", "--speed", "150%"}, 0, has("played"), is("hi\n")},
      {{"play", "f.mxm", "Hello", "--speed", "0x"},
       2,
       is("morix play: --speed takes a number from 1 to 32767, or a pace from 0.05x to 1000x (2x, "
          "0.5x, 150%), not \"0x\"\n" +
          kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--speed", "-2x"},
       2,
       is("morix play: --speed takes a number from 1 to 32767, or a pace from 0.05x to 1000x (2x, "
          "0.5x, 150%), not \"-2x\"\n" +
          kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--speed", "abc"},
       2,
       is("morix play: --speed takes a number from 1 to 32767, or a pace from 0.05x to 1000x (2x, "
          "0.5x, 150%), not \"abc\"\n" +
          kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--speed=0"},
       2,
       is("morix play: --speed takes a number from 1 to 32767, or a pace from 0.05x to 1000x (2x, "
          "0.5x, 150%), not \"0\"\n" +
          kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--speed", "32768"},
       2,
       is("morix play: --speed takes a number from 1 to 32767, or a pace from 0.05x to 1000x (2x, "
          "0.5x, 150%), not \"32768\"\n" +
          kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--speed", " 5"},
       2,
       is("morix play: --speed takes a number from 1 to 32767, or a pace from 0.05x to 1000x (2x, "
          "0.5x, 150%), not \" 5\"\n" +
          kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--repeat", "-1"},
       2,
       is("morix play: --repeat takes a number from 1 to 32767, not \"-1\"\n" + kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--repeat"},
       2,
       is("morix play: option --repeat needs a value\n" + kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--delay", "soon"},
       2,
       is("morix play: --delay takes a number of seconds from 0 to 3600, not \"soon\"\n" +
          kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--delay=-2"},
       2,
       is("morix play: --delay takes a number of seconds from 0 to 3600, not \"-2\"\n" +
          kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--interrupt", "sometimes"},
       2,
       is("morix play: --interrupt takes resume, finish or ask, not \"sometimes\"\n" + kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--launch", "maybe"},
       2,
       is("morix play: --launch takes yes, no or ask, not \"maybe\"\n" + kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--moves=yes"},
       2,
       is("morix play: option --moves takes no value\n" + kPlayUsage)},
      {{"play", "f.mxm", "Hello", "--key", "F9"},
       2,
       is("morix play: unknown option --key\n" + kPlayUsage)},
      {{"play", "f.mxm"}, 2, is("morix play: too few arguments\n" + kPlayUsage)},
      {{"play", "f.mxm", "Nope"}, 1, is("morix play: no macro called \"Nope\" in f.mxm\n")},
      {{"play", "f.mxm", "Hello", "--desktop", "wayland"},
       2,
       is("morix play: --desktop takes x11 or headless, not \"wayland\"\n" + kPlayUsage)},
      {{"run", "f.mxm", "--re", "2"},
       2,
       is("morix run: ambiguous option --re (--repeat, --replace)\n" + kRunUsage)},
      {{"run", "f.mxm", "--text", "a"}, 2, is("morix run: unknown option --text\n" + kRunUsage)},
      {{"run", "f.mxm", "g.mxm"}, 2, is("morix run: too many arguments\n" + kRunUsage)},
      {{"record"}, 2, is("morix record: too few arguments\n" + kRecordUsage)},
      {{"record", "f.mxm", "A", "B"}, 2, is("morix record: too many arguments\n" + kRecordUsage)},
      {{"record", "f.mxm", "X", "--key", "Hyper+Q"},
       2,
       is("morix record: --key: unknown key \"Hyper+Q\"\n" + kRecordUsage)},
      {{"record", "f.mxm", "X", "--appl", "A", "--universal"},
       2,
       is("morix record: --appl and --universal exclude each other\n" + kRecordUsage)},
      {{"record", "f.mxm", "X", "--stop-key", "F12"},
       2,
       is("morix record: --stop-key works on the X11 desktop only\n" + kRecordUsage)},
      {{"record", "f.mxm", "X", "--replace", "maybe"},
       2,
       is("morix record: --replace takes yes or no, not \"maybe\"\n" + kRecordUsage)},
      {{"record", "f.mxm", "X", "--text", "a{Hyper}"},
       2,
       has("morix record: unknown key {Hyper}\n")},
      {{"record", "f.mxm", "X", "--text", "a{Wait soon}"},
       2,
       has("morix record: {Wait N} takes milliseconds from 0 to 3600000, not \"soon\"\n")},
      // Kept out because the key is taken: nothing was defined, so it failed.
      {{"record", "f.mxm", "X", "--text", "ho"},
       1,
       is("morix record: recording started\n"
          "morix record: kept the existing macro; the recording is discarded\n")},
      {{"record", "f.mxm", "X", "--text=ho", "--key", "{CtrlShift-F2}"},
       0,
       is("morix record: recording started\n"),
       is("recorded \"X\": 6 events, entry 11\n")},
  });
}

// Without a display the live commands run on the headless desktop and say so; --display names an
// X display whatever $DISPLAY says.
TEST_F(CommandLines, TheLiveCommandsWithoutADisplay) {
  const std::vector<std::string> no_display = {
      "DISPLAY=", "MORIX_DESKTOP=", "MORIX_INSTANCE=private"};
  const std::string said =
      ": no X display (DISPLAY is not set; --display names one): using the headless desktop, "
      "which ";
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;  // a line the command must print
  } cases[] = {
      {{"play", "f.mxm", "Hello"},
       0,
       "morix play" + said + "plays into its editor and prints what it received\n"},
      {{"run", "f.mxm"}, 0, "morix run" + said + "reads the typing from standard input\n"},
      {{"record", "f.mxm", "R", "--text", "x", "--key", "F5"},
       0,
       "morix record" + said + "types --text into its editor\n"},
      {{"play", "f.mxm", "Hello", "--display", ":9999"}, 1, "cannot open X display \":9999\""},
      {{"run", "f.mxm", "--desktop", "headless", "--display", ":1"},
       2,
       "morix run: --display names an X display; it goes with the X11 desktop, not the headless "
       "one\n"},
  };
  for (const auto &c : cases) {
    const Outcome o = run_morix(folder_, c.args, no_display);
    EXPECT_EQ(o.code, c.code) << c.args[0] << "\n" << o.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
  }
  // Asked for by name, the headless desktop needs no word.
  EXPECT_EQ(run_morix(folder_, {"play", "f.mxm", "Hello"}, kHeadless).err.find("no X display"),
            std::string::npos);
}
