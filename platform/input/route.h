// Where the hooks sit on the way of input from the system queue to a window. The window layer calls
// these; nothing else needs them.
#pragma once

#include <deque>

#include "platform/input/event.h"
#include "platform/types.h"

namespace plat::input {

// The journal event record (EVENTMSG).
struct __attribute__((packed)) EventRecord {
  uint16_t message;
  uint16_t paramL;
  uint16_t paramH;
  int32_t time;
};
static_assert(sizeof(EventRecord) == 10);

// paramH of a key event: the repeat count, with this bit set when the scan code has the E0 prefix.
constexpr uint16_t kExtendedKey = 0x8000;

class Seat;

// Delivers the next input event: from the journal playback hook while one is installed (device
// input then waits in the queue), else the oldest device event, which the journal record hooks see
// first and the seat (platform/input/seat.h) then takes: the one installed, else own_seat, the
// window layer's own input path. False when there is nothing to deliver now.
bool deliver_next(std::deque<InputEvent> &device_queue, Seat &own_seat);
// WH_KEYBOARD for a key event about to become a key message; true when a hook swallowed it.
bool keyboard_hook(const InputEvent &event);
// WH_CALLWNDPROC for a message on its way to a window procedure.
void wndproc_hook(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam);

// Scan code of a virtual key (US keyboard), 0 when it has none.
uint8_t scan_code(uint16_t vk);
// The journal form of a device event; false for events that have none (bare characters).
bool to_eventmsg(const InputEvent &event, EventRecord *out);

}  // namespace plat::input
