// A door to the live controller of a shared instance: another program of the instance hands it one
// request at a time and waits for its replies (morix play asks a resident morix run to play a
// macro). The bytes of a request and of a reply are the programs' own; the door carries them and
// knows who waits for whom.
//
// The live controller (the keeper) opens the door once it holds the instance's claim
// (claim_controller) and closes it when it ends; a keeper that dies closes it too, as the askers
// find out. One request is in the door at a time: it is posted, taken by the keeper, answered by
// the keeper with any number of replies of which the last one says so, or withdrawn by its asker
// before the keeper took it. A request whose asker died is no longer in the way of the next one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/instance_lock.h"

namespace plat::instance::door {

constexpr size_t kMaxBytes = 512;  // of a request, and of a reply

// The keeper's side.
// Opens the door for this process; false for a private instance or when another process holds
// the claim.
bool open();
// Closes it: no more requests are posted, and a thread in wait_for_knock wakes up. A request taken
// and not answered finds its keeper gone.
void close();
// The knocks so far: a count that every posted request and the closing of the door add to.
uint32_t knocks();
// Sleeps while the knocks are still seen (for a thread of the keeper that waits for requests);
// false at once for a private instance.
bool wait_for_knock(uint32_t seen);

struct Request {
  uint32_t ticket = 0;
  int32_t asker = 0;  // the pid of the program that posted it
  std::string bytes;
};
// The request posted and not yet taken (nor withdrawn), now taken: true, or false when none is.
bool take(Request *request);
// Answers the ticket's request; last says that no more replies follow. Nothing when the ticket is
// no longer the door's (its asker gave up and another posted since).
void reply(uint32_t ticket, const std::string &bytes, bool last);

// The asker's side.
// The pid of the keeper whose door is open, 0 when none is.
int32_t keeper();
enum class Posted { Yes, NoKeeper, Busy, TooLong };
// Posts a request: Yes with *ticket and *to (the keeper's pid); Busy while another program's
// request is in the door (*to: that program's pid); TooLong beyond kMaxBytes.
Posted post(const std::string &bytes, uint32_t *ticket, int32_t *to);
enum class Heard { Reply, Last, Nothing, Gone };
// Waits up to timeout_ms for a reply to the ticket newer than *seen (0 at first): Reply or Last
// with its bytes, *seen updated; Nothing when none came in time; Gone when the keeper ended, or
// closed its door, before it answered last.
Heard wait_reply(uint32_t ticket, uint32_t *seen, std::string *bytes, int timeout_ms);
// Withdraws a request the keeper has not taken yet: true, and it never will; false once taken.
bool withdraw(uint32_t ticket);

}  // namespace plat::instance::door

namespace plat::instance::detail {

// The door as the shared segment holds it: at the end of the segment's header, so that a program
// of an earlier version, which knows nothing of it, finds everything else where it was.
struct DoorState {
  Member keeper;                  // pid 0: the door is closed
  std::atomic<uint32_t> knocks;   // futex word of the keeper: each post and the closing add one
  std::atomic<uint32_t> replies;  // futex word of the askers: each reply adds one
  uint32_t next_ticket;
  uint32_t ticket;  // the request in the door, 0 none
  uint32_t phase;   // of that request (DoorPhase)
  Member asker;
  uint32_t request_size, reply_size;
  uint8_t request[door::kMaxBytes];
  uint8_t reply[door::kMaxBytes];
};

enum DoorPhase : uint32_t { kDoorFree, kDoorPosted, kDoorTaken, kDoorAnswered, kDoorWithdrawn };

// Calls fn with the door under the lock's word (what readers never look at): false, without the
// call, for a private instance. The futex words may be waited on without the lock through
// door_words(): the door of the segment this process is or was in (one left behind by a stopped
// holder keeps it mapped), nullptr when it never was in one.
bool with_door(const std::function<void(DoorState &)> &fn);
DoorState *door_words();

}  // namespace plat::instance::detail
