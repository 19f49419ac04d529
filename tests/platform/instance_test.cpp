#include "platform/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <csignal>
#include <string>
#include <thread>

#include "tests/support/process.h"

using testsupport::exit_status;
using testsupport::spawn;

TEST(InstanceTest, PrivateInstanceIsZeroedAndLockIsRecursive) {
  pid_t child = spawn([] {
    setenv("MORIX_INSTANCE", "private", 1);
    auto a = plat::instance::attach("platformtest", 4096, 1);
    if (a.payload == nullptr || a.shared) return 1;
    if (static_cast<char *>(a.payload)[4095] != 0) return 2;
    plat::instance::lock();
    plat::instance::lock();
    if (plat::instance::release_all() != 2) return 3;
    plat::instance::reacquire(2);
    plat::instance::unlock();
    plat::instance::unlock();
    if (plat::instance::attach("platformtest", 4096, 1).payload != a.payload) return 4;
    return 0;
  });
  EXPECT_EQ(exit_status(child), 0);
}

TEST(InstanceTest, TwoProcessesShareOneSegmentThatGoesAwayWithTheLast) {
  std::string instance = "test-" + std::to_string(getpid());
  setenv("MORIX_INSTANCE", instance.c_str(), 1);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = spawn([&] {
    auto a = plat::instance::attach("platformtest", 4096, 7);
    if (!a.shared || !a.fresh) return 1;
    {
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
    if (!a.shared || a.fresh) return 100;
    plat::instance::Guard g;
    return static_cast<int>(static_cast<char *>(a.payload)[100]);
  });
  EXPECT_EQ(exit_status(reader), 42);
  c = 1;
  ASSERT_EQ(write(go[1], &c, 1), 1);
  EXPECT_EQ(exit_status(writer), 0);
  std::string name = "/morix-platformtest-" + std::to_string(geteuid()) + "-" + instance;
  EXPECT_EQ(shm_open(name.c_str(), O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ENOENT);
  unsetenv("MORIX_INSTANCE");
}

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
  pid_t other = spawn([] { return plat::instance::attach("platformtest", 4096, 2).shared ? 1 : 0; });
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
  pid_t holder = fork();
  if (holder == 0) {
    plat::instance::attach("platformtest", 4096, 3);
    plat::instance::lock();
    char d = 1;
    if (write(ready[1], &d, 1) != 1) _exit(1);
    pause();  // killed while holding the lock
    _exit(0);
  }
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  pid_t taker = spawn([] {
    auto a = plat::instance::attach("platformtest", 4096, 3);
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
    auto *counter = static_cast<long *>(a.payload);
    auto work = [counter] {
      for (int i = 0; i < 100000; ++i) {
        plat::instance::Guard outer;
        plat::instance::Guard inner;  // recursive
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
