// morix check, ls and show, run as the program, on hostile files: what is not a regular file or
// cannot be read, files cut short, and names that would speak to the terminal.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "tests/controller/morix_run.h"
#include "tests/controller/sample_file.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

using controller_test::record;
using controller_test::Sample;

namespace {

using controller_test::Outcome;
using testsupport::read_text;

// Bytes a terminal would take as commands: controls other than the line ends, and DEL.
bool speaks_to_terminal(const std::string &text) {
  // The loop variable must be unsigned. As a signed char, a byte of UTF-8 such as 0xC3 would be
  // negative, fall below 0x20 and count as a control. A tab does count, so output checked with
  // this function cannot use tabs.
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
  return false;
}

// Runs the real program and hands back its exit code and both output streams. The tests build
// their input in folder_, which is new for each test.
class MorixProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    // Without search permission for others, a run as another user would fail with EACCES at the
    // folder, and a test of the file's own mode would pass for the wrong reason.
    chmod(folder_.path().c_str(), 0755);  // for the run as another user
  }

  // Runs morix; a run that does not end is killed and fails with its signal's code.
  Outcome morix(const std::vector<std::string> &args) {
    testsupport::Child p;
    EXPECT_TRUE(p.start(MORIX_PATH, args, folder_.file("out"), folder_.file("err")));
    // The wait comes before the reads, since the two files are complete only once the program has
    // ended.
    const int code = p.wait();
    return {code, read_text(folder_.file("out")), read_text(folder_.file("err"))};
  }

  // Runs morix as user and group id; code 125 when the identity cannot be taken.
  Outcome morix_as(uid_t id, const std::vector<std::string> &args) {
    // Holds the strings that argv points into, so it must live until execv. The first word is the
    // program's path, as argv[0].
    std::vector<std::string> words{MORIX_PATH};
    words.insert(words.end(), args.begin(), args.end());
    const std::string out = folder_.file("out"), err = folder_.file("err");
    const pid_t pid = testsupport::spawn([&] {
      // Opened before the identity changes: afterwards the user could not create files in a folder
      // of mode 0755 that belongs to someone else.
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) return 125;
      // The order matters: once setuid has given up root, the groups can no longer be changed.
      // Emptying the supplementary groups keeps one of them from granting access the user should
      // not have.
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) return 125;
      std::vector<char *> argv;
      for (std::string &w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      // execv returns only when it fails. Its 127 differs from 125, so a program that cannot be
      // started fails the test instead of skipping it.
      execv(MORIX_PATH, argv.data());
      return 127;
    });
    const int code = testsupport::exit_status(pid);
    return {code, read_text(out), read_text(err)};
  }

  // Puts the bytes in the test's folder unchanged and returns the full path. The stream is a
  // temporary that closes at the end of its statement, so the file is complete before morix is run
  // on it.
  std::string write(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = folder_.file(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Cases looped over within one test share this folder, so the names they create there have to
  // differ.
  testsupport::TempFolder folder_{"morix-check"};
};

// Leaves a socket's name in the file system for check to find; bind creates it. The path must fit
// in sun_path: snprintf cuts a longer one, and the bound name would no longer be the one returned.
std::string make_socket(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << strerror(errno);
  close(fd);  // the socket's name stays
  return path;
}

}  // namespace

// None of these reaches the data base (nothing on standard output): a FIFO would block its
// opening, /dev/zero would never end, and a directory made the old check abort.
TEST_F(MorixProgramTest, CheckRefusesWhatIsNotARegularFile) {
  // make creates the object in the folder and returns the path to check; reason is what must
  // follow that path in the message.
  struct Case {
    const char *what;
    std::function<std::string(const std::string &folder)> make;
    std::string reason;
  };
  const Case cases[] = {
      {"a directory",
       [](const std::string &f) {
         mkdir((f + "/dir").c_str(), 0755);
         return f + "/dir";
       },
       "not a regular file but a directory"},
      {"a FIFO",
       [](const std::string &f) {
         mkfifo((f + "/fifo").c_str(), 0644);
         return f + "/fifo";
       },
       "not a regular file but a FIFO"},
      {"/dev/zero", [](const std::string &) { return std::string("/dev/zero"); },
       "not a regular file but a character device"},
      {"a link to /dev/zero",
       [](const std::string &f) {
         // The expected reason names the kind of the target, not the link: the .mxm name and the
         // link itself must not hide the device.
         symlink("/dev/zero", (f + "/zero.mxm").c_str());
         return f + "/zero.mxm";
       },
       "not a regular file but a character device"},
      {"a socket", [](const std::string &f) { return make_socket(f + "/sock"); },
       "not a regular file but a socket"},
      {"a loop of symbolic links",
       [](const std::string &f) {
         // Both targets are relative, so they resolve within the folder: a leads to b and b back
         // to a. symlink does not need its target to exist, so a can be made first.
         symlink("b", (f + "/a").c_str());
         symlink("a", (f + "/b").c_str());
         return f + "/a";
       },
       strerror(ELOOP)},
      {"a missing file", [](const std::string &f) { return f + "/missing.mxm"; }, strerror(ENOENT)},
      {"a path through a file",
       [](const std::string &f) {
         // Creates an empty regular file. Using it as a folder gives ENOTDIR, a different error
         // from the ENOENT of a missing name.
         std::ofstream(f + "/plain");
         return f + "/plain/x.mxm";
       },
       strerror(ENOTDIR)},
  };
  for (const Case &c : cases) {
    const std::string path = c.make(folder_.path());
    const Outcome r = morix({"check", path});
    EXPECT_EQ(r.code, 1) << c.what << "\n" << r.out << r.err;
    // The whole of standard error is compared, so a second line or a stray warning fails the case
    // too.
    EXPECT_EQ(r.err, "morix check: cannot check " + path + ": " + c.reason + "\n") << c.what;
    EXPECT_EQ(r.out, "") << c.what;
  }
}

TEST_F(MorixProgramTest, CheckSaysWhyAFileCannotBeRead) {
  const std::string path = write("locked.mxm", Sample().build());
  // Mode 0 shuts out the owner as well, so an ordinary user can run this test on a file of their
  // own. It is set after the writing, which needs the permission.
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Permissions do not bind root: run as nobody then.
  const Outcome r = geteuid() == 0 ? morix_as(65534, {"check", path}) : morix({"check", path});
  // Being root is not always enough to change identity, in a container for instance; that says
  // nothing about check, so the test is skipped.
  if (r.code == 125) GTEST_SKIP() << "cannot run as another user";
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_EQ(r.err, "morix check: cannot check " + path + ": " + strerror(EACCES) + "\n");
}

// A sound file whose length runs far past eof (64 GiB of holes): check reads to eof only.
TEST_F(MorixProgramTest, CheckReadsNoFurtherThanEof) {
  const std::string path = write("long.mxm", Sample().build());
  // Growing a file with truncate keeps its bytes and adds a hole that reads as zeros and takes no
  // disk space. The shift needs 64 bits: 64 << 30 is 68719476736, too large for an int.
  if (truncate(path.c_str(), int64_t{64} << 30) != 0)
    GTEST_SKIP() << "no file of 64 GiB here: " << strerror(errno);
  const Outcome r = morix({"check", path});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "acceptance checks: passed\nlaunches: none\n" + path + ": sound\n") << r.err;
}

TEST_F(MorixProgramTest, CheckNamesWhatLiesPastTheEndOfTheFile) {
  // apply alters the sample before it is built, length is the physical size the file then gets,
  // and lines are pieces that must occur in the report.
  struct Case {
    const char *what;
    std::function<void(Sample &)> apply;
    size_t length;
    std::vector<std::string> lines;
  };
  // The figures follow from the 1158 bytes kept. With eof 1073741824, 1073741824 - 1158 =
  // 1073740666 bytes are missing. A body at 1152 of size 100 ends at 1251, so 1158 to 1251, 94
  // bytes, are missing and only its first 6 are there.
  const Case cases[] = {
      {"eof past the end",
       [](Sample &s) { s.fh.eof = int32_t{1} << 30; },
       1158,
       {"error: eof 1073741824 lies past the physical end of the file (1158 bytes): the last "
        "1073740666 bytes below eof are missing"}},
      {"a body wholly past the end",
       [](Sample &s) {
         // Raising eof to 1300 puts the new body, 1200 to 1249, below eof but beyond the 1158
         // bytes present. The part missing below eof is 1300 - 1158 = 142 bytes.
         s.fh.eof = 1300;
         s.add_macro(-1, s.add_name("Lost"), 1200, 50, 1, 'L');
       },
       1158,
       {"error: eof 1300 lies past the physical end of the file (1158 bytes): the last 142 bytes "
        "below eof are missing",
        "error: macro \"Lost\" (entry 5) is damaged: its body [1200, 1249] lies wholly past the "
        "physical end of the file (1158 bytes): all 50 of its bytes are missing"}},
      {"a body partly past the end",
       [](Sample &s) { s.entries[4].size = 100; },
       1158,
       {"error: entry 4 [1152, +100] is not within 128 .. eof - 1",
        "error: macro \"M\" (entry 4) is damaged: its body [1152, 1251] reaches past the physical "
        "end of the file (1158 bytes): its last 94 bytes, 1158 to 1251, are missing"}},
      {"a name with control bytes",
       [](Sample &s) {
         s.fh.eof = 1300;
         // The body becomes 1152 to 1171, which crosses the physical end at 1158, so check has to
         // report the macro and print its name.
         s.entries[4].size = 20;
         s.entries[4].name = s.add_name("M\n\x1b[2J");
       },
       1158,
       {"error: macro \"M\\n\\x1b[2J\" (entry 4) is damaged: its body [1152, 1171] reaches past"}},
  };
  for (const Case &c : cases) {
    // A new sample for each case, so that one case's damage does not carry over into the next.
    Sample s;
    c.apply(s);
    std::vector<uint8_t> bytes = s.build();
    // Sets the physical length whatever build produced, while the header keeps the eof chosen by
    // the case.
    bytes.resize(c.length);
    const Outcome r = morix({"check", write("cut.mxm", bytes)});
    EXPECT_EQ(r.code, 1) << c.what << "\n" << r.out << r.err;
    for (const std::string &line : c.lines)
      EXPECT_NE(r.out.find(line), std::string::npos) << c.what << ": no\n  " << line << "\nin\n"
                                                     << r.out;
    EXPECT_FALSE(speaks_to_terminal(r.out + r.err)) << c.what << "\n" << r.out << r.err;
  }
}

// Names and text as a hostile file holds them: ls and show escape them, and print other names
// as they are.
class HostileNamesTest : public MorixProgramTest {
 protected:
  // The backslash belongs among the hostile characters: unless it is doubled, a backslash followed
  // by n in a name would look the same as an escaped line end.
  static constexpr const char *kName = "two\nlines\tand \x1b[2Jclear\\back\x7f";

  void SetUp() override {
    MorixProgramTest::SetUp();
    Sample s;
    const int16_t appl = s.add_name("NOTE\rPAD");
    const int16_t name = s.add_name(kName);
    // The structure starts zeroed and the copies leave out the literals' own terminators, so the
    // zeros left behind them end the strings.
    MACRO_NAME_EVENT target{};
    std::memcpy(target.appl, "AP\x01", 3);
    std::memcpy(target.name, "target\nname", 11);
    FLOW_EVENT flow{};
    flow.control = FLOW_CONTROL(COND_EQ, FLOW_BRANCH_RETURN, OPND_TEXT4);
    // Four bytes, a, b, tab and c, copied without a terminating zero.
    std::memcpy(flow.operand.text4, "ab\tc", 4);
    const EVENTMSG backslash{WM_KEYDOWN, 0xDC, 1, 0};
    s.append_macro(appl, name,
                   {record(EVT_STRING, "typed\n\x1b[31m", 11), record(EVT_FLOW, &flow, sizeof flow),
                    record(EVT_MACRO_NAME, &target, sizeof target),
                    record(EVT_JOURNAL, &backslash, sizeof backslash)},
                   'H');
    // The harmless counterpart: its é is two bytes above 0x7F, which must come out unescaped.
    s.append_macro(s.add_name("NOTEPAD"), s.add_name("Caf\xc3\xa9 au lait"), {}, 'C');
    file_ = write("names.mxm", s.build());
  }
  std::string file_;
};

TEST_F(HostileNamesTest, LsEscapesNames) {
  const Outcome r = morix({"ls", file_});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(speaks_to_terminal(r.out)) << r.out;
  EXPECT_NE(r.out.find(" NOTE\\rPAD "), std::string::npos) << r.out;
  // speaks_to_terminal lets line ends through, so a raw one in the name would be caught only here,
  // where the escaped name must stand whole at the end of its row.
  EXPECT_NE(r.out.find(" two\\nlines\\tand \\x1b[2Jclear\\\\back\\x7f\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" NOTEPAD "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Caf\xc3\xa9 au lait\n"), std::string::npos) << r.out;
}

TEST_F(HostileNamesTest, ShowEscapesTheTextOfEvents) {
  // The name is given with its raw bytes, as the file holds it, not in the escaped form ls prints.
  const Outcome r = morix({"show", file_, kName});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(speaks_to_terminal(r.out)) << r.out;
  for (const char *text :
       {"{ST:typed\\n\\x1b[31m}", "{B&R:EQ:ab\\tc}", "{MN(0)AP\\x01:target\\nname}",
        // The library's name of the backslash key is no text of the file.
        "{KD:\\}"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << " in\n" << r.out;
}
