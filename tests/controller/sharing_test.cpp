// Many morix programs at once on two macro files, all in one instance of the user: each says what
// it did and did what it said, one-shot commands on the file a live controller holds work through
// its instance, and a second live controller is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::Child;
using testsupport::read_text;

struct Result {
  int code = -1;
  std::string out, err;
};

size_t occurrences(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SharedPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    a_ = folder_.file("a.mxm");
    b_ = folder_.file("b.mxm");
    // The programs' own instance: the user's default one is left alone.
    setenv("MORIX_INSTANCE", ("programs-" + std::to_string(getpid())).c_str(), 1);
    setenv("MORIX_DESKTOP", "headless", 1);
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override { unsetenv("MORIX_INSTANCE"); }

  // Starts morix; its output goes to files of its own.
  void start(Child &child, const std::vector<std::string> &args, int *input = nullptr) {
    const std::string n = std::to_string(started_++);
    outputs_[&child] = {folder_.file("out" + n), folder_.file("err" + n)};
    ASSERT_TRUE(
        child.start(MORIX_PATH, args, folder_.file("out" + n), folder_.file("err" + n), input));
  }
  Result finish(Child &child) {
    Result r;
    r.code = child.wait();
    r.out = read_text(outputs_[&child].first);
    r.err = read_text(outputs_[&child].second);
    return r;
  }
  std::string error_output(Child &child) { return read_text(outputs_[&child].second); }
  Result morix(const std::vector<std::string> &args) {
    Child c;
    start(c, args);
    return finish(c);
  }

  // Records a macro of one key on the headless desktop.
  Result record(const std::string &file, const std::string &name, const std::string &key) {
    return morix({"record", file, name, "--key", key, "--text", name});
  }
  bool has(const std::string &file, const std::string &name) {
    return morix({"show", file, name}).code == 0;
  }

  testsupport::TempFolder folder_{"morix-programs"};
  std::string a_, b_;
  int started_ = 0;
  std::map<Child *, std::pair<std::string, std::string>> outputs_;
};

// A program that reads what it is given line by line (morix run on the headless desktop).
class Typist {
 public:
  explicit Typist(int input) : input_(input) {}
  ~Typist() { done(); }
  void line(const std::string &text) {
    const std::string l = text + "\n";
    EXPECT_EQ(write(input_, l.data(), l.size()), ssize_t(l.size()));
  }
  void done() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }

 private:
  int input_;
};

// Waits (up to fifteen seconds) until the file holds the text count times.
bool wait_for(const std::string &path, const std::string &text, size_t count = 1) {
  return testsupport::eventually([&] { return occurrences(read_text(path), text) >= count; });
}

}  // namespace

TEST_F(SharedPrograms, TwentyAtOnceOnTwoFilesEachDoWhatTheySay) {
  ASSERT_EQ(morix({"new", a_}).code, 0);
  ASSERT_EQ(morix({"new", b_}).code, 0);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(record(a_, "A" + std::to_string(i), "Alt+F" + std::to_string(i + 1)).code, 0);
    ASSERT_EQ(record(b_, "B" + std::to_string(i), "Alt+F" + std::to_string(i + 5)).code, 0);
  }
  enum class Kind { Record, Ls, Show, Rm, New };
  struct Command {
    Kind kind;
    std::string file, other, name;  // other: the file it must leave alone
    std::vector<std::string> args;
  };
  std::vector<Command> commands;
  for (int i = 1; i <= 3; ++i) {
    const std::string ra = "RA" + std::to_string(i), rb = "RB" + std::to_string(i);
    commands.push_back({Kind::Record,
                        a_,
                        b_,
                        ra,
                        {"record", a_, ra, "--key", "Ctrl+F" + std::to_string(i), "--text", ra}});
    commands.push_back(
        {Kind::Record,
         b_,
         a_,
         rb,
         {"record", b_, rb, "--key", "Ctrl+F" + std::to_string(i + 3), "--text", rb}});
  }
  for (int i = 0; i < 2; ++i) {
    commands.push_back({Kind::Ls, a_, b_, "", {"ls", "--headers", a_}});
    commands.push_back({Kind::Ls, b_, a_, "", {"ls", "--headers", b_}});
    commands.push_back({Kind::Show, a_, b_, "A0", {"show", a_, "A0"}});
    commands.push_back({Kind::Show, b_, a_, "B0", {"show", b_, "B0"}});
  }
  for (const char *m : {"A1", "A2"}) commands.push_back({Kind::Rm, a_, b_, m, {"rm", a_, m}});
  for (const char *m : {"B1", "B2"}) commands.push_back({Kind::Rm, b_, a_, m, {"rm", b_, m}});
  for (const char *f : {"c1.mxm", "c2.mxm"})
    commands.push_back({Kind::New, folder_.file(f), "", "", {"new", folder_.file(f)}});
  ASSERT_EQ(commands.size(), 20u);

  std::vector<std::unique_ptr<Child>> children;
  for (const Command &c : commands) {
    children.push_back(std::make_unique<Child>());
    start(*children.back(), c.args);
  }
  std::vector<Result> results;
  for (auto &child : children) results.push_back(finish(*child));

  for (size_t i = 0; i < commands.size(); ++i) {
    const Command &c = commands[i];
    const Result &r = results[i];
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.name + "\n" + r.out + r.err);
    switch (c.kind) {
      case Kind::Record:
        // Done, or refused because another live program had the instance.
        if (r.code == 0)
          EXPECT_NE(r.out.find("recorded \"" + c.name + "\""), std::string::npos);
        else
          EXPECT_EQ(r.code, 1);
        EXPECT_EQ(has(c.file, c.name), r.code == 0);
        EXPECT_FALSE(has(c.other, c.name));
        break;
      case Kind::Ls:
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(occurrences(r.out, "Macro file: "), 1u);
        EXPECT_NE(r.out.find("Macro file: " + c.file + "\n"), std::string::npos);
        EXPECT_EQ(r.out.find(c.other), std::string::npos);
        break;
      case Kind::Show:
        // The events, or a refusal that says why: the buffer was another program's, or the file
        // was being changed.
        if (r.code == 0) {
          EXPECT_NE(r.out.find("type 1,"), std::string::npos);
        } else {
          EXPECT_EQ(r.code, 1);
          EXPECT_TRUE(r.err.find("7861") != std::string::npos ||
                      r.err.find("7862") != std::string::npos);
        }
        break;
      case Kind::Rm:
        EXPECT_TRUE(r.code == 0 || r.code == 1);
        EXPECT_EQ(has(c.file, c.name), r.code != 0);
        break;
      case Kind::New:
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(morix({"check", c.file}).code, 0);
        break;
    }
  }
  for (const std::string &f : {a_, b_}) {
    const Result check = morix({"check", f});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
  }
  for (const char *m : {"A0", "A3"}) EXPECT_TRUE(has(a_, m)) << m;
  for (const char *m : {"B0", "B3"}) EXPECT_TRUE(has(b_, m)) << m;
}

TEST_F(SharedPrograms, OneShotsWorkThroughTheLiveControllerAndASecondOneIsRefused) {
  ASSERT_EQ(morix({"new", b_}).code, 0);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(record(a_, "A" + std::to_string(i), "Alt+F" + std::to_string(i + 1)).code, 0);
  const std::string alias = folder_.file("alias.mxm");  // the same file by another name
  std::filesystem::create_symlink(a_, alias);

  Child run;
  int input = -1;
  start(run, {"run", a_}, &input);
  Typist typist(input);
  const std::string &said = outputs_[&run].second;
  // The macro list (listed on standard error too): the controller is up. Escape closes it.
  typist.line("{Ctrl+Shift+M}{Esc}");
  ASSERT_TRUE(wait_for(said, "Macros:")) << read_text(said);

  struct Second {
    std::vector<std::string> args;
  };
  // (A play of the controller's own file is handed to it: see PlayIsHandedToTheResidentRun.)
  const Second seconds[] = {
      {{"record", b_, "X", "--key", "Ctrl+F9", "--text", "x"}},
      {{"play", b_, "A0"}},
      {{"run", b_}},
  };
  for (const Second &s : seconds) {
    const Result r = morix(s.args);
    SCOPED_TRACE(s.args[0] + "\n" + r.err);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("another live controller"), std::string::npos);
    EXPECT_NE(r.err.find("pid " + std::to_string(run.pid()) + ", file " + a_), std::string::npos);
  }
  EXPECT_FALSE(has(b_, "X"));

  // One-shot commands on the held file, by either name, change what the controller sees at once.
  EXPECT_EQ(morix({"rm", a_, "A0"}).code, 0);
  EXPECT_EQ(morix({"rm", alias, "A1"}).code, 0);
  typist.line("{Ctrl+Shift+M}{Esc}");
  ASSERT_TRUE(wait_for(said, "Macros:", 2)) << read_text(said);
  const std::string listed = read_text(said).substr(read_text(said).rfind("Macros:"));
  EXPECT_EQ(listed.find("A0"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("A1"), std::string::npos) << listed;
  EXPECT_NE(listed.find("A2"), std::string::npos) << listed;
  const Result ls = morix({"ls", "--headers", alias});
  EXPECT_EQ(ls.code, 0);
  EXPECT_NE(ls.out.find("Macro file: " + a_ + "\n"), std::string::npos) << ls.out;
  EXPECT_NE(morix({"ls", "--headers", b_}).out.find("Macro file: " + b_ + "\n"), std::string::npos);

  // While the controller records, the buffer is its own: a reading is refused, and works after.
  typist.line("{Ctrl+Shift+R}abc");
  ASSERT_TRUE(wait_for(said, "recording started")) << read_text(said);
  const Result busy = morix({"show", a_, "A2"});
  EXPECT_EQ(busy.code, 1);
  EXPECT_NE(busy.err.find("7861 Event buffer is in use by another program"), std::string::npos)
      << busy.err;
  typist.line("{Ctrl+Shift+R}{Enter}");  // Enter: the name and key its box suggests
  ASSERT_TRUE(wait_for(said, "defined \"Macro 1\"")) << read_text(said);
  EXPECT_EQ(morix({"show", a_, "A2"}).code, 0);
  EXPECT_TRUE(has(a_, "Macro 1"));

  typist.done();
  EXPECT_EQ(finish(run).code, 0) << error_output(run);
  // The instance is free for the next live controller.
  EXPECT_EQ(record(b_, "X", "Ctrl+F9").code, 0);
  EXPECT_TRUE(has(b_, "X"));
}

TEST_F(SharedPrograms, PlayIsHandedToTheResidentRun) {
  ASSERT_EQ(morix({"new", b_}).code, 0);
  ASSERT_EQ(record(a_, "Hello", "Alt+F1").code, 0);
  ASSERT_EQ(record(a_, "Bye", "Alt+F2").code, 0);

  Child run;
  int input = -1;
  start(run, {"run", a_}, &input);
  Typist typist(input);
  const std::string &said = outputs_[&run].second;
  typist.line("{Ctrl+Shift+M}{Esc}");  // the controller is up (Escape closes the macro list)
  ASSERT_TRUE(wait_for(said, "Macros:")) << read_text(said);
  const std::string resident = "morix run (pid " + std::to_string(run.pid()) + ")";

  // Played by the resident into the application that has the focus (its editor), with the
  // asker's pace and repeats, while play waits for the end.
  const Result played = morix({"play", a_, "Hello", "--repeat", "2", "--speed", "100"});
  EXPECT_EQ(played.code, 0) << played.err;
  EXPECT_NE(played.err.find("morix play: handed \"Hello\" to " + resident + ", which plays it"),
            std::string::npos)
      << played.err;
  EXPECT_NE(played.err.find("morix play: " + resident + " played \"Hello\"\n"), std::string::npos)
      << played.err;
  EXPECT_TRUE(played.out.empty()) << played.out;
  EXPECT_NE(read_text(said).find("morix run: morix play (pid "), std::string::npos);
  // The resident's options are its own again: a macro key plays once.
  typist.line("|{Alt+F2}|");
  ASSERT_TRUE(wait_for(said, "played \"Bye\"")) << read_text(said);

  // What play chooses it chooses in the resident's file; what it cannot play there it says.
  struct Refusal {
    std::vector<std::string> args;
    std::string said;
  };
  const Refusal refusals[] = {
      {{"play", a_, "Nothing"}, "morix play: no macro called \"Nothing\" in " + a_},
      {{"play", b_, "Hello"},
       "morix play: another live controller uses the instance /morix-morixdb-"},
      {{"play", folder_.file("none.mxm"), "Hello"},
       "morix play: cannot open " + folder_.file("none.mxm") + ": No such file or directory"},
  };
  for (const Refusal &r : refusals) {
    const Result o = morix(r.args);
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find(r.said), std::string::npos) << o.err;
  }
  // Options that the resident answers for itself are said to be its own.
  const Result own = morix({"play", a_, "Bye", "--launch", "yes", "--interrupt", "resume"});
  EXPECT_EQ(own.code, 0) << own.err;
  EXPECT_NE(own.err.find("morix play: --interrupt and --launch: " + resident +
                         " answers those with its own"),
            std::string::npos)
      << own.err;

  // While it records, it plays nothing for others.
  typist.line("{Ctrl+Shift+R}x");
  ASSERT_TRUE(wait_for(said, "recording started")) << read_text(said);
  const Result busy = morix({"play", a_, "Hello"});
  EXPECT_EQ(busy.code, 1);
  EXPECT_NE(busy.err.find("morix play: " + resident +
                          " did not play \"Hello\": it is recording; end the recording first"),
            std::string::npos)
      << busy.err;
  typist.line("{Ctrl+Shift+D}");
  ASSERT_TRUE(wait_for(said, "recording discarded")) << read_text(said);

  typist.done();
  const Result ended = finish(run);
  EXPECT_EQ(ended.code, 0) << ended.err;
  EXPECT_NE(ended.out.find("HelloHello\n|Bye|Bye\n"), std::string::npos) << ended.out;

  // Without the resident, play plays itself.
  const Result alone = morix({"play", a_, "Hello"});
  EXPECT_EQ(alone.code, 0) << alone.err;
  EXPECT_EQ(alone.out, "Hello\n");
}

TEST_F(SharedPrograms, APlayThatTheResidentDoesNotTakeIsWithdrawn) {
  ASSERT_EQ(record(a_, "Hello", "Alt+F1").code, 0);
  Child run;
  int input = -1;
  start(run, {"run", a_}, &input);
  Typist typist(input);
  const std::string &said = outputs_[&run].second;
  typist.line("{Ctrl+Shift+M}{Esc}");
  ASSERT_TRUE(wait_for(said, "Macros:")) << read_text(said);
  // Stopped, it takes nothing in time; going on, it finds nothing to play.
  run.signal(SIGSTOP);
  const Result r = morix({"play", a_, "Hello"});
  run.signal(SIGCONT);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("morix play: morix run (pid " + std::to_string(run.pid()) +
                       ") did not take the playback of \"Hello\" within 10 seconds"),
            std::string::npos)
      << r.err;
  typist.line("{Ctrl+Shift+M}{Esc}");
  ASSERT_TRUE(wait_for(said, "Macros:", 2)) << read_text(said);
  typist.done();
  const Result ended = finish(run);
  EXPECT_EQ(ended.code, 0);
  EXPECT_EQ(ended.err.find("asks for"), std::string::npos) << ended.err;
  EXPECT_EQ(ended.out.find("Hello"), std::string::npos) << ended.out;
}
