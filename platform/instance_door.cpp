/*
 * Carries one request at a time from an asking process to the keeper process through a DoorState
 * in shared memory, and replies back the same way. Changes to the phase, ticket and buffers run
 * inside with_door, and the phase decides which side may act next. Sleeping happens outside that
 * lock on two counters, knocks and replies, so a waiter must read the counter before it looks at
 * the door and then sleep on the value it read.
 */
#include "platform/instance_door.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/os.h"

namespace plat::instance::door {
namespace {

using detail::DoorState;

// A stopped process still counts as alive here; only Life::Dead frees its place.
bool alive(const detail::Member &m) {
  return m.pid != 0 && detail::life_of(m.pid, m.start_time) != detail::Life::Dead;
}

bool mine(const detail::Member &m) {
  const detail::Member me = detail::this_process();
  return m.pid == me.pid && m.start_time == me.start_time;
}

// Whether the request in the door still stands in the way of another: posted or being answered,
// by an asker that is still there.
bool occupied(const DoorState &d) {
  return (d.phase == detail::kDoorPosted || d.phase == detail::kDoorTaken) && alive(d.asker);
}

// The count rises before the wake, so a thread about to sleep on the old value returns at once
// instead of missing it.
void wake(std::atomic<uint32_t> &word) {
  word.fetch_add(1);
  os().futex_wake(&word, INT_MAX);
}

}  // namespace

bool open() {
  int32_t holder = 0;
  if (!claim_controller(&holder)) return false;
  bool opened = false;
  detail::with_door([&](DoorState &d) {
    d.keeper = detail::this_process();
    // What an earlier keeper left unanswered is no request of this one.
    if (d.phase == detail::kDoorPosted || d.phase == detail::kDoorTaken)
      d.phase = detail::kDoorFree;
    // Stays false for a private instance: claim_controller succeeds there, but with_door does not
    // run the call.
    opened = true;
  });
  return opened;
}

void close() {
  detail::with_door([](DoorState &d) {
    if (mine(d.keeper)) d.keeper = detail::Member{};
  });
  // Also when this process was left behind meanwhile: its waiting thread waits on these words.
  if (DoorState *d = detail::door_words()) {
    wake(d->knocks);
    wake(d->replies);
  }
}

uint32_t knocks() {
  DoorState *d = detail::door_words();
  return d ? d->knocks.load() : 0;
}

// True does not promise a request: closing the door also wakes the sleeper, so the caller looks
// with take() and calls again with a newer count.
bool wait_for_knock(uint32_t seen) {
  DoorState *d = detail::door_words();
  if (d == nullptr) return false;
  os().futex_wait(&d->knocks, seen, nullptr);
  return true;
}

bool take(Request *request) {
  bool taken = false;
  detail::with_door([&](DoorState &d) {
    if (!mine(d.keeper) || d.phase != detail::kDoorPosted) return;
    request->ticket = d.ticket;
    request->asker = d.asker.pid;
    request->bytes.assign(reinterpret_cast<const char *>(d.request), d.request_size);
    d.phase = detail::kDoorTaken;
    taken = true;
  });
  return taken;
}

void reply(uint32_t ticket, const std::string &bytes, bool last) {
  detail::with_door([&](DoorState &d) {
    if (d.ticket != ticket || d.phase != detail::kDoorTaken) return;
    // A longer reply is cut to the buffer: 600 bytes go out as 512.
    d.reply_size = static_cast<uint32_t>(std::min(bytes.size(), kMaxBytes));
    std::memcpy(d.reply, bytes.data(), d.reply_size);
    if (last) d.phase = detail::kDoorAnswered;
    wake(d.replies);
  });
}

int32_t keeper() {
  int32_t pid = 0;
  detail::with_door([&](DoorState &d) {
    if (alive(d.keeper)) pid = d.keeper.pid;
  });
  return pid;
}

Posted post(const std::string &bytes, uint32_t *ticket, int32_t *to) {
  if (bytes.size() > kMaxBytes) return Posted::TooLong;
  Posted result = Posted::NoKeeper;
  detail::with_door([&](DoorState &d) {
    if (!alive(d.keeper)) return;
    if (occupied(d)) {
      *to = d.asker.pid;
      result = Posted::Busy;
      return;
    }
    // Ticket 0 means no request, so the count wraps from 4294967295 to 1.
    if (++d.next_ticket == 0) d.next_ticket = 1;
    d.ticket = d.next_ticket;
    d.asker = detail::this_process();
    d.request_size = static_cast<uint32_t>(bytes.size());
    std::memcpy(d.request, bytes.data(), bytes.size());
    d.reply_size = 0;
    d.phase = detail::kDoorPosted;
    *ticket = d.ticket;
    *to = d.keeper.pid;
    result = Posted::Yes;
    wake(d.knocks);
  });
  return result;
}

Heard wait_reply(uint32_t ticket, uint32_t *seen, std::string *bytes, int timeout_ms) {
  // Fixed once, so that early wakes and repeated slices do not lengthen the wait.
  const int64_t deadline = clock::monotonic_ns() + int64_t{timeout_ms} * 1000000;
  for (;;) {
    Heard heard = Heard::Gone;
    uint32_t replies = 0;
    const bool shared = detail::with_door([&](DoorState &d) {
      replies = d.replies.load();
      if (d.ticket != ticket || !alive(d.keeper)) return;  // Gone
      heard = Heard::Nothing;
      // The count runs on across requests, so a new asker with *seen 0 may find 7 here. post() set
      // reply_size to 0, which keeps those older replies from passing as its own; the next one
      // makes the count 8 and is heard.
      if (replies == *seen || d.reply_size == 0) return;
      if (d.phase != detail::kDoorTaken && d.phase != detail::kDoorAnswered) return;
      bytes->assign(reinterpret_cast<const char *>(d.reply), d.reply_size);
      *seen = replies;
      heard = d.phase == detail::kDoorAnswered ? Heard::Last : Heard::Reply;
    });
    if (!shared || heard != Heard::Nothing) return shared ? heard : Heard::Gone;
    const int64_t left = deadline - clock::monotonic_ns();
    if (left <= 0) return Heard::Nothing;
    // A keeper that dies wakes nobody: the wait is cut into short ones that look again.
    const int64_t slice = std::min<int64_t>(left, 200 * 1000000);
    const timespec t{static_cast<time_t>(slice / 1000000000),
                     static_cast<long>(slice % 1000000000)};
    // Sleeps only if the count is still the one read under the lock, so a reply given since then
    // is not slept through.
    os().futex_wait(&detail::door_words()->replies, replies, &t);
  }
}

bool withdraw(uint32_t ticket) {
  bool withdrawn = false;
  detail::with_door([&](DoorState &d) {
    // take() changes the phase under the same lock, so either the keeper gets the request or the
    // asker withdraws it, not both.
    if (d.ticket != ticket || d.phase != detail::kDoorPosted) return;
    d.phase = detail::kDoorWithdrawn;
    withdrawn = true;
  });
  return withdrawn;
}

}  // namespace plat::instance::door
