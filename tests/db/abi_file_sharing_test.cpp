// Programs that change one macro file: a holder killed in the middle of a change, and two instances
// that want to change the same file.
#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "tests/support/channel.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

using testsupport::Channel;
using testsupport::exit_status;
using testsupport::spawn;

namespace {

// Runs the macro library in several child processes on one file, to see what the change of one
// program leaves for the others. Each child sets MORIX_INSTANCE before its first library call, and
// so picks the instance it works in. Channels fix the order of the steps between processes, and
// results come back as exit codes or as text files in the temporary folder. What the file holds is
// compared through the text that macros() builds.
bool begin_file(const std::string &file) {
  return DB_SET_FNAME(file.c_str()) && DB_BEGIN(0, 0, 4096);
}

// Records six events of 100 bytes and stores them under the name; MDEX_NONE tells of a failure at
// any step. Bytes wrap at 256: with seed 80, event 5 and byte 99 the sum is 334, stored as 78.
int16_t define(const std::string &name, uint8_t seed) {
  if (DB_PUT_EVENT_START() != 1) return MDEX_NONE;
  for (int i = 0; i < 6; ++i) {
    uint8_t data[100];
    for (int j = 0; j < 100; ++j) data[j] = uint8_t(seed + i * 31 + j);
    if (DB_PUT_EVENT_NEXT(EVT_SP, sizeof data, data) != 1) return MDEX_NONE;
  }
  if (DB_PUT_EVENT_STOP() != 1) return MDEX_NONE;
  MACRO_REC r{};
  std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
  return DB_DEFINE_MACRO(&r);
}

int16_t find(const std::string &name) {
  MACRO_REC c{};
  std::snprintf(c.name, sizeof c.name, "%s", name.c_str());
  if (DB_GET_MACRO_START(MATCH_NAME, 0, &c) <= 0) return MDEX_NONE;
  return DB_GET_MACRO_NEXT(nullptr);
}

// Every macro's name and a digest of its events, read through the exports.
std::string macros() {
  std::vector<std::string> out;
  for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
    ENTRY e{};
    if (!DB_GET_ENTRY(i, &e) || e.type != ENTRY_MACRO) continue;
    char name[64] = "";
    DB_GET_NAME(e.name, name, 60);
    uint32_t sum = 0;
    // A failure becomes part of the returned text, so a comparison with a good reading fails and
    // shows the name.
    if (DB_GET_EVENT_START(i, 1) != 1) return "unreadable " + std::string(name);
    for (int16_t count = 0, type; (type = DB_GET_EVENT_TYPE(&count)) > 0 && type != EVT_END;) {
      uint8_t data[256];
      const int16_t n = DB_GET_EVENT_NEXT(data);
      if (n < 0) return "damaged " + std::string(name);
      // The digest depends on the order of the bytes: 1, 2 gives 33, but 2, 1 gives 63.
      for (int16_t j = 0; j < n; ++j) sum = sum * 31 + data[j];
    }
    DB_GET_EVENT_STOP();
    out.push_back(std::string(name) + ":" + std::to_string(sum));
  }
  // Sorted, so that the text does not depend on where a macro stands in the index.
  std::sort(out.begin(), out.end());
  std::string text;
  for (const auto &m : out) text += m + " ";
  return text;
}

class FileSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    file_ = folder_.file("shared.mxm");
  }

  // Makes the file with macros m0, m1 and m2, and returns what a program sees in it.
  std::string make_file() {
    Channel seen;
    pid_t maker = spawn([&] {
      setenv("MORIX_INSTANCE", "private", 1);
      if (!begin_file(file_)) return 1;
      for (int i = 0; i < 3; ++i)
        if (define("m" + std::to_string(i), uint8_t(i * 40)) == MDEX_NONE) return 2;
      DB_END();
      return 0;
    });
    EXPECT_EQ(exit_status(maker), 0);
    // Read by a new process after the maker has ended, so the text comes from the file and not
    // from the maker's memory.
    return read_macros("private");
  }

  // Reads in a child, so that the test process keeps its own environment; the text comes back
  // through macros.txt.
  std::string read_macros(const std::string &instance) {
    const std::string out = folder_.file("macros.txt");
    pid_t reader = spawn([&] {
      setenv("MORIX_INSTANCE", instance.c_str(), 1);
      if (!begin_file(file_)) return 1;
      FILE *f = std::fopen(out.c_str(), "w");
      std::fputs(macros().c_str(), f);
      std::fclose(f);
      DB_END();
      return 0;
    });
    EXPECT_EQ(exit_status(reader), 0);
    std::string text(4096, '\0');
    FILE *f = std::fopen(out.c_str(), "r");
    if (f == nullptr) return "";
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
  }

  testsupport::TempFolder folder_{"morix-sharing"};
  std::string file_;
};

TEST_F(FileSharing, AMemberKilledInAChangeIsUndoneByTheNextOne) {
  const std::string before = make_file();
  ASSERT_NE(before.find("m0:"), std::string::npos);
  for (unsigned n : {1u, 2u, 3u, 4u, 6u}) {
    SCOPED_TRACE("killed before write " + std::to_string(n));
    // The process id and n give each round an instance of its own, so no state of an earlier round
    // is carried over.
    const std::string instance = "takeover-" + std::to_string(getpid()) + "-" + std::to_string(n);
    Channel joined, go, result;
    // A second member keeps the instance alive and takes the lock over from the dead one.
    pid_t survivor = spawn([&] {
      setenv("MORIX_INSTANCE", instance.c_str(), 1);
      char name[132] = "";
      // The survivor's first library call comes before joined.say(), so it is a member before the
      // holder starts. It never begins the file itself.
      DB_GET_FNAME(name);
      joined.say();
      if (!go.hear()) return 1;
      const std::string now = macros();  // the first call after the death puts the file back
      const bool same = now == before;
      result.say();
      return same ? 0 : 2;
    });
    ASSERT_TRUE(joined.hear());
    pid_t holder = spawn([&] {
      setenv("MORIX_INSTANCE", instance.c_str(), 1);
      if (!begin_file(file_)) return 1;
      // Armed only after the file is begun, so that n counts the writes of the deletion.
      plat::fault::arm_stop(n);
      return DB_DEL_MACRO(find("m0"), 1) == 1 ? 0 : 3;
    });
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops, not only when it ends. A holder that
    // got through its change would have exited and fails the next check.
    ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));
    kill(holder, SIGKILL);
    // The holder must be gone before go.say(), or the survivor could call the library while it
    // still exists.
    waitpid(holder, &status, 0);
    go.say();
    EXPECT_EQ(exit_status(survivor), 0);
    EXPECT_FALSE(std::filesystem::exists(file_ + "-journal"));
    // A separate instance reads the file too, so the check does not rest on what the survivor's
    // instance has in memory.
    EXPECT_EQ(read_macros("private"), before);
  }
}

TEST_F(FileSharing, AnotherInstanceWaitsThenNamesTheHolderAndLaterWorksOnTheChangedFile) {
  make_file();
  Channel b_begun, b_try, b_tried, b_again, a_changed, a_end;
  const std::string report = folder_.file("report.txt");
  pid_t b = spawn([&] {
    setenv("MORIX_INSTANCE", "private", 1);
    if (!begin_file(file_)) return 1;
    b_begun.say();
    if (!b_try.hear()) return 2;
    const int16_t refused = DB_DEL_MACRO(find("m1"), 1);
    char text[1024] = "";
    MERR_TEXT(text, sizeof text);
    FILE *f = std::fopen(report.c_str(), "w");
    std::fprintf(f, "%d\n%s", refused, text);
    std::fclose(f);
    b_tried.say();
    if (!b_again.hear()) return 3;
    // The other program's change reached the file meanwhile: it is read again before this one.
    const int16_t done = DB_DEL_MACRO(find("m1"), 1);
    DB_END();
    return done == 1 ? 0 : 4;
  });
  ASSERT_TRUE(b_begun.hear());
  pid_t a = spawn([&] {
    setenv("MORIX_INSTANCE", "private", 1);
    if (!begin_file(file_)) return 1;
    if (DB_DEL_MACRO(find("m0"), 1) != 1) return 2;
    // Said before DB_END, so A still holds the file while B tries its own deletion.
    a_changed.say();
    if (!a_end.hear()) return 3;
    DB_END();
    return 0;
  });
  ASSERT_TRUE(a_changed.hear());
  b_try.say();
  ASSERT_TRUE(b_tried.hear());
  FILE *f = std::fopen(report.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char text[1024] = "";
  text[std::fread(text, 1, sizeof text - 1, f)] = '\0';
  std::fclose(f);
  // The report begins with the return value of the refused deletion, then the error text on the
  // next lines.
  EXPECT_EQ(text[0], '0') << text;
  EXPECT_NE(std::strstr(text, "Macro file is being changed by another program"), nullptr) << text;
  EXPECT_NE(std::strstr(text, ("held by process " + std::to_string(a)).c_str()), nullptr) << text;
  a_end.say();
  // Waits until A has ended; only then may B try again, or it could be refused once more.
  EXPECT_EQ(exit_status(a), 0);
  b_again.say();
  EXPECT_EQ(exit_status(b), 0);
  const std::string left = read_macros("private");
  EXPECT_EQ(left.find("m0:"), std::string::npos) << left;
  EXPECT_EQ(left.find("m1:"), std::string::npos) << left;
  EXPECT_NE(left.find("m2:"), std::string::npos) << left;
}

}  // namespace
