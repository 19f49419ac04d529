// The seat: the keyboard and mouse of the desktop, where device input ends up once the journal
// hooks have seen it and where played input goes. The window layer has a seat of its own, its own
// input path; a real display installs one that hands the events to the display.
#pragma once

#include <cstdint>

#include "platform/input/event.h"
#include "platform/input/route.h"

namespace plat::input {

class Seat {
 public:
  virtual ~Seat() = default;

  // A device event has left the system queue and the journal record hooks have seen it.
  virtual void deliver(const InputEvent &event) = 0;
  // A played event, at its due time.
  virtual void play(const EventRecord &event) = 0;
  // Waits until GetCurrentTime reads due (compared modulo 2^32), taking in device input meanwhile.
  virtual void wait_until(uint32_t due) = 0;
};

// nullptr goes back to the window layer's own seat. The caller keeps the seat alive while it is
// installed.
void set_seat(Seat *seat);

// The window message of a played event; false for messages that are no input.
bool from_eventmsg(const EventRecord &record, InputEvent *event);

}  // namespace plat::input
