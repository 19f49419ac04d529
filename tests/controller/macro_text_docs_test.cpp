// The examples of docs/macro-text.md do what the text says of them: each is imported by the
// program and played on the headless desktop, with the clipboard the text names. And typed text
// reaches the application as it was written, every character a US keyboard types.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "controller/text_quoting.h"
#include "tests/controller/morix_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

using controller_test::kHeadless;
using controller_test::Outcome;
using controller_test::run_morix;
using testsupport::TempFolder;

namespace {

// The macro texts among the fenced blocks of the document, by the name each gives.
std::map<std::string, std::string> documented_macros() {
  std::istringstream doc(testsupport::read_text(MORIX_DOCS "/macro-text.md"));
  std::map<std::string, std::string> texts;
  std::string line, block;
  bool in_block = false;
  while (std::getline(doc, line)) {
    if (line.rfind("```", 0) == 0) {
      if (in_block && block.rfind("morix-macro 1\n", 0) == 0) {
        const size_t at = block.find("\nname \"") + 7;
        texts[block.substr(at, block.find('"', at) - at)] = block;
      }
      in_block = !in_block;
      block.clear();
    } else if (in_block) {
      block += line + "\n";
    }
  }
  return texts;
}

}  // namespace

TEST(DocumentedMacros, EachExampleImportsAndPlaysAsTheTextSays) {
  const std::map<std::string, std::string> texts = documented_macros();
  for (const char *name : {"Greeting", "Daily report", "Branching", "Hello", "Three lines",
                           "Approve", "Signature", "Letter", "Log it"})
    ASSERT_EQ(texts.count(name), 1u) << name << " is not among the examples";
  // Every example is a text import takes.
  for (const auto &[name, text] : texts) {
    TempFolder folder{"morix-docs"};
    const Outcome r = run_morix(folder, {"import", "each.mxm", "-"}, kHeadless, text);
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
  }

  const struct {
    std::vector<std::string> imported;  // into one file, in this order
    std::string played;
    std::vector<std::string> options;
    std::string typed;  // what the editor received
  } cases[] = {
      {{"Hello"}, "Hello", {}, "Hello, world!\nBye.\n"},
      {{"Three lines"}, "Three lines", {}, "line\nline\nline\n\n"},
      {{"Three lines"}, "Three lines", {"--clipboard", "stop"}, "\n"},
      {{"Approve"}, "Approve", {"--clipboard", "250"}, "\n"},
      {{"Approve"}, "Approve", {"--clipboard", "2000"}, "Approved\n"},
      {{"Approve"}, "Approve", {"--clipboard", "$1,250"}, "Approved at once\n"},
      {{"Approve"}, "Approve", {"--clipboard", "hello"}, "Approved\n"},
      {{"Signature", "Letter"}, "Letter", {}, "Dear Bob,\n-- \nAnn\nP.S. See you.\n\n"},
      {{"Log it"}, "Log it", {"--launch", "yes"}, "logged\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.played + (c.options.empty() ? "" : " " + c.options.back()));
    TempFolder folder{"morix-docs"};
    for (const std::string &name : c.imported)
      ASSERT_EQ(run_morix(folder, {"import", "d.mxm", "-"}, kHeadless, texts.at(name)).code, 0);
    std::vector<std::string> args{"play", "-q", "d.mxm", c.played};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome r = run_morix(folder, args, kHeadless);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.typed);
    if (c.played == "Log it") {
      // The launched program runs on its own: it may need a moment.
      struct stat st {};
      for (int i = 0; i < 100 && stat(folder.file("launched.txt").c_str(), &st) != 0; ++i)
        usleep(50 * 1000);
      EXPECT_EQ(stat(folder.file("launched.txt").c_str(), &st), 0) << "nothing was launched";
    }
  }
}

// Every character a US keyboard types comes out of the keys that type stands for.
TEST(TypedText, EveryCharacterReachesTheApplicationAsWritten) {
  std::string all;
  for (char c = 0x20; c < 0x7F; ++c) all += c;
  all += "\tend";
  const std::string text = "morix-macro 1\nname \"All\"\nappl \"NOTEPAD\"\npace 0ms\ntype " +
                           morix::controller::quote(all) + "\n{EM}\n";
  TempFolder folder{"morix-docs"};
  const Outcome imported = run_morix(folder, {"import", "t.mxm", "-"}, kHeadless, text);
  ASSERT_EQ(imported.code, 0) << imported.err;
  const Outcome played = run_morix(folder, {"play", "-q", "t.mxm", "All"}, kHeadless);
  EXPECT_EQ(played.code, 0) << played.err;
  EXPECT_EQ(played.out, all + "\n");
  // The export holds the events themselves, and reads back as the same macro.
  const Outcome exported = run_morix(folder, {"export", "t.mxm", "All"});
  EXPECT_EQ(exported.out.find("type "), std::string::npos);
  EXPECT_NE(exported.out.find("{KD:{Shift}} +0ms scan=0x2a\n{KD:1} +0ms scan=0x02\n"),
            std::string::npos)
      << exported.out;
  const Outcome again = run_morix(folder, {"import", "u.mxm", "-"}, kHeadless, exported.out);
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(run_morix(folder, {"export", "u.mxm", "All"}).out, exported.out);
}
