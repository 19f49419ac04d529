// The shell completions of morix, as bash and zsh run them when a person presses Tab: commands,
// the options of each command and their values, macro files, and after a macro file the names (and
// for --appl the applications) of its macros, all read from the program itself. bash runs the
// completion function as bash-completion would call it; zsh runs it with its completion builtins
// (compadd, compset, _files) stood in for by functions that print what they were given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/controller/morix_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

using controller_test::kHeadless;
using controller_test::run_morix;
using testsupport::TempFolder;

namespace {

bool installed(const char *shell) {
  const std::string command = std::string("command -v ") + shell + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A quoted word for a shell script.
std::string quoted(const std::string &word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Case {
  std::vector<std::string> words;  // the last one is being completed
  std::vector<std::string> bash;   // the completions, in any order
  std::vector<std::string> zsh;    // what the zsh functions were given ("<files *.mxm>" ...)
};

class Completion : public testing::Test {
 protected:
  void SetUp() override {
    for (const std::vector<std::string> &r :
         {std::vector<std::string>{"record", "c.mxm", "Daily report", "--appl", "xterm", "--text",
                                   "a"},
          {"record", "c.mxm", "Greeting", "--appl", "NOTEPAD", "--key", "F2", "--text", "b"}})
      ASSERT_EQ(run_morix(folder_, r, kHeadless).code, 0);
    std::ofstream(folder_.file("notes.txt")) << "text";
    std::filesystem::create_directory(folder_.file("sub"));
  }

  // Runs the script in the folder with the program's folder first on PATH; its output by line.
  std::vector<std::string> run(const char *shell, const std::string &script) {
    const std::string path = folder_.file(".script");
    std::ofstream(path) << script;
    const std::string bin = std::filesystem::path(MORIX_PATH).parent_path().string();
    const std::string command = "cd " + quoted(folder_.path()) + " && PATH=" + quoted(bin) +
                                ":\"$PATH\" MORIX_INSTANCE=private " + shell + " " + quoted(path) +
                                " > " + quoted(folder_.file(".out")) + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testsupport::read_text(folder_.file(".out"));
    std::vector<std::string> lines;
    std::istringstream out(testsupport::read_text(folder_.file(".out")));
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
  }

  // One line per case: its completions separated by tabs, sorted.
  void check(const char *shell, const std::string &setup, const std::string &call,
             const std::vector<Case> &cases, bool zsh) {
    std::string script = setup;
    for (const Case &c : cases) {
      std::string words;
      for (const std::string &w : c.words) words += " " + quoted(w);
      script += call + words + "\n";
    }
    const std::vector<std::string> lines = run(shell, script);
    ASSERT_EQ(lines.size(), cases.size()) << testsupport::read_text(folder_.file(".out"));
    for (size_t i = 0; i < cases.size(); ++i) {
      std::vector<std::string> got;
      std::istringstream fields(lines[i]);
      for (std::string f; std::getline(fields, f, '\t');)
        if (!f.empty()) got.push_back(f);
      std::sort(got.begin(), got.end());
      std::vector<std::string> want = zsh ? cases[i].zsh : cases[i].bash;
      std::sort(want.begin(), want.end());
      std::string line;
      for (const std::string &w : cases[i].words) line += (line.empty() ? "" : " ") + w;
      EXPECT_EQ(got, want) << shell << ": " << line << "|";
    }
  }

  TempFolder folder_{"morix-completion"};
};

const std::vector<std::string> kCommands = {"demo",   "new",  "help",  "ls",     "show",     "rm",
                                            "rename", "set",  "check", "export", "import",   "copy",
                                            "record", "play", "run",   "path",   "autostart"};
const std::vector<std::string> kPlayOptions = {
    "--appl",      "--universal", "--speed",   "--repeat",      "--moves",
    "--interrupt", "--delay",     "--launch",  "--launch-wait", "--clipboard",
    "--desktop",   "--display",   "--verbose", "--quiet",       "--help"};

const std::vector<Case> kCases = {
    {{"morix", ""}, kCommands, kCommands},
    {{"morix", "r"}, {"rm", "rename", "record", "run"}, {"rm", "rename", "record", "run"}},
    {{"morix", "--v"}, {"--version"}, {"--version"}},
    {{"morix", "rm", ""}, {"c.mxm", "sub"}, {"<files -g *.mxm>"}},
    {{"morix", "rm", "c.mxm", ""}, {"Daily report", "Greeting"}, {"Daily report", "Greeting"}},
    {{"morix", "show", "c.mxm", "G"}, {"Greeting"}, {"Greeting"}},
    // Options and their values do not count as operands.
    {{"morix", "play", "--speed", "100", "c.mxm", ""},
     {"Daily report", "Greeting"},
     {"Daily report", "Greeting"}},
    {{"morix", "play", "c.mxm", "Greeting", "--"}, kPlayOptions, kPlayOptions},
    {{"morix", "play", "c.mxm", "Greeting", "--launch", ""},
     {"ask", "yes", "no"},
     {"ask", "yes", "no"}},
    {{"morix", "play", "c.mxm", "Greeting", "--appl", ""},
     {"NOTEPAD", "XTERM"},
     {"NOTEPAD", "XTERM"}},
    {{"morix", "ls", "--format", "t"}, {"text", "tsv"}, {"text", "tsv"}},
    {{"morix", "ls", "--format=j"}, {"--format=json"}, {"json"}},
    {{"morix", "import", "c.mxm", ""}, {"c.mxm", "notes.txt", "sub"}, {"<files>"}},
    {{"morix", "export", "c.mxm", "Greeting", "-o", ""},
     {"c.mxm", "notes.txt", "sub"},
     {"<files>"}},
    {{"morix", "copy", "c.mxm", "Greeting", ""}, {"c.mxm", "sub"}, {"<files -g *.mxm>"}},
    {{"morix", "copy", "c.mxm", "Greeting", "other.mxm", "--n"},
     {"--name", "--no-key"},
     {"--name", "--no-key"}},
    {{"morix", "set", "c.mxm", "Greeting", "--of"},
     {"--of-appl", "--of-universal"},
     {"--of-appl", "--of-universal"}},
    {{"morix", "record", "c.mxm", "New", "--replace", ""}, {"yes", "no"}, {"yes", "no"}},
    {{"morix", "help", "im"}, {"import"}, {"import"}},
    {{"morix", "--", "ls", ""}, {"c.mxm", "sub"}, {"<files -g *.mxm>"}},
    // A macro file that does not exist has no names to offer.
    {{"morix", "rm", "none.mxm", ""}, {}, {}},
    // An operand of words to choose from, and a FILE that may be left out.
    {{"morix", "autostart", ""}, {"on", "off"}, {"on", "off"}},
    {{"morix", "autostart", "o"}, {"on", "off"}, {"on", "off"}},
    {{"morix", "autostart", "on", ""}, {}, {}},
    {{"morix", "run", ""}, {"c.mxm", "sub"}, {"<files -g *.mxm>"}},
    {{"morix", "path", ""}, {}, {}},
};

}  // namespace

TEST_F(Completion, Bash) {
  if (!installed("bash")) GTEST_SKIP() << "bash is not installed";
  check("bash",
        "source " + quoted(MORIX_COMPLETION_DIR "/morix.bash") +
            "\n"
            "c() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _morix;"
            " local IFS=$'\\t'; printf '%s\\n' \"${COMPREPLY[*]}\"; }\n",
        "c", kCases, false);
}

TEST_F(Completion, Zsh) {
  if (!installed("zsh")) GTEST_SKIP() << "zsh is not installed";
  check("zsh -f",
        "compadd() { local -a a; a=(\"$@\"); local i=${a[(i)--]}; local -a m;"
        " for x in \"${(@)a[i+1,-1]}\"; do [[ $x == ${PREFIX}* ]] && m+=(\"$x\"); done;"
        " reply+=(\"${(@)m}\") }\n"
        "_files() { reply+=(\"<files${1:+ $*}>\") }\n"
        "compset() { [[ $1 == -P ]] && PREFIX=${PREFIX#*=}; return 0 }\n"
        "c() { words=(\"$@\"); CURRENT=$#words; PREFIX=${words[CURRENT]}; reply=(); _morix;"
        " print -r -- ${(pj:\\t:)reply} }\n"
        "source " +
            quoted(MORIX_COMPLETION_DIR "/_morix") + "\n",
        "c", kCases, true);
}
