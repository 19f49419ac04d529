// Crash safety of every change of a macro file: the process dies (or the disk fills, or the power
// fails) at every single write of a change, and the next program finds the file exactly as before
// the change or exactly as after it, with every macro defined earlier byte for byte as it was; a
// change that was done stays done. A power loss also undoes the creations, renames and removals of
// files that their folder's sync had not yet made durable.
#include <gtest/gtest.h>
#include <morix/morixdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "controller/file_check.h"
#include "db_fixture.h"
#include "events_helpers.h"
#include "platform/fault.h"
#include "tests/support/channel.h"

namespace {

using dbtest::Bytes;
using evtest::macro_rec;

// What a program sees in a file: every macro with its body bytes, every hotkey.
struct Content {
  bool begun = false;
  std::vector<std::tuple<std::string, std::string, uint16_t, uint16_t, uint16_t, Bytes>> macros;
  std::vector<std::tuple<uint16_t, uint16_t, int16_t, std::string>> hotkeys;
  bool operator==(const Content &) const = default;
};

std::string name_text(int16_t ref) {
  char buffer[128] = "";
  DB_GET_NAME(ref, buffer, 120);
  return buffer;
}

int16_t find_macro(const std::string &name) {
  for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
    ENTRY e{};
    if (DB_GET_ENTRY(i, &e) && e.type == ENTRY_MACRO && name_text(e.name) == name) return i;
  }
  return MDEX_NONE;
}

class CrashSafety : public dbtest::DbFixture {
 public:
  std::string path_of_file() const { return path(); }

 protected:
  // The file as a fresh program reads it, begun and ended again.
  Content content() {
    dbtest::reset_library();
    Content c;
    c.begun = begin();
    if (!c.begun) return c;
    const Bytes file = read_file();
    for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
      ENTRY e{};
      if (!DB_GET_ENTRY(i, &e)) continue;
      if (e.type == ENTRY_MACRO) {
        Bytes body;
        if (e.start >= 0 && size_t(e.start) + size_t(e.size) <= file.size())
          body.assign(file.begin() + e.start, file.begin() + e.start + e.size);
        c.macros.emplace_back(name_text(e.name), name_text(e.appl), uint16_t(e.key.vk),
                              uint16_t(e.key.flags), uint16_t(e.evts), body);
      } else if (e.type == ENTRY_HOTKEY) {
        c.hotkeys.emplace_back(uint16_t(e.key.vk), uint16_t(e.key.flags), int16_t(e.name),
                               name_text(e.appl));
      }
    }
    std::sort(c.macros.begin(), c.macros.end());
    std::sort(c.hotkeys.begin(), c.hotkeys.end());
    end();
    return c;
  }

  // The rules of the format, as morix check applies them.
  std::string check_errors() {
    std::string out;
    for (const auto &p : morix::controller::check_file_bytes(read_file()))
      if (p.error) out += p.text + "\n";
    return out;
  }

  bool journal_left() const { return std::filesystem::exists(path("test.mxm-journal")); }

  // Files beside test.mxm that a change leaves only while it runs: journals set aside, temporary
  // files of a new file, files the power-loss model keeps.
  std::string leftovers() const {
    std::string out;
    for (const auto &e : std::filesystem::directory_iterator(path("."))) {
      const std::string name = e.path().filename().string();
      if (name != "test.mxm") out += name + " ";
    }
    return out;
  }

  void restore(const Bytes &base) {
    std::filesystem::remove(path("test.mxm-journal"));
    if (base.empty())
      std::filesystem::remove(path());
    else
      write_file(base);
    dbtest::reset_library();
  }

  struct Workload {
    const char *name;
    std::function<void(CrashSafety &)> setup;  // on a new file, begun; its state is "before"
    std::function<bool()> change;              // on the file begun again
  };

  // Runs the change once with the n-th write as the point of failure, for n = 1, 2 ... until the
  // change no longer reaches it. fail(n) arms the failure; end_run() ends the run as the process
  // would.
  void every_write(const Workload &w, const std::function<void(unsigned)> &fail,
                   const std::function<void()> &end_run) {
    dbtest::reset_library();
    Bytes base;
    if (w.setup) {
      ASSERT_TRUE(begin_new());
      w.setup(*this);
      end();
      base = read_file();
    } else {
      std::filesystem::remove(path());
    }
    const Content before = base.empty() ? Content{} : content();
    restore(base);
    if (!base.empty()) {
      ASSERT_TRUE(begin());
    }
    const bool changed = base.empty() ? begin() : w.change();
    ASSERT_TRUE(changed) << w.name;
    end();
    const Content after = content();
    ASSERT_NE(before, after) << w.name;

    for (unsigned n = 1; n < 2000; ++n) {
      SCOPED_TRACE(std::string(w.name) + ", write " + std::to_string(n));
      restore(base);
      fail(n);
      if (base.empty()) {
        DB_SET_FNAME(path().c_str());
        DB_BEGIN(0, 0, 4096);
      } else {
        if (!begin()) {
          plat::fault::reset();
          continue;  // the failure hit the begin itself: nothing was changed
        }
        w.change();
      }
      const bool reached = plat::fault::crashed() || plat::fault::fired(plat::fault::Op::Write) > 0;
      end_run();
      const bool made = exists();
      const Content now = content();
      ASSERT_TRUE(now.begun) << ::testing::PrintToString(dbtest::errors());
      EXPECT_TRUE(now == before || now == after) << "a mixture of before and after";
      EXPECT_EQ(check_errors(), "");
      EXPECT_FALSE(journal_left());
      EXPECT_EQ(leftovers(), "");
      if (!reached) {
        // The change was done: nothing undoes it (a new file is there before anything makes it).
        EXPECT_TRUE(now == after);
        EXPECT_TRUE(made);
        return;
      }
    }
    FAIL() << "the change never ended";
  }

  // The workloads: each change of the file the library makes.
  static std::vector<Workload> workloads() {
    auto some_macros = [](CrashSafety &t) {
      for (int i = 0; i < 4; ++i)
        ASSERT_GE(evtest::define(evtest::events_of_size(200 + 50 * i, uint8_t(i)),
                                 macro_rec("m" + std::to_string(i), "APP", uint16_t('A' + i))),
                  0);
      (void)t;
    };
    return {
        {"define at the end", some_macros,
         [] {
           return evtest::define(evtest::events_of_size(300, 9), macro_rec("new", "X", 'N')) >= 0;
         }},
        {"define into a freed piece",
         [=](CrashSafety &t) {
           some_macros(t);
           ASSERT_EQ(DB_DEL_MACRO(find_macro("m1"), 0), 1);
         },
         [] {
           return evtest::define(evtest::events_of_size(150, 7), macro_rec("into", "", 'I')) >= 0;
         }},
        {"delete with rearranging", some_macros,
         [] { return DB_DEL_MACRO(find_macro("m0"), 1) == 1; }},
        {"rename", some_macros,
         [] {
           const MACRO_REC r = macro_rec("renamed and longer", "OTHER", 'R');
           return DB_REN_MACRO(find_macro("m2"), &r) == 1;
         }},
        {"growth of the index block",
         [](CrashSafety &) {
           for (int i = 0; DB_GET_MAX_MDEX() < 19; ++i)
             ASSERT_GE(evtest::define(evtest::events_of_size(40, uint8_t(i)),
                                      macro_rec("g" + std::to_string(i))),
                       0);
         },
         [] {
           return evtest::define(evtest::events_of_size(60, 3), macro_rec("grows the index")) >= 0;
         }},
        {"growth of the name block",
         [](CrashSafety &) {
           for (int i = 0; i < 5; ++i)
             ASSERT_GE(evtest::define(evtest::events_of_size(40, uint8_t(i)),
                                      macro_rec(std::string(90, char('a' + i)))),
                       0);
         },
         [] {
           return evtest::define(evtest::events_of_size(60, 3), macro_rec(std::string(100, 'z'))) >=
                  0;
         }},
        {"hotkey added", some_macros,
         [] {
           HOTKEY_REC h{};
           h.key = KEY{'Q', KEY_CTRL | KEY_DOWN};
           h.function = HK_DEBUG;
           return DB_ADD_HOTKEY(&h) == 1;
         }},
        {"hotkey deleted", some_macros,
         [] {
           for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
             ENTRY e{};
             if (DB_GET_ENTRY(i, &e) && e.type == ENTRY_HOTKEY) return DB_DEL_HOTKEY(i) == 1;
           }
           return false;
         }},
        {"replacing a macro", some_macros,
         [] {
           // The new macro defined and the old one deleted in one change (import --replace).
           if (!evtest::record(evtest::events_of_size(500, 21))) return false;
           const MACRO_REC r = macro_rec("m2", "APP", 'C');
           const int16_t old = find_macro("m2");
           return DB_REPLACE_MACRO(&r, &old, 1) >= 0;
         }},
        {"creation of a new file", nullptr, nullptr},
    };
  }
};

TEST_F(CrashSafety, AProcessThatDiesAtAnyWriteLeavesBeforeOrAfter) {
  for (const Workload &w : workloads()) {
    for (bool torn : {false, true}) {
      SCOPED_TRACE(torn ? "torn" : "whole");
      // Nothing after the n-th write reaches the disk; the program is then gone (its state
      // dropped).
      every_write(
          w, [torn](unsigned n) { plat::fault::arm_crash(n, torn); }, [] { plat::fault::reset(); });
    }
  }
}

TEST_F(CrashSafety, APowerLossAtAnyWriteLeavesBeforeOrAfter) {
  for (const Workload &w : workloads()) {
    for (bool torn : {false, true}) {
      SCOPED_TRACE(torn ? "torn" : "whole");
      // As a crash, and the folders forget what was not synced: the last round, in which the
      // change is done before the power fails, must keep it.
      every_write(
          w, [torn](unsigned n) { plat::fault::arm_power_loss(n, torn); },
          [] {
            plat::fault::lose_power();
            plat::fault::reset();
          });
    }
  }
}

TEST_F(CrashSafety, AFullDiskAtAnyWriteLeavesBeforeOrAfter) {
  for (const Workload &w : workloads()) {
    every_write(
        w,
        [](unsigned n) {
          plat::fault::arm(plat::fault::Op::Write, n, plat::fault::Mode::Fail, ENOSPC, true);
        },
        [] {
          // The program goes on once space is free again, and ends as usual.
          plat::fault::reset();
          DB_END();
        });
  }
}

TEST_F(CrashSafety, AKilledChildLeavesBeforeOrAfter) {
  // A real process, stopped at its n-th write and killed there with SIGKILL.
  const Workload w = workloads()[2];  // delete with rearranging: moves a macro and the index
  for (unsigned n : {1u, 2u, 3u, 5u, 8u}) {
    for (bool torn : {false, true}) {
      SCOPED_TRACE("write " + std::to_string(n) + (torn ? " torn" : ""));
      dbtest::reset_library();
      ASSERT_TRUE(begin_new());
      w.setup(*this);
      end();
      const Content before = content();
      dbtest::reset_library();
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        dbtest::reset_library();
        if (!begin()) _exit(3);
        plat::fault::arm_stop(n, torn);
        _exit(w.change() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
      if (WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
      }
      const Content now = content();
      ASSERT_TRUE(now.begun);
      EXPECT_EQ(now.macros.size() + 1 == before.macros.size() || now == before, true);
      if (now != before) {
        // After: exactly m0 is gone, the others are byte for byte as they were.
        auto rest = before.macros;
        rest.erase(rest.begin());
        EXPECT_EQ(now.macros, rest);
      }
      EXPECT_EQ(check_errors(), "");
      EXPECT_FALSE(journal_left());
    }
  }
}

// Stops a child in the middle of a change (at its n-th write) and returns it, stopped; the change
// is the deletion with rearranging of m0.
pid_t stopped_in_change(CrashSafety &t, unsigned n) {
  const pid_t child = fork();
  if (child == 0) {
    dbtest::reset_library();
    DB_SET_FNAME(t.path_of_file().c_str());
    if (DB_BEGIN(0, 0, 4096) != 1) _exit(3);
    plat::fault::arm_stop(n);
    _exit(DB_DEL_MACRO(find_macro("m0"), 1) == 1 ? 0 : 1);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WUNTRACED), child);
  EXPECT_TRUE(WIFSTOPPED(status));
  return child;
}

void kill_and_reap(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
}

// A program that had the file loaded before another one died in a change puts the file back before
// its own change, which then lands on the file as it was: nothing of the dead change is kept and
// the journal is not lost under the new one.
TEST_F(CrashSafety, AProgramThatLoadedTheFileBeforeTheCrashPutsItBackFirst) {
  const Workload w = workloads()[2];
  for (unsigned n : {2u, 3u, 5u}) {
    SCOPED_TRACE("write " + std::to_string(n));
    dbtest::reset_library();
    ASSERT_TRUE(begin_new());
    w.setup(*this);
    end();
    const Content before = content();
    dbtest::reset_library();
    testsupport::Channel loaded, go;
    const pid_t early = fork();
    if (early == 0) {
      dbtest::reset_library();
      if (!begin()) _exit(3);
      loaded.say();
      if (!go.hear()) _exit(4);
      HOTKEY_REC h{};
      h.key = KEY{'Q', KEY_CTRL | KEY_DOWN};
      h.function = HK_DEBUG;
      const bool added = DB_ADD_HOTKEY(&h) == 1;
      DB_END();
      _exit(added ? 0 : 1);
    }
    ASSERT_TRUE(loaded.hear());
    kill_and_reap(stopped_in_change(*this, n));
    ASSERT_TRUE(journal_left());
    go.say();
    int status = 0;
    ASSERT_EQ(waitpid(early, &status, 0), early);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Content now = content();
    ASSERT_TRUE(now.begun);
    EXPECT_EQ(now.macros, before.macros);
    EXPECT_EQ(now.hotkeys.size(), before.hotkeys.size() + 1);
    EXPECT_EQ(check_errors(), "");
    EXPECT_FALSE(journal_left());
  }
}

// A program that starts to load while another is in the middle of a change waits for it; when that
// one dies meanwhile, the loader finds its journal only then, under the lock, and puts it back.
TEST_F(CrashSafety, ALoaderWaitingForAChangeThatDiesPutsItBack) {
  const Workload w = workloads()[2];
  dbtest::reset_library();
  ASSERT_TRUE(begin_new());
  w.setup(*this);
  end();
  const Content before = content();
  dbtest::reset_library();
  const pid_t writer = stopped_in_change(*this, 3);
  testsupport::Channel started;
  const std::string seen = path("seen.txt");
  const pid_t loader = fork();
  if (loader == 0) {
    dbtest::reset_library();
    started.say();
    // Waits for the writer's commit lock.
    if (!begin()) _exit(3);
    std::vector<std::string> names;
    for (int16_t i = 0; i < DB_GET_MAX_MDEX(); ++i) {
      ENTRY e{};
      if (DB_GET_ENTRY(i, &e) && e.type == ENTRY_MACRO) names.push_back(name_text(e.name));
    }
    std::sort(names.begin(), names.end());
    FILE *f = std::fopen(seen.c_str(), "w");
    for (const std::string &n : names) std::fprintf(f, "%s ", n.c_str());
    std::fclose(f);
    DB_END();
    _exit(0);
  }
  ASSERT_TRUE(started.hear());
  usleep(300000);
  kill_and_reap(writer);
  int status = 0;
  ASSERT_EQ(waitpid(loader, &status, 0), loader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // What it loaded is the file as it was before the dead change.
  std::string names;
  for (const auto &m : before.macros) names += std::get<0>(m) + " ";
  std::ifstream in(seen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), names);
  EXPECT_EQ(content(), before);
  EXPECT_FALSE(journal_left());
}

// What morix check reads of a file (DB_READ_IMAGE, under the loading lock) beside programs that
// keep changing it is always a sound file: never a change half done.
TEST_F(CrashSafety, AReaderBesideWritersNeverSeesAChangeHalfDone) {
  dbtest::reset_library();
  ASSERT_TRUE(begin_new());
  workloads()[0].setup(*this);
  end();
  dbtest::reset_library();
  testsupport::Channel stop;
  std::vector<pid_t> writers;
  for (int w = 0; w < 6; ++w) {
    const pid_t child = fork();
    if (child == 0) {
      stop.leave_saying();  // so that the test's end is heard, however it comes
      dbtest::reset_library();
      int changes = 0;
      for (int round = 0; !stop.heard(); ++round) {
        if (!begin()) continue;
        const std::string name = "w" + std::to_string(w);
        if (evtest::define(evtest::events_of_size(200 + 40 * (round % 10), uint8_t(round)),
                           macro_rec(name, "W", uint16_t('A' + w))) >= 0)
          ++changes;
        const int16_t m = find_macro(name);
        if (m != MDEX_NONE && DB_DEL_MACRO(m, 1) == 1) ++changes;
        end();
      }
      _exit(changes > 0 ? 0 : 1);
    }
    writers.push_back(child);
  }
  // A reader that finds the file busy for long gives up (7862), as any loader does: only what was
  // read counts.
  int damaged = 0, checks = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (checks < 500 && std::chrono::steady_clock::now() < until) {
    Bytes image(1 << 20);
    int64_t length = 0;
    DB_SET_FNAME(path().c_str());
    const int32_t got = DB_READ_IMAGE(image.data(), int32_t(image.size()), &length);
    if (got <= 0) {
      EXPECT_EQ(dbtest::errors(), std::vector<int16_t>{MSG_7862});
      continue;
    }
    ++checks;
    image.resize(size_t(got));
    MFILE_HEADER fh{};
    std::memcpy(&fh, image.data(), sizeof fh);
    const int32_t eof = fh.eof;
    image.resize(std::min<size_t>(image.size(), size_t(std::max<int32_t>(eof, 128))));
    for (const auto &p : morix::controller::check_file_bytes(image, length))
      if (p.error) {
        ++damaged;
        ADD_FAILURE() << p.text;
      }
  }
  EXPECT_GT(checks, 20);
  stop.say();
  for (pid_t child : writers) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer changed nothing";
  }
  EXPECT_EQ(damaged, 0);
  EXPECT_EQ(check_errors(), "");
}

}  // namespace
