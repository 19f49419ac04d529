/*
 * Checks the fault injector, which makes a chosen call of an operation fail, either once or from
 * that call on. Some tests ask check() directly; the others make real system calls through
 * plat::os() and look at the result and errno. A table pairs further operations with a small call
 * and the errno expected by default, and one test drives all its rows through the same sequence.
 * Armed faults are shared by the whole process, so the fixture resets them after each test.
 */
#include "platform/fault.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/os.h"
#include "tests/support/temp_folder.h"

using plat::fault::Mode;
using plat::fault::Op;

class FaultTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so no armed fault reaches the next test.
  void TearDown() override { plat::fault::reset(); }
};

TEST_F(FaultTest, NthCallFailsOnceThenDisarms) {
  plat::fault::arm(Op::Alloc, 3);
  EXPECT_FALSE(plat::fault::check(Op::Alloc).fail);
  EXPECT_FALSE(plat::fault::check(Op::Alloc).fail);
  EXPECT_TRUE(plat::fault::check(Op::Alloc).fail);
  EXPECT_FALSE(plat::fault::check(Op::Alloc).fail);
  // fired() counts injected failures, not calls: four checks were made and one failed.
  EXPECT_EQ(plat::fault::fired(Op::Alloc), 1u);
  EXPECT_EQ(plat::fault::fired(Op::Read), 0u);
}

TEST_F(FaultTest, StickyKeepsFailingAndOtherOpsAreUntouched) {
  // The first check passes and those after it fail until disarm. Mode and error code come back
  // just as they were armed.
  plat::fault::arm(Op::Write, 2, Mode::Short, 28, true);
  EXPECT_FALSE(plat::fault::check(Op::Write).fail);
  for (int i = 0; i < 3; ++i) {
    auto o = plat::fault::check(Op::Write);
    EXPECT_TRUE(o.fail);
    EXPECT_EQ(o.mode, Mode::Short);
    EXPECT_EQ(o.error, 28);
  }
  EXPECT_FALSE(plat::fault::check(Op::Read).fail);
  plat::fault::disarm(Op::Write);
  EXPECT_FALSE(plat::fault::check(Op::Write).fail);
}

namespace {

// One call of the seam per kind the injector knows beyond the file transfers: 0 when it worked,
// else -1 with errno.
struct SeamCall {
  Op op;
  int usual;  // errno of an injected failure armed without one
  // A plain function pointer, which the lambdas in the table can fill because they capture
  // nothing. Each call must go through the seam once for its operation, since the test counts
  // calls, and must undo its own effects so that it can be repeated.
  int (*call)();
};

// An empty folder for the calls on paths, gone at exit.
const char *scratch() {
  // Static, so one folder made at first use serves all the calls.
  static testsupport::TempFolder folder("morix-fault");
  return folder.path().c_str();
}

std::string shm_name() {
  // The process id keeps test runs going on at the same time from using each other's segment.
  return "/morix-fault-test-" + std::to_string(getpid());
}

int mapped_and_gone() {
  void *p = plat::os().mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return -1;
  // Unmapped directly rather than through the seam, so that only the operation under test passes
  // the injector.
  return munmap(p, 4096);
}

int unmapped() {
  void *p = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const int rc = plat::os().munmap(p, 4096);
  if (rc != 0) {
    // The cleanup may change errno, which the test reads after the return, so the value from the
    // seam is kept and put back.
    const int error = errno;
    munmap(p, 4096);  // a failed unmap leaves the mapping
    errno = error;
  }
  return rc;
}

int shm_opened() {
  const int fd = plat::os().shm_open(shm_name().c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return -1;
  close(fd);
  return shm_unlink(shm_name().c_str());
}

int shm_sized() {
  const int fd = shm_open(shm_name().c_str(), O_RDWR | O_CREAT, 0600);
  const int rc = plat::os().shm_size(fd, 4096);
  const int error = errno;
  close(fd);
  shm_unlink(shm_name().c_str());
  errno = error;
  return rc;
}

int shm_unlinked() {
  // Closing the descriptor does not remove the segment: its name lasts until it is unlinked, which
  // gives the seam something to remove.
  close(shm_open(shm_name().c_str(), O_RDWR | O_CREAT, 0600));
  const int rc = plat::os().shm_unlink(shm_name().c_str());
  // Saved first, because after a successful unlink the cleanup below finds no segment and sets
  // errno itself.
  const int error = errno;
  shm_unlink(shm_name().c_str());  // a failed unlink leaves the segment
  errno = error;
  return rc;
}

int made_dir() {
  const std::string d = std::string(scratch()) + "/d";
  const int rc = plat::os().mkdir(d.c_str(), 0700);
  const int error = errno;
  // Without this the next call would find the folder there and fail with EEXIST, with no fault
  // armed.
  rmdir(d.c_str());
  errno = error;
  return rc;
}

int chmodded() {
  const int fd = open(scratch(), O_RDONLY | O_DIRECTORY);
  const int rc = plat::os().fchmod(fd, 0700);
  const int error = errno;
  close(fd);
  errno = error;
  return rc;
}

// A watch on the folder, on an inotify descriptor made beside the seam.
int watched() {
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return -1;
  // A successful call returns a watch descriptor rather than 0, so it is mapped to the 0 or -1 the
  // table expects.
  const int rc = plat::os().inotify_add_watch(fd, scratch(), IN_ATTRIB) < 0 ? -1 : 0;
  const int error = errno;
  close(fd);
  errno = error;
  return rc;
}

// The calls are chosen to succeed without lasting effect: renaming a folder to itself changes
// nothing, and signal 0 is checked but not delivered.
const SeamCall kSeamCalls[] = {
    {Op::Stat, EIO,
     [] {
       struct stat st {};
       return plat::os().stat("/", &st);
     }},
    {Op::Access, EACCES, [] { return plat::os().access("/", F_OK); }},
    {Op::Rename, EACCES, [] { return plat::os().rename(scratch(), scratch()); }},
    {Op::MakeDir, EACCES, made_dir},
    {Op::Chmod, EPERM, chmodded},
    {Op::Readlink, EACCES,
     [] {
       char buf[256];
       return plat::os().readlink("/proc/self/exe", buf, sizeof buf) > 0 ? 0 : -1;
     }},
    {Op::ShmOpen, EACCES, shm_opened},
    {Op::ShmSize, ENOSPC, shm_sized},
    {Op::Map, ENOMEM, mapped_and_gone},
    {Op::Unmap, EINVAL, unmapped},
    {Op::ShmUnlink, EACCES, shm_unlinked},
    {Op::Alive, ESRCH, [] { return plat::os().alive(getpid()); }},
    {Op::Signal, EPERM, [] { return plat::os().signal(getpid(), 0); }},
    {Op::Watch, ENOSPC, watched},
};

}  // namespace

// Armed at the second call: once fails that call alone, sticky every call from it on, each with
// the call's usual errno or the one armed.
TEST_F(FaultTest, EveryCallOfTheSeamFailsOnceOrStickyWithItsErrno) {
  for (const SeamCall &c : kSeamCalls) {
    SCOPED_TRACE(static_cast<int>(c.op));
    plat::fault::arm(c.op, 2);
    EXPECT_EQ(c.call(), 0);
    // Cleared so that an errno left by an earlier call cannot pass for the injected one.
    errno = 0;
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(errno, c.usual);
    EXPECT_EQ(c.call(), 0);
    // ETXTBSY is no row's usual errno, so seeing it proves that the armed value is used.
    plat::fault::arm(c.op, 2, Mode::Fail, ETXTBSY, true);
    EXPECT_EQ(c.call(), 0);
    for (int i = 0; i < 2; ++i) {
      errno = 0;
      EXPECT_EQ(c.call(), -1);
      EXPECT_EQ(errno, ETXTBSY);
    }
    plat::fault::disarm(c.op);
    EXPECT_EQ(c.call(), 0);
    // One failure from the first arming and two from the sticky one: arming again does not set the
    // count back.
    EXPECT_EQ(plat::fault::fired(c.op), 3u);
  }
}

TEST_F(FaultTest, AClosingThatFailsStillLetsGoOfTheDescriptor) {
  const int fd = open("/dev/null", O_RDONLY);
  plat::fault::arm(Op::Close, 1);
  errno = 0;
  EXPECT_EQ(plat::os().close(fd), -1);
  EXPECT_EQ(errno, EIO);
  // F_GETFD fails on a closed descriptor. Callers must not close again after an error, as the
  // number may already belong to another file.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "still open";
}

TEST_F(FaultTest, AShortReadlinkGivesTheFirstHalfOfTheName) {
  char whole[256], cut[256];
  const ssize_t n = plat::os().readlink("/proc/self/exe", whole, sizeof whole);
  // At least two characters are needed for the half to hold one.
  ASSERT_GT(n, 1);
  plat::fault::arm(Op::Readlink, 1, Mode::Short);
  EXPECT_EQ(plat::os().readlink("/proc/self/exe", cut, sizeof cut), n / 2);
  // readlink writes no terminating zero, so both strings are built with an explicit length.
  EXPECT_EQ(std::string(cut, size_t(n / 2)), std::string(whole, size_t(n / 2)));
}

// The injector goes in front of whatever seam is installed, and reset() puts that one back.
TEST_F(FaultTest, TheInjectorWrapsTheSeamInUse) {
  struct Counting : plat::OsWrapper {
    using OsWrapper::OsWrapper;
    int stat(const char *path, struct stat *st) override {
      ++stats;
      return OsWrapper::stat(path, st);
    }
    int stats = 0;
  } counting(plat::posix_os());
  EXPECT_EQ(plat::set_os(&counting), &plat::posix_os());
  struct stat st {};
  plat::fault::arm(Op::Stat, 2);
  // Arming alone changes what plat::os() returns: the injector now stands in front of the counting
  // seam.
  EXPECT_NE(&plat::os(), &counting);
  EXPECT_EQ(plat::os().stat("/", &st), 0);
  EXPECT_EQ(plat::os().stat("/", &st), -1);
  EXPECT_EQ(counting.stats, 1) << "a failed call goes no further than the injector";
  plat::fault::reset();
  EXPECT_EQ(&plat::os(), &counting);
  // A null pointer brings back the POSIX seam. This must happen before the test ends, because
  // counting is a local object.
  EXPECT_EQ(plat::set_os(nullptr), &counting);
  EXPECT_EQ(&plat::os(), &plat::posix_os());
}
