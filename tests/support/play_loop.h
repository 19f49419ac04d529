// The system's side of journal playback, for tests that drive the player hook directly on the
// virtual clock: while the playback hook is installed, ask it for the next event, let the delay it
// asks for pass, deliver the event and tell the hook to move on.
#pragma once

#include <morix/morixwh.h>

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "platform/input/system_hooks.h"

namespace testsupport {

inline bool playback_hooked() {
  return plat::input::hook_installed(WH_JOURNALPLAYBACK);
}

// Plays until the hook is taken away (the playback ended or paused) or max events were delivered;
// returns how many were. deliver(event) runs as the system delivers the event, before the hook
// moves on; moved_on() after, when the hook may already have taken the next step of the macro.
template <typename Deliver, typename MovedOn>
size_t play_back(size_t max, Deliver deliver, MovedOn moved_on) {
  size_t delivered = 0;
  while (delivered < max && playback_hooked()) {
    EVENTMSG e{};
    const LRESULT delay = PL_HOOK(HC_GETNEXT, 0, reinterpret_cast<LPARAM>(&e));
    if (!playback_hooked()) break;
    if (delay > 0) {
      plat::clock::advance(static_cast<uint32_t>(delay));
      continue;
    }
    deliver(e);
    ++delivered;
    PL_HOOK(HC_SKIP, 0, 0);
    moved_on();
  }
  return delivered;
}

template <typename Deliver>
size_t play_back(size_t max, Deliver deliver) {
  return play_back(max, deliver, [] {});
}

}  // namespace testsupport
