// morix rename and set change a macro through DB_REN_MACRO: its name, key and application, never
// its events; a name or key that another macro of the application has is refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/controller/morix_run.h"
#include "tests/support/temp_folder.h"

using controller_test::kHeadless;
using controller_test::Outcome;
using controller_test::run_morix;
using testsupport::TempFolder;

namespace {

// Each test starts from a new e.mxm with three macros, which ls lists as entries 10 (Hello,
// NOTEPAD, F9), 11 (Other, NOTEPAD, F2) and 12 (Hello, WORDPAD, F3). The name Hello stands in two
// applications, so the tests can tell a clash inside one application from a harmless repeat in
// another.
class EditCommands : public testing::Test {
 protected:
  void SetUp() override {
    // The first row spells out its type because the loop's list type is deduced from it; the bare
    // braces of the other rows give the compiler nothing to deduce from.
    for (const std::vector<std::string> &r :
         {std::vector<std::string>{"Hello", "--appl", "NOTEPAD", "--key", "F9", "--text", "hi"},
          {"Other", "--appl", "NOTEPAD", "--key", "F2", "--text", "yo"},
          {"Hello", "--appl", "WORDPAD", "--key", "F3", "--text", "wp"}}) {
      std::vector<std::string> args{"record", "e.mxm"};
      args.insert(args.end(), r.begin(), r.end());
      const Outcome made = run_morix(folder_, args, kHeadless);
      // A fatal failure here makes gtest skip the test body, so no test runs on a half-filled
      // file.
      ASSERT_EQ(made.code, 0) << made.err;
    }
    before_ = macros();
  }

  Outcome morix(const std::vector<std::string> &args) {
    return run_morix(folder_, args, kHeadless);
  }

  // The macros as ls gives them to scripts: entry, appl, universal, key and name.
  std::string macros() {
    std::istringstream rows(morix({"ls", "--format", "tsv", "e.mxm"}).out);
    std::string row, all;
    while (std::getline(rows, row)) {
      std::vector<std::string> f;
      std::istringstream fields(row);
      // Empty fields between tabs are kept, so the columns stay in place: a universal macro
      // without a key comes out as "11  yes  Renamed", with two spaces where the application and
      // the key would be.
      for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
      // The size is tested first because f[8], the name, is read below; shorter rows and rows of
      // other kinds are passed over.
      if (f.size() >= 9 && f[1] == "MACRO")
        all += f[0] + " " + f[5] + " " + f[6] + " " + f[7] + " " + f[8] + "\n";
    }
    return all;
  }

  TempFolder folder_{"morix-cli"};
  std::string before_;
};

}  // namespace

TEST_F(EditCommands, RenameAndSetChangeTheMacroAndKeepItsEvents) {
  const std::string events = morix({"show", "e.mxm", "Other"}).out;
  // The steps build on each other and must keep their order: the first renames Other, and the
  // later ones find it as Renamed with what the step before left. The text after is the whole
  // table, so a change to entry 10 or 12 fails the step too.
  const struct {
    std::vector<std::string> args;
    std::string after;
  } steps[] = {
      {{"rename", "e.mxm", "Other", "Renamed"},
       "10 NOTEPAD no {F9} Hello\n11 NOTEPAD no {F2} Renamed\n12 WORDPAD no {F3} Hello\n"},
      {{"set", "e.mxm", "Renamed", "--key", "{AltCtrl-G}"},
       "10 NOTEPAD no {F9} Hello\n11 NOTEPAD no {AltCtrl-G} Renamed\n12 WORDPAD no {F3} Hello\n"},
      {{"set", "e.mxm", "Renamed", "--appl", "calc"},
       "10 NOTEPAD no {F9} Hello\n11 CALC no {AltCtrl-G} Renamed\n12 WORDPAD no {F3} Hello\n"},
      {{"set", "e.mxm", "Renamed", "--universal", "--no-key"},
       "10 NOTEPAD no {F9} Hello\n11  yes  Renamed\n12 WORDPAD no {F3} Hello\n"},
      // F3 is WORDPAD's; a macro for NOTEPAD may have it too.
      {{"set", "e.mxm", "Renamed", "--appl=NOTEPAD", "--key=F3"},
       "10 NOTEPAD no {F9} Hello\n11 NOTEPAD no {F3} Renamed\n12 WORDPAD no {F3} Hello\n"},
  };
  for (const auto &s : steps) {
    const Outcome r = morix(s.args);
    EXPECT_EQ(r.code, 0) << s.args[0] << " " << s.args.back() << "\n" << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(macros(), s.after) << s.args[0] << " " << s.args.back();
  }
  // The text was taken from show under the old name; it must be the same after a new name, key and
  // application.
  const std::string moved = morix({"show", "e.mxm", "Renamed"}).out;
  EXPECT_EQ(moved, events);
  const Outcome check = morix({"check", "e.mxm"});
  EXPECT_EQ(check.code, 0) << check.out;
  const Outcome played = morix({"play", "e.mxm", "Renamed"});
  EXPECT_EQ(played.out, "yo\n") << played.err;
}

TEST_F(EditCommands, ANameOrKeyTakenInTheApplicationIsRefused) {
  // These cases are independent, since a refusal leaves the file as SetUp made it. Hello alone
  // would fit two macros, so the third case adds --of-appl and the fourth names entry #10. In the
  // fourth both the name and F3 are taken in WORDPAD, and the key is the one reported.
  const struct {
    std::vector<std::string> args;
    std::string said;
  } refused[] = {
      {{"rename", "e.mxm", "Other", "Hello"},
       "morix rename: the name \"Hello\" is taken by \"Hello\" (entry 10) of NOTEPAD; nothing is "
       "changed\n"
       "morix rename: 7855 Macro name already defined, replace? -- Hello\n"},
      {{"set", "e.mxm", "Other", "--key", "F9"},
       "morix set: the key {F9} is taken by \"Hello\" (entry 10) of NOTEPAD; nothing is changed\n"
       "morix set: 7850 Macro key already defined, replace? -- {F9}\n"},
      // NOTEPAD's "Hello" in WORDPAD: there its name is taken, and F3 as well.
      {{"set", "e.mxm", "Hello", "--of-appl", "notepad", "--appl", "WORDPAD"},
       "morix set: the name \"Hello\" is taken by \"Hello\" (entry 12) of WORDPAD; nothing is "
       "changed\n"
       "morix set: 7855 Macro name already defined, replace? -- Hello\n"},
      {{"set", "e.mxm", "#10", "--appl", "WORDPAD", "--key", "F3"},
       "morix set: the key {F3} is taken by \"Hello\" (entry 12) of WORDPAD; nothing is changed\n"
       "morix set: 7850 Macro key already defined, replace? -- {F3}\n"},
  };
  for (const auto &r : refused) {
    const Outcome o = morix(r.args);
    EXPECT_EQ(o.code, 1) << r.args[0] << " " << r.args.back();
    EXPECT_EQ(o.err, r.said);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(macros(), before_) << "nothing changed";
  }
  // Its own name and key are no obstacle.
  EXPECT_EQ(morix({"rename", "e.mxm", "Other", "Other"}).code, 0);
  EXPECT_EQ(morix({"set", "e.mxm", "Other", "--key", "F2"}).code, 0);
  // Entry 11 must keep its number as well as its values, since the rows compared begin with it.
  EXPECT_EQ(macros(), before_);
}
