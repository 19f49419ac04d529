// The instance lock across programs and threads: writers alone, readers together, a holder that
// died or whose pid is another's now is taken over, one that stays stopped is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance.h"
#include "tests/platform/instance_programs.h"
#include "tests/support/channel.h"
#include "tests/support/process.h"

using instancetest::attach;
using instancetest::attached_as;
using instancetest::InstancePrograms;
using instancetest::ReusedPid;
using plat::instance::Guard;
using plat::instance::SharedGuard;
using testsupport::Channel;

namespace {

// What a holder of the lock does once it holds it, and what the program that wants it then gets.
struct Holding {
  const char *what;
  bool holder_reads;
  enum Fate { Killed, Reused, Stopped } fate;
  bool taker_reads;
  bool left_behind;  // the taker goes on with a private instance, and says so
};

const Holding kGone[] = {
    {"a writer that was killed", false, Holding::Killed, false, false},
    {"a writer whose pid another process has now", false, Holding::Reused, false, false},
    {"a reader that was killed", true, Holding::Killed, false, false},
    {"a reader whose pid another process has now", true, Holding::Reused, false, false},
    {"a stopped reader, to another reader", true, Holding::Stopped, true, false},
};

const Holding kStopped[] = {
    {"a stopped writer, to a writer", false, Holding::Stopped, false, true},
    {"a stopped writer, to a reader", false, Holding::Stopped, true, true},
    {"a stopped reader, to a writer", true, Holding::Stopped, false, true},
};

class InstanceLock : public InstancePrograms {
 protected:
  // A member that writes 42 at byte 0, takes the lock when told, and then stops or waits.
  pid_t holder(const Holding &c, Channel &attached, Channel &go, Channel &holds) {
    return start(0, [&] {
      auto a = attach();
      {
        Guard g;
        static_cast<char *>(a.payload)[0] = 42;
      }
      attached.say();
      if (!go.hear()) return 1;
      if (c.holder_reads)
        plat::instance::lock_shared();
      else
        plat::instance::lock();
      holds.say();
      if (c.fate == Holding::Stopped) kill(getpid(), SIGSTOP);
      pause();
      return 0;
    });
  }

  // The program that wants the lock, a member already: 1 when it got it in the shared instance
  // (and saw 42), 2 when it went on alone (its block zeroed).
  void run(const Holding &c) {
    SCOPED_TRACE(c.what);
    Channel h_attached, h_go, h_holds, t_attached, t_go;
    const pid_t h = holder(c, h_attached, h_go, h_holds);
    ASSERT_TRUE(h_attached.hear());
    const pid_t t = start(1, [&] {
      auto a = attach();
      if (!a.shared) return 90;
      t_attached.say();
      if (!t_go.hear()) return 91;
      if (c.fate == Holding::Reused) plat::set_os(new ReusedPid(h));
      const char seen = [&] {
        if (c.taker_reads) {
          SharedGuard s;
          return static_cast<char *>(a.payload)[0];
        }
        Guard g;
        return static_cast<char *>(a.payload)[0];
      }();
      if (plat::instance::shared()) return seen == 42 ? 1 : 92;
      return seen == 0 ? 2 : 93;
    });
    ASSERT_TRUE(t_attached.hear());
    h_go.say();
    ASSERT_TRUE(h_holds.hear());
    if (c.fate == Holding::Killed) kill_child(h);
    if (c.fate == Holding::Stopped) {
      ASSERT_TRUE(stopped(h));
    }
    t_go.say();
    EXPECT_EQ(finish(t), c.left_behind ? 2 : 1);
    EXPECT_EQ(said(1), c.left_behind ? warning("process " + std::to_string(h) +
                                               " holds its lock and is stopped")
                                     : "");
    kill_child(h);
    shm_unlink(segment().c_str());
  }
};

}  // namespace

TEST_F(InstanceLock, AHolderThatIsGoneIsTakenOverAndAStoppedReaderKeepsNoReaderOut) {
  for (const Holding &c : kGone) run(c);
}

TEST_F(InstanceLock, AProgramThatWaitsForAStoppedHolderGoesOnAloneAfterTwoSeconds) {
  for (const Holding &c : kStopped) run(c);
}

// Left behind, a program keeps working in its own block, and ends without waiting; the others
// still share what they had once the holder goes on.
TEST_F(InstanceLock, AProgramLeftBehindWorksAloneAndTheSharedDataStays) {
  Channel attached, go, holds, goes_on, released;
  const pid_t h = start(0, [&] {
    auto a = attach();
    {
      Guard g;
      static_cast<char *>(a.payload)[0] = 42;
    }
    attached.say();
    if (!go.hear()) return 1;
    plat::instance::lock();
    holds.say();
    kill(getpid(), SIGSTOP);
    plat::instance::unlock();
    released.say();
    return goes_on.hear() ? 0 : 2;
  });
  ASSERT_TRUE(attached.hear());
  Channel t_attached, t_go;
  const pid_t t = start(1, [&] {
    auto a = attach();
    char *p = static_cast<char *>(a.payload);
    if (!a.shared) return 90;
    t_attached.say();
    if (!t_go.hear()) return 91;
    {
      Guard g;
      if (plat::instance::shared() || p[0] != 0) return 92;
      p[0] = 7;
    }
    SharedGuard s;
    return p[0] == 7 && attach().payload == p ? 0 : 93;
  });
  ASSERT_TRUE(t_attached.hear());
  go.say();
  ASSERT_TRUE(holds.hear());
  ASSERT_TRUE(stopped(h));
  t_go.say();
  EXPECT_EQ(finish(t), 0);
  EXPECT_EQ(said(1), warning("process " + std::to_string(h) + " holds its lock and is stopped"));
  kill(h, SIGCONT);
  ASSERT_TRUE(released.hear());
  const pid_t joiner = start(2, [] {
    auto a = attach();
    SharedGuard s;
    return a.shared && !a.fresh ? static_cast<char *>(a.payload)[0] : 100;
  });
  EXPECT_EQ(finish(joiner), 42);
  goes_on.say();
  EXPECT_EQ(finish(h), 0);
}

TEST_F(InstanceLock, AProgramThatStartsBesideAStoppedHolderStartsAlone) {
  Channel holds;
  const pid_t h = start(0, [&] {
    attach();
    plat::instance::lock();
    holds.say();
    kill(getpid(), SIGSTOP);
    return 0;
  });
  ASSERT_TRUE(holds.hear());
  ASSERT_TRUE(stopped(h));
  const pid_t t = start(1, [] { return attached_as(attach()); });
  EXPECT_EQ(finish(t), 2) << "private, zero-filled";
  EXPECT_EQ(said(1), warning("process " + std::to_string(h) + " holds its lock and is stopped"));
  kill_child(h);
}

namespace {

// Two counters that writers change one after the other under the lock: a reader that ever sees
// them differ, or a final count short of every increment, shows that a writer was not alone.
struct Counters {
  uint64_t a, b;
  uint64_t writers_done;
};

uint64_t peek(uint64_t &v) {
  return std::atomic_ref<uint64_t>(v).load(std::memory_order_relaxed);
}
void poke(uint64_t &v, uint64_t to) {
  std::atomic_ref<uint64_t>(v).store(to, std::memory_order_relaxed);
}

constexpr int kWriters = 2;
constexpr int kReaders = 4;
constexpr uint64_t kIncrements = 20000;

void write_counters(Counters &c) {
  for (uint64_t i = 0; i < kIncrements; ++i) {
    Guard g;
    poke(c.a, peek(c.a) + 1);
    for (int spin = 0; spin < 20; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
    if (i % 64 == 0) {
      SharedGuard inner;  // a read inside a write is that write
      poke(c.b, peek(c.a) - 1);
    }
    poke(c.b, peek(c.b) + 1);
  }
  Guard g;
  poke(c.writers_done, peek(c.writers_done) + 1);
}

// 0 when every look saw both counters equal.
int read_counters(Counters &c) {
  for (uint64_t looks = 0;; ++looks) {
    SharedGuard s;
    const uint64_t a = peek(c.a);
    if (looks % 16 == 0) {
      SharedGuard nested;
      if (peek(c.b) != a) return 1;
    }
    if (peek(c.b) != a) return 1;
    if (peek(c.writers_done) == kWriters) return 0;
  }
}

}  // namespace

TEST_F(InstancePrograms, WritersOfSeveralProgramsAreAloneAndTheirReadersSeeNoHalfChange) {
  Channel attached, go, done;
  // Keeps the segment while the others come and go, and counts at the end.
  const pid_t keeper = start(99, [&] {
    go.leave_saying();
    auto a = attach();
    attached.say();
    if (!done.hear()) return 1;
    auto &c = *static_cast<Counters *>(a.payload);
    Guard g;
    return peek(c.a) == kWriters * kIncrements && peek(c.b) == peek(c.a) ? 0 : 2;
  });
  ASSERT_TRUE(attached.hear());
  std::vector<pid_t> programs;
  for (int i = 0; i < kWriters + kReaders; ++i) {
    programs.push_back(start(i, [&, i] {
      auto a = attach();
      if (!a.shared || a.fresh) return 90;
      attached.say();
      go.leave_saying();
      go.hear();  // the test closes its end: everyone goes at once
      auto &c = *static_cast<Counters *>(a.payload);
      if (i < kWriters) {
        write_counters(c);
        return 0;
      }
      return read_counters(c);
    }));
  }
  for (size_t i = 0; i < programs.size(); ++i) ASSERT_TRUE(attached.hear());
  go.leave_saying();
  for (pid_t p : programs) EXPECT_EQ(finish(p), 0);
  done.say();
  EXPECT_EQ(finish(keeper), 0);
}

TEST(InstanceThreads, WritersOfOneProgramAreAloneAndItsReadersSeeNoHalfChange) {
  for (const char *instance : {"private", "shared"}) {
    SCOPED_TRACE(instance);
    const std::string name =
        std::string(instance) == "private" ? "private" : "threads-" + std::to_string(getpid());
    const pid_t child = testsupport::spawn([&] {
      setenv("MORIX_INSTANCE", name.c_str(), 1);
      auto a = attach();
      auto &c = *static_cast<Counters *>(a.payload);
      std::atomic<int> failures{0};
      std::vector<std::thread> threads;
      for (int i = 0; i < kWriters; ++i) threads.emplace_back([&] { write_counters(c); });
      for (int i = 0; i < kReaders; ++i)
        threads.emplace_back([&] { failures += read_counters(c); });
      for (auto &t : threads) t.join();
      Guard g;
      if (failures != 0) return 1;
      return peek(c.a) == kWriters * kIncrements && peek(c.b) == peek(c.a) ? 0 : 2;
    });
    EXPECT_EQ(testsupport::exit_status(child), 0);
  }
}

TEST(InstanceThreads, AWriteAskedForInsideAReadEndsTheProgram) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("MORIX_INSTANCE", "private", 1);
    attach();
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    SharedGuard s;
    Guard g;  // would wait for its own read for ever
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
}
