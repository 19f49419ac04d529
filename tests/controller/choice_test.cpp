// Which macro a command means when names are unique only within an application: a name that
// several macros have is refused with the list of them, never guessed; --appl NAME, --universal
// (set: --of-appl, --of-universal) or the entry number #N chooses one. Application names go into
// the file in capitals however they are given, as the recorder stores them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controller/macro_body.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "tests/controller/morix_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

using controller_test::kHeadless;
using controller_test::Outcome;
using controller_test::run_morix;
using testsupport::TempFolder;

namespace {

// Entry 10 "Hello" of XTERM (F9), 11 "Hello" of NOTEPAD (F2), 12 the universal "Hello" (F3),
// 13 "Other" of NOTEPAD (F4).
class Choosing : public testing::Test {
 protected:
  void SetUp() override {
    // Each row is the end of a record command. Their order fixes the entry numbers 10 to 13 that
    // the tests use. Only the first row spells out its type, from which the type of the whole list
    // is deduced.
    for (const std::vector<std::string> &r :
         {std::vector<std::string>{"Hello", "--appl", "xterm", "--key", "F9", "--text", "x"},
          {"Hello", "--appl", "NOTEPAD", "--key", "F2", "--text", "n"},
          {"Hello", "--universal", "--key", "F3", "--text", "u"},
          {"Other", "--appl", "NOTEPAD", "--key", "F4", "--text", "o"}}) {
      std::vector<std::string> args{"record", "c.mxm"};
      args.insert(args.end(), r.begin(), r.end());
      const Outcome made = morix(args);
      ASSERT_EQ(made.code, 0) << made.err;
    }
    // Taken once all four macros are in, as the state that refused commands must leave behind.
    before_ = macros();
  }

  Outcome morix(const std::vector<std::string> &args, const std::string &input = "") {
    return run_morix(folder_, args, kHeadless, input);
  }

  // entry appl universal key name, one macro a line.
  std::string macros() {
    // Reads the file back through ls, so the tests compare what was really stored. The first
    // getline drops the heading row.
    std::istringstream rows(morix({"ls", "--format", "tsv", "c.mxm"}).out);
    std::string row, all;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
      std::vector<std::string> f;
      std::istringstream fields(row);
      for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
      // Shorter rows are passed over, which keeps f[8] within bounds. A universal macro has an
      // empty application field, hence the two spaces in "12  yes {F3} Hello".
      if (f.size() >= 9) all += f[0] + " " + f[5] + " " + f[6] + " " + f[7] + " " + f[8] + "\n";
    }
    return all;
  }

  TempFolder folder_{"morix-cli"};
  std::string before_;
};

// What a refusal prints below its first line: the three macros called Hello in entry order,
// without Other.
const std::string kListed =
    "  #10 for XTERM, key {F9}\n"
    "  #11 for NOTEPAD, key {F2}\n"
    "  #12 universal, key {F3}\n";

// Each line under the command's prefix.
std::string said(const std::string &command, const std::string &lines) {
  // For example, said("rm", "a\nb\n") gives "morix rm: a\nmorix rm: b\n". getline removes each
  // line end and the loop puts it back, so the last line ends in one even if the input's did not.
  std::string out;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) out += "morix " + command + ": " + line + "\n";
  return out;
}

}  // namespace

TEST_F(Choosing, ANameOfSeveralMacrosIsRefusedByEveryCommand) {
  EXPECT_EQ(before_,
            "10 XTERM no {F9} Hello\n11 NOTEPAD no {F2} Hello\n12  yes {F3} Hello\n"
            "13 NOTEPAD no {F4} Other\n");
  // Reading, changing and playing commands alike: none may settle for the first match. The copy
  // names a file that does not exist yet, so the check after the loop can tell whether a refused
  // copy created it.
  const std::vector<std::vector<std::string>> commands = {
      {"show", "c.mxm", "Hello"},          {"rm", "c.mxm", "Hello"},
      {"rename", "c.mxm", "Hello", "Bye"}, {"set", "c.mxm", "Hello", "--key", "F11"},
      {"export", "c.mxm", "Hello"},        {"copy", "c.mxm", "Hello", "other.mxm"},
      {"play", "c.mxm", "Hello"},
  };
  for (const auto &args : commands) {
    SCOPED_TRACE(args[0]);
    const Outcome r = morix(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // With set, --appl and --universal give the macro's new values, so choosing the macro needs
    // options of its own.
    const std::string choose =
        args[0] == "set" ? "choose one with --of-appl NAME, --of-universal or its entry number:\n"
                         : "choose one with --appl NAME, --universal or its entry number:\n";
    EXPECT_EQ(r.err, said(args[0], "3 macros are called \"Hello\" in c.mxm; " + choose + kListed));
    // Compared after each command rather than once at the end, so a change is traced to the
    // command that made it.
    EXPECT_EQ(macros(), before_) << "nothing changed";
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.file("other.mxm")));
}

TEST_F(Choosing, TheApplicationUniversalOrTheEntryNumberChooses) {
  // The application as a person writes it: in any case.
  EXPECT_EQ(morix({"play", "c.mxm", "Hello", "--appl", "notepad"}).out, "n\n");
  // The three macros type different letters, x, n and u, so the output alone tells which one was
  // played.
  EXPECT_EQ(morix({"play", "c.mxm", "Hello", "--universal"}).out, "u\n");
  EXPECT_EQ(morix({"play", "c.mxm", "#11"}).out, "n\n");
  const Outcome shown = morix({"show", "c.mxm", "Hello", "--appl=XTerm"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  // Of the three, only the XTERM macro types x, so its key press proves the choice. The command
  // also covers mixed case and the --appl=NAME form.
  EXPECT_NE(shown.out.find("{KD:X}"), std::string::npos) << shown.out;
  const Outcome exported = morix({"export", "c.mxm", "#12"});
  // One string across four lines, so their order is checked too. A universal macro is exported
  // with an empty application.
  EXPECT_NE(exported.out.find("name \"Hello\"\nkey {F3}\nappl \"\"\nuniversal yes\n"),
            std::string::npos)
      << exported.out;

  // The steps work on one file in turn, and each expected listing builds on the step before, so
  // none can be moved or dropped alone. Entry numbers stay with their macros: the copy becomes 14,
  // and removing 11 does not renumber 12 to 14. After that removal only entry 10 is called Hello,
  // which is why the last step needs no option.
  const struct {
    std::vector<std::string> args;
    std::string after;
  } steps[] = {
      {{"rename", "c.mxm", "Hello", "Hi", "--universal"},
       "10 XTERM no {F9} Hello\n11 NOTEPAD no {F2} Hello\n12  yes {F3} Hi\n"
       "13 NOTEPAD no {F4} Other\n"},
      {{"set", "c.mxm", "Hello", "--of-appl", "xterm", "--key", "F11"},
       "10 XTERM no {F11} Hello\n11 NOTEPAD no {F2} Hello\n12  yes {F3} Hi\n"
       "13 NOTEPAD no {F4} Other\n"},
      {{"set", "c.mxm", "#12", "--appl", "calc"},
       "10 XTERM no {F11} Hello\n11 NOTEPAD no {F2} Hello\n12 CALC no {F3} Hi\n"
       "13 NOTEPAD no {F4} Other\n"},
      {{"copy", "c.mxm", "Hello", "c.mxm", "--appl", "NOTEPAD", "--name", "Copy", "--key", "F6"},
       "10 XTERM no {F11} Hello\n11 NOTEPAD no {F2} Hello\n12 CALC no {F3} Hi\n"
       "13 NOTEPAD no {F4} Other\n14 NOTEPAD no {F6} Copy\n"},
      {{"rm", "c.mxm", "Hello", "--appl", "NOTEPAD"},
       "10 XTERM no {F11} Hello\n12 CALC no {F3} Hi\n13 NOTEPAD no {F4} Other\n"
       "14 NOTEPAD no {F6} Copy\n"},
      // One macro left of the name: the name alone is enough again.
      {{"rm", "c.mxm", "Hello"},
       "12 CALC no {F3} Hi\n13 NOTEPAD no {F4} Other\n14 NOTEPAD no {F6} Copy\n"},
  };
  for (const auto &s : steps) {
    const Outcome r = morix(s.args);
    EXPECT_EQ(r.code, 0) << s.args[0] << "\n" << r.err;
    // These commands also say nothing on standard error when they succeed; a warning would fail
    // the step.
    EXPECT_EQ(r.err, "") << s.args[0];
    EXPECT_EQ(macros(), s.after) << s.args[0];
  }
}

TEST_F(Choosing, WhatNamesNoMacroIsSaidSo) {
  // Code 1 means that the command was understood but no such macro was found; code 2 means a wrong
  // command line, and the usage follows. Entry 3 exists but is a HOTKEY, since numbers count the
  // file's entries, not its macros. For #10 with --appl NOTEPAD, the number does not override the
  // application: both must fit.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string said;
  } cases[] = {
      {{"show", "c.mxm", "Hello", "--appl", "WORDPAD"},
       1,
       "no macro called \"Hello\" for WORDPAD in c.mxm\n"},
      {{"rm", "c.mxm", "Other", "--universal"},
       1,
       "no macro called \"Other\" among the universal macros in c.mxm\n"},
      {{"show", "c.mxm", "#99"}, 1, "no entry #99 in c.mxm\n"},
      {{"show", "c.mxm", "#3"}, 1, "entry #3 of c.mxm is a HOTKEY, not a macro\n"},
      {{"play", "c.mxm", "#10", "--appl", "NOTEPAD"},
       1,
       "entry #10 of c.mxm is \"Hello\", for XTERM, key {F9}: not a macro for NOTEPAD\n"},
      {{"show", "c.mxm", "Hello", "--appl", "XTERM", "--universal"},
       2,
       "--appl and --universal exclude each other\n"
       "usage: morix show FILE NAME [--appl NAME | --universal]\n"},
      {{"set", "c.mxm", "Hello", "--of-appl=", "--key", "F5"},
       2,
       "--of-appl takes a name of 1 to 16 characters\n"
       "usage: morix set FILE NAME [--key KEY | --no-key] [--appl NAME | --universal]\n"},
  };
  for (const auto &c : cases) {
    const Outcome r = morix(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[2];
    // The cases hold the bare text, and said puts the command's prefix on each line, the usage
    // line included.
    EXPECT_EQ(r.err, said(c.args[0], c.said));
  }
  // The list includes rm and set, so a failed choice must also leave the file as it was.
  EXPECT_EQ(macros(), before_);
}

// import and copy store the application in capitals, so the macro plays where the data base
// looks for it by the application's name (NOTEPAD on the headless desktop).
TEST(ApplicationNames, ImportAndCopyStoreThemInCapitals) {
  TempFolder folder{"morix-cli"};
  const std::string text =
      "morix-macro 1\n"
      "name \"Lower\"\n"
      "key F7\n"
      "appl \"notepad\"\n"
      "{KD:L} scan=0x26\n"
      "{KU:L} scan=0x26\n"
      "{EM}\n";
  // The "-" makes import read the macro from its input, which is the text above.
  const Outcome imported = run_morix(folder, {"import", "i.mxm", "-"}, kHeadless, text);
  ASSERT_EQ(imported.code, 0) << imported.err;
  // Export shows the stored name itself; the play below then shows that the macro is found under
  // it.
  const Outcome exported = run_morix(folder, {"export", "i.mxm", "Lower"});
  EXPECT_NE(exported.out.find("\nappl \"NOTEPAD\"\n"), std::string::npos) << exported.out;
  EXPECT_EQ(run_morix(folder, {"play", "i.mxm", "Lower"}, kHeadless).out, "l\n");

  // A file from an older program holds a lower-case application; a copy of it is stored right.
  setenv("MORIX_INSTANCE", "private", 0);
  // From here to end_file the test calls the library in its own process instead of running the
  // program. The file must be closed again before the copy command is run on it.
  ASSERT_TRUE(morix::controller::begin_file(folder.file("old.mxm"),
                                            morix::controller::Open::CreateIfMissing));
  morix::controller::Macro m;
  m.name = "Old";
  m.appl = "notepad";
  m.events = {morix::controller::text("x")};
  // Defining the macro directly gets a lower-case name into the file, which import would have
  // turned into capitals. MDEX_NONE is the result when nothing was defined.
  ASSERT_NE(morix::controller::define_copy(m), MDEX_NONE);
  morix::controller::end_file();
  const Outcome copied = run_morix(folder, {"copy", "old.mxm", "Old", "i.mxm"});
  ASSERT_EQ(copied.code, 0) << copied.err;
  const Outcome listed = run_morix(folder, {"ls", "--format=tsv", "i.mxm"});
  // Two tabs in a row are an empty key field: the macro was defined without a key.
  EXPECT_NE(listed.out.find("\tNOTEPAD\tno\t\tOld\n"), std::string::npos) << listed.out;
}

// morix help COMMAND is the command's --help; -v and -q make the live commands say more or less.
TEST(CommandHelp, HelpOfACommandAndHowMuchIsSaid) {
  TempFolder folder{"morix-cli"};
  for (const char *command : {"rm", "play", "ls", "import", "demo"}) {
    const Outcome help = run_morix(folder, {"help", command});
    const Outcome own = run_morix(folder, {command, "--help"});
    EXPECT_EQ(help.code, 0) << command;
    EXPECT_EQ(help.out, own.out) << command;
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with the prefix.
    EXPECT_EQ(help.out.rfind("usage: morix ", 0), 0u) << help.out;
  }
  const Outcome unknown = run_morix(folder, {"help", "frobnicate"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.err.rfind("morix: unknown command \"frobnicate\"\n", 0), 0u) << unknown.err;
  // help takes a single command; two are a wrong command line, even though both exist.
  EXPECT_EQ(run_morix(folder, {"help", "rm", "ls"}).code, 2);

  // An assertion, because every run below plays this macro.
  ASSERT_EQ(run_morix(folder, {"record", "v.mxm", "Hi", "--text", "hi", "-q"}, kHeadless).err, "");
  const Outcome quiet = run_morix(folder, {"play", "-q", "v.mxm", "Hi"}, kHeadless);
  EXPECT_EQ(quiet.code, 0);
  // Quiet concerns messages only: what the macro types still reaches standard output.
  EXPECT_EQ(quiet.out, "hi\n");
  EXPECT_EQ(quiet.err, "");
  const Outcome normal = run_morix(folder, {"play", "v.mxm", "Hi"}, kHeadless);
  EXPECT_EQ(normal.err, "morix play: playing \"Hi\"\nmorix play: played \"Hi\"\n");
  const Outcome verbose = run_morix(folder, {"play", "--verbose", "v.mxm", "Hi"}, kHeadless);
  // Looks for one line only, since a verbose run may say more around it; the normal run above is
  // compared whole.
  EXPECT_NE(verbose.err.find("morix play: the hooks engine asks for the end of the playback "
                             "(request 3, value 0)\n"),
            std::string::npos)
      << verbose.err;
  // Quiet never hides a failure.
  const Outcome failed = run_morix(folder, {"play", "-q", "v.mxm", "Nope"}, kHeadless);
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.err, "morix play: no macro called \"Nope\" in v.mxm\n");
  const Outcome both = run_morix(folder, {"play", "-q", "-v", "v.mxm", "Hi"}, kHeadless);
  EXPECT_EQ(both.code, 2);
  EXPECT_EQ(both.err.rfind("morix play: --verbose and --quiet exclude each other\n", 0), 0u);
}

// Every line a command writes to standard error begins with its prefix, whatever it says.
TEST(Messages, EveryLineOnStandardErrorHasTheCommandsPrefix) {
  TempFolder folder{"morix-cli"};
  // Long enough not to be refused merely as empty, yet no macro file. The temporary stream closes
  // at the end of the statement, before the first run reads it.
  std::ofstream(folder.file("not.mxm")) << std::string(2000, 'x');
  // The runs fail for different reasons: a bad file, a missing one, text that is no macro, an
  // unknown option and an unknown key name. Messages from several places in the program must thus
  // all carry the prefix.
  const std::vector<std::vector<std::string>> runs = {
      {"ls", "not.mxm"},
      {"ls", "/nonexistent/x.mxm"},
      {"show", "not.mxm", "X"},
      {"import", "n.mxm", "not.mxm"},
      {"play", "not.mxm", "X"},
      {"rm", "--bogus"},
      {"record", "r.mxm", "R", "--text", "a{Hyper}"},
  };
  for (const auto &args : runs) {
    const Outcome r = run_morix(folder, args, kHeadless);
    EXPECT_NE(r.code, 0) << args[0];
    // Without this check a silent failure would pass, because the loop below would have no line to
    // look at.
    EXPECT_FALSE(r.err.empty()) << args[0];
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
      EXPECT_EQ(line.rfind("morix " + args[0] + ": ", 0), 0u) << line;
  }
  // A file the data base refuses is named with the data base's reason, its report below.
  const Outcome refused = run_morix(folder, {"ls", "not.mxm"});
  // Cuts out the first line with its line end. If there were none, npos + 1 would wrap to 0, and
  // the empty string would fail the comparison.
  EXPECT_EQ(refused.err.substr(0, refused.err.find('\n') + 1),
            "morix ls: cannot open not.mxm: Invalid macro file header\n")
      << refused.err;
}
