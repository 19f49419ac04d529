/*
 * Exercises plat::instance from the outside: attach() hands back a payload that is private or
 * shared between processes, and a recursive lock guards it. Most of the work happens in child
 * processes, because joining, exiting and being killed are events of a whole program. A child
 * reports its verdict as its exit status, where distinct numbers tell which step went wrong. The
 * parent sets MORIX_INSTANCE before it starts children that are to meet, so they inherit the same
 * name. Pipes put the processes in order: one byte says that a member has attached, another lets
 * it go.
 */
#include "platform/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

using testsupport::exit_status;
using testsupport::spawn;

// Runs in a child so that neither the environment variable nor the attached block remains in the
// test program. The exit status 1 to 4 names the step that failed.
TEST(InstanceTest, PrivateInstanceIsZeroedAndLockIsRecursive) {
  pid_t child = spawn([] {
    setenv("MORIX_INSTANCE", "private", 1);
    auto a = plat::instance::attach("platformtest", 4096, 1);
    if (a.payload == nullptr || a.shared) return 1;
    // Byte 4095 is the last of the 4096 asked for, so this checks the far end of the block as well
    // as its zeroing.
    if (static_cast<char *>(a.payload)[4095] != 0) return 2;
    plat::instance::lock();
    plat::instance::lock();
    // release_all() drops both levels at once and returns the depth, here 2. That number has to be
    // handed back to reacquire(), or the two unlock() calls below would not balance.
    if (plat::instance::release_all() != 2) return 3;
    plat::instance::reacquire(2);
    plat::instance::unlock();
    plat::instance::unlock();
    // Attaching again in the same process gives the block it already has, not a second one.
    if (plat::instance::attach("platformtest", 4096, 1).payload != a.payload) return 4;
    return 0;
  });
  EXPECT_EQ(exit_status(child), 0);
}

TEST(InstanceTest, TwoProcessesShareOneSegmentThatGoesAwayWithTheLast) {
  // The process id in the name keeps test runs that happen side by side out of each other's
  // segment.
  std::string instance = "test-" + std::to_string(getpid());
  setenv("MORIX_INSTANCE", instance.c_str(), 1);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The writer attaches first and so must find the segment fresh. It then blocks on go, which
  // keeps the segment in use until the reader has looked at it.
  pid_t writer = spawn([&] {
    auto a = plat::instance::attach("platformtest", 4096, 7);
    if (!a.shared || !a.fresh) return 1;
    {
      // The inner scope ends before the ready byte is written, so the lock is already free when
      // the parent starts the reader.
      plat::instance::Guard g;
      static_cast<char *>(a.payload)[100] = 42;
    }
    char c = 1;
    if (write(ready[1], &c, 1) != 1) return 2;
    if (read(go[0], &c, 1) != 1) return 3;
    return 0;
  });
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  pid_t reader = spawn([] {
    auto a = plat::instance::attach("platformtest", 4096, 7);
    // 100 marks a failure here because it cannot be mistaken for 42, the value the reader is to
    // find and return.
    if (!a.shared || a.fresh) return 100;
    plat::instance::Guard g;
    return static_cast<int>(static_cast<char *>(a.payload)[100]);
  });
  EXPECT_EQ(exit_status(reader), 42);
  c = 1;
  ASSERT_EQ(write(go[1], &c, 1), 1);
  EXPECT_EQ(exit_status(writer), 0);
  // This must match the name attach() builds: the program name, the effective user id and the
  // instance.
  std::string name = "/morix-platformtest-" + std::to_string(geteuid()) + "-" + instance;
  // Both members have exited normally by now, so the name itself must be gone. ENOENT tells this
  // apart from a segment that exists but cannot be opened.
  EXPECT_EQ(shm_open(name.c_str(), O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ENOENT);
  unsetenv("MORIX_INSTANCE");
}

// The holder keeps a live segment attached with 1 as the third argument while another process asks
// for the same name and size with 2. The second must be given a block that is not shared, since
// the two would read the same bytes differently.
TEST(InstanceTest, AnotherLayoutIsNotShared) {
  std::string instance = "layout-" + std::to_string(getpid());
  setenv("MORIX_INSTANCE", instance.c_str(), 1);
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = spawn([&] {
    plat::instance::attach("platformtest", 4096, 1);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) return 1;
    if (read(go[0], &c, 1) != 1) return 2;
    return 0;
  });
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The exit status is 1 if the segment was shared after all, so 0 is the good answer.
  pid_t other =
      spawn([] { return plat::instance::attach("platformtest", 4096, 2).shared ? 1 : 0; });
  EXPECT_EQ(exit_status(other), 0);
  c = 1;
  ASSERT_EQ(write(go[1], &c, 1), 1);
  EXPECT_EQ(exit_status(holder), 0);
  unsetenv("MORIX_INSTANCE");
}

TEST(InstanceTest, AProgramThatDiesHoldingTheLockDoesNotBlockTheOthers) {
  std::string instance = "dead-" + std::to_string(getpid());
  setenv("MORIX_INSTANCE", instance.c_str(), 1);
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t keeper = spawn([&] {  // keeps the segment alive while the others come and go
    plat::instance::attach("platformtest", 4096, 3);
    char c = 1;
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) return 1;
    return 0;
  });
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // This child is forked directly because it is not meant to return a result: it stops in pause()
  // with the lock held until the parent kills it.
  pid_t holder = fork();
  if (holder == 0) {
    plat::instance::attach("platformtest", 4096, 3);
    plat::instance::lock();
    char d = 1;
    if (write(ready[1], &d, 1) != 1) _exit(1);
    pause();  // killed while holding the lock
    _exit(0);
  }
  // The keeper's byte was consumed by the read above, so this one comes from the holder and proves
  // that it has the lock.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(holder, SIGKILL);
  // Reaping the holder makes sure the process is gone before the taker tries the lock. Otherwise
  // the taker could meet a holder that is still dying.
  waitpid(holder, nullptr, 0);
  pid_t taker = spawn([] {
    auto a = plat::instance::attach("platformtest", 4096, 3);
    // If the lock stayed with the dead process, the taker would wait here for good. Reaching the
    // return is the real check.
    plat::instance::Guard g;
    static_cast<char *>(a.payload)[0] = 7;
    return 0;
  });
  EXPECT_EQ(exit_status(taker), 0);
  c = 1;
  ASSERT_EQ(write(go[1], &c, 1), 1);
  EXPECT_EQ(exit_status(keeper), 0);
  unsetenv("MORIX_INSTANCE");
}

TEST(InstanceTest, ThreadsOfOneProgramExcludeEachOther) {
  pid_t child = spawn([] {
    setenv("MORIX_INSTANCE", "private", 1);
    auto a = plat::instance::attach("platformtest", 4096, 1);
    // The counter starts at 0 because a private payload is zeroed. Both threads use it as a plain
    // long, so the lock is their sole protection.
    auto *counter = static_cast<long *>(a.payload);
    auto work = [counter] {
      for (int i = 0; i < 100000; ++i) {
        plat::instance::Guard outer;
        plat::instance::Guard inner;  // recursive
        // Reading and writing back are separate steps, so two threads inside at once would lose
        // additions. With exclusion, 2 times 100000 rounds give exactly 200000.
        long v = *counter;
        *counter = v + 1;
      }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    return *counter == 200000 ? 0 : 1;
  });
  EXPECT_EQ(exit_status(child), 0);
}

namespace {

// Programs of one instance of "platformtest", each in a process of its own, for the tests below.
class InstanceMembers : public ::testing::Test {
 protected:
  // The test's name is part of the instance name, so two tests of this fixture cannot meet in one
  // segment. The variable has to be set before any member is forked.
  void SetUp() override {
    instance_ = "members-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("MORIX_INSTANCE", instance_.c_str(), 1);
    ASSERT_EQ(pipe(ready_), 0);
  }
  // Killed members get no chance to tidy up, so the segment may still be there and is unlinked by
  // name. When it is already gone, shm_unlink() merely fails, which does not matter here.
  void TearDown() override {
    for (pid_t m : members_) {
      kill(m, SIGKILL);
      waitpid(m, nullptr, 0);
    }
    shm_unlink(segment().c_str());
    close(ready_[0]);
    close(ready_[1]);
    unsetenv("MORIX_INSTANCE");
  }

  // A member that attaches, writes value at byte 0 (when not 0), claims the controller when asked,
  // and waits until it is killed.
  pid_t member(char value, bool controller = false) {
    pid_t pid = fork();
    if (pid == 0) {
      auto a = plat::instance::attach("platformtest", 4096, 9);
      if (value != 0) {
        plat::instance::Guard g;
        static_cast<char *>(a.payload)[0] = value;
      }
      // A member that was not asked to claim reports 1 straight away. One that was reports whether
      // the claim succeeded, and the parent expects 1 in both cases.
      char ok = controller ? (plat::instance::claim_controller(nullptr) ? 1 : 0) : 1;
      if (write(ready_[1], &ok, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char ok = 0;
    // The parent waits for the byte, so when member() returns the child has attached, written its
    // value and made its claim. Tests may rely on that order.
    EXPECT_EQ(read(ready_[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    members_.push_back(pid);
    return pid;
  }

  // Kills and reaps the members, then forgets them. The list must be cleared because TearDown()
  // would otherwise signal process ids that the system may have given to others.
  void kill_all() {
    for (pid_t m : members_) {
      kill(m, SIGKILL);
      waitpid(m, nullptr, 0);
    }
    members_.clear();
  }

  std::string segment() const {
    return "/morix-platformtest-" + std::to_string(geteuid()) + "-" + instance_;
  }

  std::string instance_;
  // One pipe serves all members of a test. That works because member() reads a child's byte before
  // it returns, so the bytes of two members do not mix.
  int ready_[2];
  // The members not yet reaped. A test that reaps one by itself has to take it off this list.
  std::vector<pid_t> members_;
};

}  // namespace

// SIGKILL leaves the segment behind with 42 in it, and the next program must notice that nobody
// lives there any more.
TEST_F(InstanceMembers, AnInstanceWhoseMembersWereAllKilledStartsAfresh) {
  member(42);
  member(0);
  kill_all();
  pid_t next = spawn([] {
    auto a = plat::instance::attach("platformtest", 4096, 9);
    if (!a.shared) return 1;
    if (!a.fresh) return 2;
    // The added 10 keeps the value apart from the codes 1 and 2: a zeroed byte gives 10, while a
    // leftover 42 would give 52.
    return static_cast<int>(static_cast<char *>(a.payload)[0]) + 10;
  });
  EXPECT_EQ(exit_status(next), 10);
}

// A program that must start no instance of its own joins one only while live programs use it.
TEST_F(InstanceMembers, JoiningAnExistingInstanceOnly) {
  // Starts a program that may join but not create, and returns what it saw: 0 for a zeroed private
  // block, the shared byte when it joined, 100 or 101 when something did not agree.
  auto joins = [] {
    return exit_status(spawn([] {
      // The join mode has to be chosen before attach(), which acts on it.
      plat::instance::set_join(plat::instance::Join::Existing);
      auto a = plat::instance::attach("platformtest", 4096, 9);
      if (a.shared != plat::instance::shared()) return 100;
      if (!a.shared) return static_cast<char *>(a.payload)[0] == 0 ? 0 : 101;
      plat::instance::Guard g;
      return static_cast<int>(static_cast<char *>(a.payload)[0]);
    }));
  };
  EXPECT_EQ(joins(), 0) << "none there";
  EXPECT_EQ(shm_open(segment().c_str(), O_RDONLY, 0), -1) << "and none made";
  member(42);
  EXPECT_EQ(joins(), 42) << "one in use";
  kill_all();
  EXPECT_EQ(joins(), 0) << "one whose members were killed";
  EXPECT_EQ(shm_open(segment().c_str(), O_RDONLY, 0), -1) << "which is removed";
}

TEST_F(InstanceMembers, OneLiveControllerPerInstance) {
  const pid_t first = member(0, true);
  // The answer is 0 when the claim succeeded, 1 when it was refused with a holder named, and 2
  // when it was refused without one.
  auto claims = [] {
    return exit_status(spawn([] {
      plat::instance::attach("platformtest", 4096, 9);
      int32_t holder = 0;
      if (plat::instance::claim_controller(&holder)) return 0;
      return holder > 0 ? 1 : 2;
    }));
  };
  int32_t holder = 0;
  // The child works on its own copy of holder, so the comparison with first has to happen inside
  // it, and just the exit status comes back.
  pid_t other = spawn([&] {
    plat::instance::attach("platformtest", 4096, 9);
    return !plat::instance::claim_controller(&holder) && holder == first ? 0 : 1;
  });
  EXPECT_EQ(exit_status(other), 0) << "refused, naming the first";
  member(0);  // keeps the instance while the controller goes
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  // The controller was the first member started and so is the first entry. It was reaped above and
  // must not be signalled again in TearDown().
  members_.erase(members_.begin());
  EXPECT_EQ(claims(), 0) << "a killed controller holds nothing";
}

TEST_F(InstanceMembers, LeavingGivesAZeroedPrivateBlockAtTheSameAddress) {
  member(42);
  pid_t leaver = spawn([] {
    auto a = plat::instance::attach("platformtest", 4096, 9);
    char *p = static_cast<char *>(a.payload);
    if (!a.shared || p[0] != 42) return 1;
    // After leave() the same address holds a private, zeroed block, so pointers taken before stay
    // usable while the shared contents are no longer seen through them.
    plat::instance::leave();
    if (plat::instance::shared() || plat::instance::attach("platformtest", 4096, 9).payload != p)
      return 2;
    if (p[0] != 0) return 3;
    plat::instance::Guard g;
    p[0] = 7;  // its own from now on
    return 0;
  });
  EXPECT_EQ(exit_status(leaver), 0);
  // A third program still finds 42 in the shared segment, so neither the zeroing nor the 7 written
  // by the leaver got through to it.
  pid_t looker = spawn([] {
    auto a = plat::instance::attach("platformtest", 4096, 9);
    plat::instance::Guard g;
    return static_cast<int>(static_cast<char *>(a.payload)[0]);
  });
  EXPECT_EQ(exit_status(looker), 42);
}

namespace {

using plat::fault::Op;

// A call of the shared segment's set-up failing, and what attach() makes of it.
struct SetUpFailure {
  const char *what;
  Op op;
  // Which call of op fails, counted from 1. For ShmOpen, 1 is the attempt to make the segment and
  // 2 the attempt to open the one already there.
  unsigned nth;
  // The errno to fail with. With 0 the operation brings its own, as the Chmod row shows by
  // expecting "Operation not permitted".
  int error;
  // Whether later calls fail as well. The "both ways" row needs this: making reports EEXIST, and
  // then opening has to fail too.
  bool sticky;
  bool member;          // another program uses the segment already (it wrote 42 at byte 0)
  const char *warning;  // on standard error after "shared instance <name>: ", "" for none
  bool shared;          // what this program then works in
  // Also true where the segment could not be made in the first place. It is false in the rows with
  // a member, whose segment must survive another program's failure.
  bool removed;         // the segment is gone afterwards
};

const SetUpFailure kSetUpFailures[] = {
    {"making it", Op::ShmOpen, 1, EACCES, false, false,
     "Permission denied; using a private instance", false, true},
    {"opening the one there", Op::ShmOpen, 2, EACCES, false, true,
     "Permission denied; using a private instance", false, false},
    {"both ways", Op::ShmOpen, 1, EEXIST, true, false, "File exists; using a private instance",
     false, true},
    {"examining the one there", Op::Stat, 1, 0, false, true,
     "not owned by this user with mode 0600; using a private instance", false, false},
    {"setting its mode", Op::Chmod, 1, 0, false, false,
     "Operation not permitted; using a private instance", false, true},
    {"setting its size", Op::ShmSize, 1, 0, false, false,
     "No space left on device; using a private instance", false, true},
    {"mapping it", Op::Map, 1, 0, false, false, "Cannot allocate memory; using a private instance",
     false, true},
    {"mapping the one there", Op::Map, 1, 0, false, true,
     "Cannot allocate memory; using a private instance", false, false},
    // A member that looks dead is no member: the one left starts the instance afresh.
    {"finding its members", Op::Alive, 1, 0, true, true, "", true, false},
};

}  // namespace

TEST_F(InstanceMembers, AFailedSetUpOfTheSegmentIsReportedAndGivesAPrivateInstance) {
  testsupport::TempFolder folder("morix-instance");
  const std::string err = folder.file("stderr");
  for (const SetUpFailure &c : kSetUpFailures) {
    SCOPED_TRACE(c.what);
    if (c.member) member(42);
    const int status = exit_status(spawn([&] {
      // The child's standard error goes to a file, and O_TRUNC empties it so that a row does not
      // see the warning of the row before.
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, 2) != 2) return 100;
      // Armed in the child directly before attach(), so calls made by the member do not count
      // towards nth, and reset right after it.
      plat::fault::arm(c.op, c.nth, plat::fault::Mode::Fail, c.error, c.sticky);
      auto a = plat::instance::attach("platformtest", 4096, 9);
      plat::fault::reset();
      if (a.payload == nullptr) return 101;
      // Bit 0: shared; bit 1: fresh; bit 2: the payload is zero.
      return (a.shared ? 1 : 0) | (a.fresh ? 2 : 0) |
             (static_cast<char *>(a.payload)[0] == 0 ? 4 : 0);
    }));
    // Fresh and zeroed are expected in each row: 2 | 4 = 6 for a private block and 7 for the row
    // that ends up shared. The codes 100 and 101 equal neither.
    EXPECT_EQ(status, (c.shared ? 1 : 0) | 2 | 4);
    std::stringstream said;
    // With an empty file this insertion sets failbit on said and leaves its text empty, which is
    // what the row without a warning expects.
    said << std::ifstream(err).rdbuf();
    const std::string expected =
        *c.warning ? "morix: shared instance " + segment() + ": " + c.warning + "\n" : "";
    EXPECT_EQ(said.str(), expected);
    kill_all();
    if (c.removed) {
      EXPECT_EQ(shm_open(segment().c_str(), O_RDONLY, 0), -1);
      EXPECT_EQ(errno, ENOENT);
    }
    // Removes the segment a row may have left, so that the next one starts with none.
    shm_unlink(segment().c_str());
  }
}
