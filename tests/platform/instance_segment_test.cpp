// Making the shared segment: a program that died or stopped while making it leaves nothing that
// keeps the others from sharing, and a segment of another build is refused at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/fault.h"
#include "platform/instance.h"
#include "tests/platform/instance_programs.h"
#include "tests/support/channel.h"

using instancetest::attach;
using instancetest::attached_as;
using instancetest::InstancePrograms;
using instancetest::ReusedPid;
using instancetest::StopBefore;
using testsupport::Channel;

namespace {

// One byte from a child, or -1 when none comes.
int hear_byte(const Channel &c) {
  pollfd p{c.fd[0], POLLIN, 0};
  unsigned char b = 0;
  return poll(&p, 1, 30000) == 1 && read(c.fd[0], &b, 1) == 1 ? b : -1;
}

void say_byte(const Channel &c, int value) {
  const unsigned char b = static_cast<unsigned char>(value);
  if (write(c.fd[1], &b, 1) != 1) _exit(101);
}

// A maker of the segment that stopped part way, and what became of it.
struct Unfinished {
  const char *what;
  bool at_birth;  // stopped by the fault injector just before its first write, which writes itself
  StopBefore::Call call;  // else stopped just before this call
  enum Fate { Killed, Reused, Stopped } fate;
};

const Unfinished kUnfinished[] = {
    {"killed before it wrote itself", true, StopBefore::Write, Unfinished::Killed},
    {"killed before it gave the segment its size", false, StopBefore::ShmSize, Unfinished::Killed},
    {"killed before it made the segment ready", false, StopBefore::Map, Unfinished::Killed},
    {"whose pid another process has now", false, StopBefore::Map, Unfinished::Reused},
    {"stopped while making it", false, StopBefore::Map, Unfinished::Stopped},
};

}  // namespace

TEST_F(InstancePrograms, ASegmentWhoseMakerDiedUnfinishedIsMadeAgainAtOnce) {
  for (const Unfinished &c : kUnfinished) {
    SCOPED_TRACE(c.what);
    const pid_t maker = start(0, [&] {
      if (c.at_birth)
        plat::fault::arm_stop(1);
      else
        plat::set_os(new StopBefore(c.call));
      attach();
      return 0;
    });
    ASSERT_TRUE(stopped(maker));
    if (c.fate == Unfinished::Killed) kill_child(maker);
    Channel attached, go;
    const pid_t next = start(1, [&] {
      if (c.fate == Unfinished::Reused) plat::set_os(new ReusedPid(maker));
      auto a = attach();
      if (a.shared) {
        plat::instance::Guard g;
        static_cast<char *>(a.payload)[0] = 42;
      }
      say_byte(attached, attached_as(a));
      return go.hear() ? 0 : 1;
    });
    const int how = hear_byte(attached);
    if (c.fate == Unfinished::Stopped) {
      EXPECT_EQ(how, 2) << "private";
      EXPECT_EQ(said(1),
                warning("process " + std::to_string(maker) + ", which is making it, is stopped"));
    } else {
      EXPECT_EQ(how, 3) << "shared, made afresh";
      EXPECT_EQ(said(1), "");
      // What it made is whole: another program shares it.
      const pid_t joiner = start(2, [] {
        auto a = attach();
        plat::instance::Guard g;
        return a.shared && !a.fresh ? static_cast<char *>(a.payload)[0] : 100;
      });
      EXPECT_EQ(finish(joiner), 42);
    }
    go.say();
    EXPECT_EQ(finish(next), 0);
    kill_child(maker);
    shm_unlink(segment().c_str());
  }
}

// Taken for dead while it was only slow, a maker finds its segment gone once it is ready, and joins
// the one made in its place.
TEST_F(InstancePrograms, AMakerWhoseSegmentWasMadeAgainJoinsTheNewOne) {
  const pid_t maker = start(0, [] {
    plat::set_os(new StopBefore(StopBefore::Write));
    auto a = attach();
    plat::instance::Guard g;
    return a.shared && !a.fresh ? static_cast<char *>(a.payload)[0] : 100 + attached_as(a);
  });
  ASSERT_TRUE(stopped(maker));
  Channel attached, go;
  const pid_t next = start(1, [&] {
    auto a = attach();
    if (a.shared) {
      plat::instance::Guard g;
      static_cast<char *>(a.payload)[0] = 42;
    }
    say_byte(attached, attached_as(a));
    return go.hear() ? 0 : 1;
  });
  EXPECT_EQ(hear_byte(attached), 3);
  kill(maker, SIGCONT);
  EXPECT_EQ(finish(maker), 42);
  go.say();
  EXPECT_EQ(finish(next), 0);
  EXPECT_EQ(said(0), "");
}

TEST_F(InstancePrograms, ASegmentOfAnotherSizeIsRefusedAtOnce) {
  Channel attached, go;
  const pid_t other = start(0, [&] {
    plat::instance::attach("platformtest", instancetest::kPayload * 2, instancetest::kLayout);
    attached.say();
    return go.hear() ? 0 : 1;
  });
  ASSERT_TRUE(attached.hear());
  const pid_t next = start(1, [] { return attached_as(attach()); });
  EXPECT_EQ(finish(next), 2);
  EXPECT_EQ(said(1), warning("segment has another size (another version of the library?)"));
  go.say();
  EXPECT_EQ(finish(other), 0);
}
