// Programs that share one instance of the data base, each a process of its own: the event buffer
// belongs to one of them at a time, a recording beside a reader damages no macro, the held file is
// named, and an instance whose programs were all killed starts afresh.
#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/channel.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

using testsupport::Channel;
using testsupport::exit_status;
using testsupport::spawn;

namespace {

constexpr int kEvents = 24;  // of 100 bytes: a body goes through a 512-byte buffer several times

// Event i of the body of macro "M<seed>".
std::vector<uint8_t> event_of(int seed, int i) {
  std::vector<uint8_t> data(100);
  for (size_t j = 0; j < data.size(); ++j) data[j] = uint8_t(seed * 7 + i * 31 + int(j));
  return data;
}

void forget_report() {
  char text[512];
  MERR_TEXT(text, sizeof text);
}

// The refusal of another program's buffer, and nothing else, is what the last call reported.
bool refused_as_busy() {
  const bool busy = MERR_NUMBER() == MSG_7861;
  forget_report();
  return busy;
}

bool put_events(int seed, int from, int to) {
  for (int i = from; i < to; ++i) {
    const std::vector<uint8_t> data = event_of(seed, i);
    if (DB_PUT_EVENT_NEXT(EVT_SP, int16_t(data.size()), data.data()) != 1) return false;
  }
  return true;
}

int16_t define(const std::string &name) {
  MACRO_REC r{};
  std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
  return DB_DEFINE_MACRO(&r);
}

// Records and defines "M<seed>"; a buffer another program holds is waited for.
bool record(int seed) {
  for (int tries = 0; DB_PUT_EVENT_START() != 1; ++tries) {
    if (!refused_as_busy() || tries > 100000) return false;
    usleep(100);
  }
  if (!put_events(seed, 0, kEvents) || DB_PUT_EVENT_STOP() != 1) return false;
  return define("M" + std::to_string(seed)) != MDEX_NONE;
}

int16_t find(const std::string &name) {
  MACRO_REC c{};
  std::snprintf(c.name, sizeof c.name, "%s", name.c_str());
  if (DB_GET_MACRO_START(MATCH_NAME, 0, &c) <= 0) return MDEX_NONE;
  return DB_GET_MACRO_NEXT(nullptr);
}

// Takes events from the open reading and compares them with those of "M<seed>" (the end event
// after the last).
bool take_events(int seed, int from, int to) {
  for (int i = from; i <= to; ++i) {
    int16_t count = 0;
    const int16_t type = DB_GET_EVENT_TYPE(&count);
    if (i == kEvents) return type == EVT_END;
    uint8_t data[EVT_DATA_MAX];
    if (type != EVT_SP || DB_GET_EVENT_NEXT(data) != 100) return false;
    if (std::memcmp(data, event_of(seed, i).data(), 100) != 0) return false;
  }
  return true;
}

enum class Read { Same, Busy, Differs };

Read read_body(int16_t mdex, int seed) {
  if (DB_GET_EVENT_START(mdex, 1) != 1) return refused_as_busy() ? Read::Busy : Read::Differs;
  const bool same = take_events(seed, 0, kEvents);
  DB_GET_EVENT_STOP();
  return same ? Read::Same : Read::Differs;
}

class InstanceSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.made());
    file_ = folder_.file("shared.mxm");
    instance_ = "sharing-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // In a child: joins the test's instance and begins its file.
  bool begin_shared(const std::string &instance) const {
    setenv("MORIX_INSTANCE", instance.c_str(), 1);
    return DB_SET_FNAME(file_.c_str()) && DB_BEGIN(0, 0, 512);
  }

  // In a child of its own, with a private instance: the file holds macros "M<seed>" of these seeds,
  // each with its own body, and no other macro.
  int check_file(const std::vector<int> &seeds) const {
    pid_t checker = spawn([&] {
      setenv("MORIX_INSTANCE", "private", 1);
      if (!DB_SET_FNAME(file_.c_str()) || !DB_BEGIN(0, 0, 512)) return 10;
      int macros = 0;
      for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
        ENTRY e{};
        if (DB_GET_ENTRY(i, &e) && e.type == ENTRY_MACRO) ++macros;
      }
      if (macros != int(seeds.size())) return 11;
      for (int seed : seeds) {
        const int16_t m = find("M" + std::to_string(seed));
        if (m == MDEX_NONE) return 12;
        if (read_body(m, seed) != Read::Same) return 13;
      }
      DB_END();
      return 0;
    });
    return exit_status(checker);
  }

  testsupport::TempFolder folder_{"morix-instance"};
  std::string file_, instance_;
};

}  // namespace

TEST_F(InstanceSharing, ARecordingBesideAReaderDamagesNoMacro) {
  Channel ready, recorded, read_all;
  pid_t writer = spawn([&] {
    if (!begin_shared(instance_)) return 1;
    for (int seed = 0; seed < 4; ++seed)
      if (!record(seed)) return 2;
    ready.say();
    for (int seed = 4; seed < 30; ++seed)
      if (!record(seed)) return 3;
    recorded.say();
    read_all.leave_saying();
    if (!read_all.hear()) return 4;  // the file stays held while the reader reads
    DB_END();
    return 0;
  });
  pid_t reader = spawn([&] {
    setenv("MORIX_INSTANCE", instance_.c_str(), 1);
    recorded.leave_saying();
    if (!ready.hear()) return 1;
    // Every macro there is, again and again while the other program records: each read is
    // refused or gives the body as it was recorded.
    for (bool last = false; !last;) {
      last = recorded.heard();
      for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
        ENTRY e{};
        char name[64] = "";
        if (!DB_GET_ENTRY(i, &e) || e.type != ENTRY_MACRO) continue;
        DB_GET_NAME(e.name, name, 60);
        if (read_body(i, std::atoi(name + 1)) == Read::Differs) return 2;
      }
    }
    read_all.say();
    return 0;
  });
  recorded.leave_saying();
  read_all.leave_saying();
  EXPECT_EQ(exit_status(reader), 0);
  EXPECT_EQ(exit_status(writer), 0);
  std::vector<int> all;
  for (int seed = 0; seed < 30; ++seed) all.push_back(seed);
  EXPECT_EQ(check_file(all), 0);
}

// While one program has the buffer open, another one's stream calls are refused and leave the open
// stream as it was; a finished recording waits for its own program to define it.
TEST_F(InstanceSharing, AnotherProgramsStreamCallsAreRefusedWhileOneIsOpen) {
  enum class Opened { Recording, Reading, FinishedRecording };
  struct Case {
    const char *what;
    Opened opened;
  };
  const Case cases[] = {
      {"a recording", Opened::Recording},
      {"a reading", Opened::Reading},
      {"a finished recording not yet defined", Opened::FinishedRecording},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file_);
    const std::string instance = instance_ + "-" + std::to_string(int(c.opened));
    Channel opened, checked;
    pid_t holder = spawn([&] {
      if (!begin_shared(instance) || !record(0)) return 1;
      const int16_t m0 = find("M0");
      switch (c.opened) {
        case Opened::Recording:
          if (DB_PUT_EVENT_START() != 1 || !put_events(1, 0, kEvents / 2)) return 2;
          break;
        case Opened::Reading:
          if (DB_GET_EVENT_START(m0, 1) != 1 || !take_events(0, 0, kEvents / 2 - 1)) return 2;
          break;
        case Opened::FinishedRecording:
          if (DB_PUT_EVENT_START() != 1 || !put_events(1, 0, kEvents) || DB_PUT_EVENT_STOP() != 1)
            return 2;
          break;
      }
      opened.say();
      if (!checked.hear()) return 3;
      // What the other program tried changed nothing of this one's stream.
      switch (c.opened) {
        case Opened::Recording:
          if (!put_events(1, kEvents / 2, kEvents) || DB_PUT_EVENT_STOP() != 1) return 4;
          if (define("M1") == MDEX_NONE) return 5;
          break;
        case Opened::Reading:
          if (!take_events(0, kEvents / 2, kEvents)) return 4;
          DB_GET_EVENT_STOP();
          break;
        case Opened::FinishedRecording:
          if (define("M1") == MDEX_NONE) return 5;
          break;
      }
      opened.say();
      if (!checked.hear()) return 6;
      DB_END();
      return 0;
    });
    pid_t other = spawn([&] {
      setenv("MORIX_INSTANCE", instance.c_str(), 1);
      if (!opened.hear()) return 1;
      const int16_t m0 = find("M0");
      const uint8_t data[4] = {1, 2, 3, 4};
      int16_t count = 0;
      if (c.opened == Opened::FinishedRecording) {
        // Reading is allowed; defining and recording would take the other program's recording.
        if (read_body(m0, 0) != Read::Same) return 2;
        if (define("Taken") != MDEX_NONE || MERR_NUMBER() != MSG_7141) return 3;
        forget_report();
        if (DB_PUT_EVENT_START() != 0 || !refused_as_busy()) return 4;
      } else {
        if (DB_GET_EVENT_START(m0, 1) != 0 || !refused_as_busy()) return 2;
        if (DB_PUT_EVENT_START() != 0 || !refused_as_busy()) return 3;
        if (DB_PUT_EVENT_NEXT(EVT_SP, sizeof data, data) != 0 || !refused_as_busy()) return 4;
        if (DB_GET_EVENT_TYPE(&count) != -1 || !refused_as_busy()) return 5;
        if (DB_MACRO_STACK_PUSH(m0) != 0 || !refused_as_busy()) return 6;
        if (DB_GET_EVENT_STOP() != 0 || DB_PUT_EVENT_STOP() != 0) return 7;
      }
      checked.say();
      // Once the other program is done, the buffer is free.
      if (!opened.hear()) return 8;
      if (read_body(m0, 0) != Read::Same) return 9;
      checked.say();
      return 0;
    });
    EXPECT_EQ(exit_status(other), 0);
    EXPECT_EQ(exit_status(holder), 0);
    EXPECT_EQ(
        check_file(c.opened == Opened::Reading ? std::vector<int>{0} : std::vector<int>{0, 1}), 0);
  }
}

TEST_F(InstanceSharing, AProgramKilledWithTheBufferOpenHoldsItNoLonger) {
  Channel joined, opened, go, tried, killed;
  pid_t keeper = spawn([&] {  // keeps the instance alive while the holder comes and goes
    setenv("MORIX_INSTANCE", instance_.c_str(), 1);
    DB_HELD_FILE(nullptr, 0, nullptr, nullptr);
    joined.say();
    if (!go.hear()) return 1;
    const int16_t m0 = find("M0");
    if (DB_GET_EVENT_START(m0, 1) != 0 || !refused_as_busy()) return 2;
    tried.say();
    if (!killed.hear()) return 3;
    if (read_body(m0, 0) != Read::Same) return 4;
    if (!record(1)) return 5;
    DB_END();
    return 0;
  });
  ASSERT_TRUE(joined.hear());
  pid_t holder = fork();
  if (holder == 0) {
    if (!begin_shared(instance_) || !record(0) || DB_PUT_EVENT_START() != 1) _exit(1);
    opened.say();
    pause();
    _exit(0);
  }
  ASSERT_TRUE(opened.hear());
  go.say();
  ASSERT_TRUE(tried.hear());
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  killed.say();
  EXPECT_EQ(exit_status(keeper), 0);
  EXPECT_EQ(check_file({0, 1}), 0);
}

TEST_F(InstanceSharing, TheHeldFileIsNamedByItsPathDeviceAndInode) {
  Channel begun, looked;
  pid_t holder = spawn([&] {
    setenv("MORIX_INSTANCE", instance_.c_str(), 1);
    if (DB_HELD_FILE(nullptr, 0, nullptr, nullptr) != 0) return 1;
    if (!begin_shared(instance_)) return 2;
    begun.say();
    if (!looked.hear()) return 3;
    DB_END();
    if (DB_HELD_FILE(nullptr, 0, nullptr, nullptr) != 0) return 4;
    return 0;
  });
  pid_t other = spawn([&] {
    setenv("MORIX_INSTANCE", instance_.c_str(), 1);
    if (!begun.hear()) return 1;
    char path[4096] = "", cut[5] = "xxxx";
    uint64_t device = 0, inode = 0;
    if (DB_HELD_FILE(path, sizeof path, &device, &inode) != 1) return 2;
    struct stat named {
    }, file{};
    if (stat(path, &named) != 0 || stat(file_.c_str(), &file) != 0) return 3;
    if (named.st_ino != file.st_ino || named.st_dev != file.st_dev) return 4;
    if (device != uint64_t(file.st_dev) || inode != uint64_t(file.st_ino)) return 5;
    if (DB_HELD_FILE(cut, sizeof cut, nullptr, nullptr) != 1 || std::strncmp(cut, path, 4) != 0 ||
        cut[4] != 0)
      return 6;
    looked.say();
    return 0;
  });
  EXPECT_EQ(exit_status(other), 0);
  EXPECT_EQ(exit_status(holder), 0);
}

TEST_F(InstanceSharing, AnInstanceWhoseProgramsWereAllKilledStartsAfresh) {
  Channel ready;
  pid_t members[2];
  for (int i = 0; i < 2; ++i) {
    members[i] = fork();
    if (members[i] == 0) {
      // The first one begins the file and opens a recording; the second only joins.
      setenv("MORIX_INSTANCE", instance_.c_str(), 1);
      if (i == 0 && (!begin_shared(instance_) || !record(0) || DB_PUT_EVENT_START() != 1)) _exit(1);
      if (i == 1) DB_HELD_FILE(nullptr, 0, nullptr, nullptr);
      ready.say();
      pause();
      _exit(0);
    }
    ASSERT_TRUE(ready.hear());
  }
  for (pid_t m : members) {
    kill(m, SIGKILL);
    waitpid(m, nullptr, 0);
  }
  pid_t next = spawn([&] {
    setenv("MORIX_INSTANCE", instance_.c_str(), 1);
    char name[132] = "x";
    DB_GET_FNAME(name);
    if (name[0] != '\0') return 1;
    if (DB_HELD_FILE(nullptr, 0, nullptr, nullptr) != 0) return 2;
    // A new beginning of the same file finds it as the killed program left it.
    if (!begin_shared(instance_) || !record(1)) return 3;
    DB_END();
    return 0;
  });
  EXPECT_EQ(exit_status(next), 0);
  EXPECT_EQ(check_file({0, 1}), 0);
}

namespace {

constexpr int kRenamed = 12;

// Macro i of the test below: key 'A' + i, named "A<i>" or "B<i>", for NOTEPAD.
MACRO_REC renamed_macro(int i, char letter) {
  MACRO_REC r{};
  r.key = KEY{uint16_t('A' + i), KEY_DOWN};
  std::snprintf(r.name, sizeof r.name, "%c%d", letter, i);
  std::snprintf(r.appl, sizeof r.appl, "NOTEPAD");
  return r;
}

// A macro as DB_GET_MACRO gave it is one of the two states of macro i, whole: its name belongs
// to its key.
bool whole(const MACRO_REC &r) {
  const int i = r.key.vk - 'A';
  char a[8], b[8];
  std::snprintf(a, sizeof a, "A%d", i);
  std::snprintf(b, sizeof b, "B%d", i);
  return i >= 0 && i < kRenamed && std::strcmp(r.appl, "NOTEPAD") == 0 &&
         (std::strcmp(r.name, a) == 0 || std::strcmp(r.name, b) == 0);
}

}  // namespace

// Programs that read macros together beside one that renames them (each rename adds a name and
// frees the old one, which moves the names after it): every macro read is one state or the other.
TEST_F(InstanceSharing, ReadersBesideARenamingProgramSeeEveryMacroWhole) {
  constexpr int kReaders = 3;
  Channel ready, attached, go, enough, done;
  const pid_t writer = spawn([&] {
    go.leave_saying();
    if (!begin_shared(instance_)) return 1;
    std::vector<int16_t> macros;
    for (int i = 0; i < kRenamed; ++i) {
      if (DB_PUT_EVENT_START() != 1 || !put_events(i, 0, 2) || DB_PUT_EVENT_STOP() != 1) return 2;
      const MACRO_REC r = renamed_macro(i, 'A');
      macros.push_back(DB_DEFINE_MACRO(&r));
      if (macros.back() == MDEX_NONE) return 3;
    }
    ready.say();
    go.hear();
    // Until every reader has read enough while the names moved.
    int satisfied = 0;
    for (int round = 1; satisfied < kReaders && round < 5000; ++round) {
      for (int i = 0; i < kRenamed; ++i) {
        const MACRO_REC r = renamed_macro(i, round % 2 == 1 ? 'B' : 'A');
        if (DB_REN_MACRO(macros[i], &r) != 1) return 4;
        usleep(100);  // the lock is not handed on in turn: a writer back to back keeps others out
      }
      while (satisfied < kReaders && enough.heard() && enough.hear()) ++satisfied;
    }
    for (int n = 0; n < kReaders; ++n) done.say();
    DB_END();
    return satisfied == kReaders ? 0 : 5;
  });
  ASSERT_TRUE(ready.hear());
  std::vector<pid_t> readers;
  for (int n = 0; n < kReaders; ++n) {
    readers.push_back(spawn([&] {
      go.leave_saying();
      setenv("MORIX_INSTANCE", instance_.c_str(), 1);
      if (DB_GET_MAX_MDEX() <= kRenamed) return 1;
      attached.say();
      go.hear();
      long reads = 0;
      while (!done.heard()) {
        for (int16_t m = 0; m < DB_GET_MAX_MDEX(); ++m) {
          MACRO_REC r{};
          if (DB_GET_MACRO(m, &r) != 1) continue;
          if (!whole(r)) return 2;
          if (++reads == 2000) enough.say();
        }
      }
      return 0;
    }));
  }
  for (int n = 0; n < kReaders; ++n) ASSERT_TRUE(attached.hear());
  go.leave_saying();
  for (pid_t r : readers) EXPECT_EQ(exit_status(r), 0);
  EXPECT_EQ(exit_status(writer), 0);
}
