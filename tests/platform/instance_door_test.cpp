// The door to the live controller of a shared instance: programs of the instance, each a process
// of its own, post requests to the keeper, which takes and answers them; withdrawn requests, a
// busy door, askers and keepers that die.
#include "platform/instance_door.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/instance.h"

namespace door = plat::instance::door;

namespace {

// A program of the instance in a child process that does what the test tells it, one letter at a
// time, and answers each with two numbers.
class Program {
 public:
  explicit Program(bool keeper) {
    if (pipe(commands_) != 0 || pipe(answers_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) _exit(serve(keeper));
    close(commands_[0]);
    close(answers_[1]);
    EXPECT_EQ(receive().first, 1) << "the program could not join the instance";
  }
  ~Program() { end(); }

  pid_t pid() const { return pid_; }
  void send(char command) { ASSERT_EQ(write(commands_[1], &command, 1), 1); }
  // The answer to the command sent last; {-1, -1} when none comes within 5 seconds.
  std::pair<int, int> receive() {
    pollfd p{answers_[0], POLLIN, 0};
    int values[2] = {-1, -1};
    if (poll(&p, 1, 5000) == 1 && read(answers_[0], values, sizeof values) != sizeof values)
      values[0] = values[1] = -1;
    return {values[0], values[1]};
  }
  std::pair<int, int> ask(char command) {
    send(command);
    return receive();
  }
  void kill_it() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void end() {
    if (pid_ <= 0) return;
    send('x');
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    close(commands_[1]);
    close(answers_[0]);
  }

 private:
  int serve(bool keeper) {
    plat::instance::attach("doortest", 4096, 3);
    int ok = plat::instance::shared() ? 1 : 0;
    if (keeper && ok) ok = door::open() ? 1 : 0;
    answer(ok, 0);
    uint32_t ticket = 0, taken = 0, seen = 0, knocks = 0;
    for (char c; read(commands_[0], &c, 1) == 1;) {
      switch (c) {
        case 'p': {  // post
          int32_t to = 0;
          const door::Posted p = door::post("request of " + std::to_string(getpid()), &ticket, &to);
          seen = 0;
          answer(static_cast<int>(p), to);
          break;
        }
        case 'w':  // withdraw
          answer(door::withdraw(ticket) ? 1 : 0, 0);
          break;
        case 't': {  // take
          door::Request r;
          const bool got = door::take(&r);
          if (got) taken = r.ticket;
          const bool bytes_right = r.bytes == "request of " + std::to_string(r.asker);
          answer(got ? (bytes_right ? 1 : 2) : 0, r.asker);
          break;
        }
        case 'r':  // a reply, then the last one
        case 'l':
          door::reply(taken, c == 'r' ? "partial" : "done", c == 'l');
          answer(1, 0);
          break;
        case 'h': {  // hear
          std::string bytes;
          const door::Heard h = door::wait_reply(ticket, &seen, &bytes, 2000);
          answer(static_cast<int>(h), bytes == "done" ? 2 : bytes == "partial" ? 1 : 0);
          break;
        }
        case 'n':  // note the knocks
          knocks = door::knocks();
          answer(1, 0);
          break;
        case 'W':  // wait for a knock after those noted
          door::wait_for_knock(knocks);
          answer(door::knocks() != knocks ? 1 : 0, 0);
          break;
        case 'k':
          answer(door::keeper(), 0);
          break;
        case 'c':
          door::close();
          answer(1, 0);
          break;
        case 'x':
          return 0;
      }
    }
    return 0;
  }
  void answer(int a, int b) {
    const int values[2] = {a, b};
    if (write(answers_[1], values, sizeof values) != sizeof values) _exit(3);
  }

  pid_t pid_ = -1;
  int commands_[2] = {-1, -1}, answers_[2] = {-1, -1};
};

constexpr int kYes = static_cast<int>(door::Posted::Yes);
constexpr int kNoKeeper = static_cast<int>(door::Posted::NoKeeper);
constexpr int kBusy = static_cast<int>(door::Posted::Busy);
constexpr int kReply = static_cast<int>(door::Heard::Reply);
constexpr int kLast = static_cast<int>(door::Heard::Last);
constexpr int kNothing = static_cast<int>(door::Heard::Nothing);
constexpr int kGone = static_cast<int>(door::Heard::Gone);

class Door : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = "door-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("MORIX_INSTANCE", instance_.c_str(), 1);
  }
  void TearDown() override {
    shm_unlink(("/morix-doortest-" + std::to_string(geteuid()) + "-" + instance_).c_str());
    setenv("MORIX_INSTANCE", "private", 1);
  }
  std::string instance_;
};

}  // namespace

TEST_F(Door, ARequestAndItsRepliesGoBetweenTwoPrograms) {
  Program keeper(true), asker(false);
  EXPECT_EQ(asker.ask('k').first, keeper.pid());
  keeper.ask('n');
  keeper.send('W');  // sleeps until the knock
  EXPECT_EQ(asker.ask('p'), std::make_pair(kYes, static_cast<int>(keeper.pid())));
  EXPECT_EQ(keeper.receive().first, 1) << "the keeper woke at the knock";
  EXPECT_EQ(asker.ask('h').first, kNothing) << "nothing answered yet";
  EXPECT_EQ(keeper.ask('t'), std::make_pair(1, static_cast<int>(asker.pid())));
  EXPECT_EQ(keeper.ask('t').first, 0) << "a request is taken once";
  keeper.ask('r');
  EXPECT_EQ(asker.ask('h'), std::make_pair(kReply, 1));
  asker.send('h');  // waits for the next reply
  keeper.ask('l');
  EXPECT_EQ(asker.receive(), std::make_pair(kLast, 2));
  // Answered: the door is free for the next request.
  EXPECT_EQ(asker.ask('p').first, kYes);
}

TEST_F(Door, AWithdrawnRequestIsNeverTakenAndABusyDoorNamesItsAsker) {
  Program keeper(true), first(false), second(false);
  EXPECT_EQ(first.ask('p').first, kYes);
  EXPECT_EQ(second.ask('p'), std::make_pair(kBusy, static_cast<int>(first.pid())));
  EXPECT_EQ(first.ask('w').first, 1);
  EXPECT_EQ(keeper.ask('t').first, 0) << "withdrawn";
  EXPECT_EQ(second.ask('p').first, kYes);
  EXPECT_EQ(keeper.ask('t'), std::make_pair(1, static_cast<int>(second.pid())));
  EXPECT_EQ(second.ask('w').first, 0) << "taken already";
  // An asker that died while its request was being answered is in nobody's way.
  second.kill_it();
  EXPECT_EQ(first.ask('p').first, kYes);
  EXPECT_EQ(keeper.ask('t'), std::make_pair(1, static_cast<int>(first.pid())));
}

TEST_F(Door, AnAskerFindsOutWhenTheKeeperClosesOrDies) {
  Program keeper(true), asker(false);
  EXPECT_EQ(asker.ask('p').first, kYes);
  keeper.ask('t');
  asker.send('h');
  keeper.ask('c');
  EXPECT_EQ(asker.receive().first, kGone) << "closed before the last reply";
  EXPECT_EQ(asker.ask('k').first, 0);
  EXPECT_EQ(asker.ask('p').first, kNoKeeper);

  keeper.end();  // its claim goes with it
  Program next(true);
  EXPECT_EQ(asker.ask('p').first, kYes);
  next.ask('t');
  asker.send('h');
  next.kill_it();
  EXPECT_EQ(asker.receive().first, kGone) << "died before the last reply";
  EXPECT_EQ(asker.ask('k').first, 0);
}

TEST_F(Door, OnlyTheControllerOfASharedInstanceOpensIt) {
  Program keeper(true);
  EXPECT_EQ(Program(false).ask('k').first, keeper.pid());
  // Another program cannot open it while the controller lives.
  pid_t child = fork();
  if (child == 0) {
    plat::instance::attach("doortest", 4096, 3);
    _exit(door::open() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  child = fork();
  if (child == 0) {
    setenv("MORIX_INSTANCE", "private", 1);
    plat::instance::attach("doortest", 4096, 3);
    uint32_t ticket = 0;
    int32_t to = 0;
    _exit(!door::open() && door::keeper() == 0 &&
                  door::post("x", &ticket, &to) == door::Posted::NoKeeper
              ? 0
              : 1);
  }
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a private instance has no door";
}
