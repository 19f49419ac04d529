#include "controller/resident.h"

#include <morix/morixdb.h>
#include <morix/morixwh.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "controller/default_file.h"
#include "controller/handed_play.h"
#include "controller/messages.h"
#include "controller/printable.h"
#include "platform/instance_door.h"
#include "platform/x11/x11.h"

namespace morix::controller {
namespace {

namespace door = plat::instance::door;

void drain(int fd) {
  uint64_t n;
  while (read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
  }
}

}  // namespace

Resident::Resident(LiveSession &live, const RunCommand &command) : live_(live) {
  keep_private(command.live.file, !command.new_file);
  // Counted before the door opens: a request that comes at once is a knock after it.
  const uint32_t seen = door::knocks();
  if (!door::open()) return;
  knock_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (knock_fd_ < 0) {
    say("cannot take playbacks from other programs: %s\n", std::strerror(errno));
    door::close();
    return;
  }
  // A thread waits for the knocks and makes the descriptor readable for the program's loop.
  waiter_ = std::thread([this, last = seen]() mutable {
    pthread_setname_np(pthread_self(), "morix-door");
    while (!stopping_.load() && door::wait_for_knock(last)) {
      const uint32_t now = door::knocks();
      if (now == last) continue;
      last = now;
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t w = write(knock_fd_, &one, sizeof one);
    }
  });
  before_ = live_.after_playback;
  live_.after_playback = [this] {
    if (before_) before_();
    playback_ended();
  };
}

Resident::~Resident() {
  if (knock_fd_ < 0) return;
  live_.after_playback = before_;  // the session may outlive this
  if (on_x11_) plat::x11::unwatch_fd(knock_fd_);
  stopping_.store(true);
  door::close();  // wakes the thread
  if (waiter_.joinable()) waiter_.join();
  close(knock_fd_);
}

void Resident::answer_on_x11() {
  if (knock_fd_ < 0) return;
  on_x11_ = true;
  plat::x11::watch_fd(knock_fd_, [this] { answer(); });
}

void Resident::answer() {
  if (knock_fd_ >= 0) drain(knock_fd_);
  door::Request request;
  while (door::take(&request)) carry_out(request.ticket, request.asker, request.bytes);
}

void Resident::carry_out(uint32_t ticket, int32_t asker, const std::string &bytes) {
  auto refuse = [ticket](const std::string &why) {
    door::reply(ticket, encode(PlayReply{PlayReply::Refused, why}), true);
  };
  PlayRequest r;
  if (!decode(bytes, &r)) return refuse("the request is of a kind this morix does not know");
  if (live_.recording()) return refuse("it is recording; end the recording first");
  if (live_.playing() || playing_for_ != 0) return refuse("it is playing another macro");
  uint64_t device = 0, inode = 0;
  if (!DB_HELD_FILE(nullptr, 0, &device, &inode) || device != r.device || inode != r.inode)
    return refuse("it holds another macro file now");
  MACRO_REC rec{};
  if (!DB_GET_MACRO(r.mdex, &rec) || r.name != rec.name)
    return refuse("the macro has changed since it was asked for");

  // Played as a macro key would be: through the engine's queue, with the asker's settings.
  saved_ = live_.options();
  LiveOptions &o = live_.options();
  o.speed = r.speed;
  o.pace = r.pace;
  o.repeat = r.repeat;
  o.play_moves = r.moves;
  std::fprintf(progress(), "morix play (pid %d) asks for \"%s\"\n", asker,
               printable(rec.name).c_str());
  CN_REQ_ACTION(ACT_BEFORE_PLAY, 1);
  if (!CN_REQ_ACTION(ACT_PLAY_MACRO, r.mdex)) {
    live_.options() = saved_;
    door::reply(ticket, encode(PlayReply{PlayReply::Failed, "its request queue is full"}), true);
    return;
  }
  playing_for_ = ticket;
  door::reply(ticket, encode(PlayReply{PlayReply::Playing, ""}), false);
}

void Resident::playback_ended() {
  if (playing_for_ == 0) return;
  const uint32_t ticket = playing_for_;
  playing_for_ = 0;
  live_.options() = saved_;
  const std::string &trouble = live_.playback_trouble();
  door::reply(ticket,
              encode(trouble.empty() ? PlayReply{PlayReply::Played, ""}
                                     : PlayReply{PlayReply::Failed, trouble}),
              true);
}

bool Resident::next_line(std::string *line, const std::function<void()> &pump) {
  for (;;) {
    if (const size_t end = input_.find('\n'); end != std::string::npos) {
      *line = input_.substr(0, end);
      input_.erase(0, end + 1);
      return true;
    }
    if (input_ended_) {
      // The last line without its end, as getline gives it.
      if (input_.empty()) return false;
      *line = std::move(input_);
      input_.clear();
      return true;
    }
    pollfd waits[2] = {{0, POLLIN, 0}, {knock_fd_, POLLIN, 0}};
    if (poll(waits, knock_fd_ >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      input_ended_ = true;
      continue;
    }
    if (knock_fd_ >= 0 && (waits[1].revents & POLLIN)) {
      answer();
      pump();
    }
    if (waits[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      char chunk[4096];
      const ssize_t n = read(0, chunk, sizeof chunk);
      if (n > 0)
        input_.append(chunk, static_cast<size_t>(n));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        input_ended_ = true;
    }
  }
}

}  // namespace morix::controller
