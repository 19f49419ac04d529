/*
 * Puts the session's state into words and estimates how long a playback lasts. The estimate from
 * expected_playing_ms() is what state_line() takes as expected_ms to work out its percentage; 0
 * leaves the percentage out. The states are tested in a fixed order, and the first that holds
 * gives the line.
 */
#include "controller/boxes/state_line.h"

#include <algorithm>
#include <cmath>

#include "controller/printable.h"
#include "platform/clock.h"

namespace morix::controller {

std::string state_line(const LiveSession &s, const std::string &recording_name,
                       uint32_t expected_ms) {
  const std::string recording = "\"" + printable(recording_name) + "\"";
  const int n = s.recorded_events();
  const std::string events = std::to_string(n) + (n == 1 ? " event" : " events");
  // Must come before the plain recording test, which a suspended recording passes too.
  if (s.recording() && s.suspended()) return "Recording " + recording + " is suspended: " + events;
  if (s.recording()) return "Recording " + recording + ": " + events;
  if (s.definition_pending()) return "Recording ended: name it and give it a key";
  if (s.playing()) {
    const std::string playing = "Playing \"" + printable(s.playing_name()) + "\"";
    if (s.interrupted()) return playing + " is interrupted";
    if (expected_ms == 0) return playing;
    const uint32_t gone = GetCurrentTime() - s.playing_since();
    // 3000 ms gone of 7500 gives 40%. The product is 64 bits wide because gone * 100 would
    // overflow 32 bits after about twelve hours. A playback that outlasts the estimate stays at
    // 99%.
    const auto percent =
        static_cast<int>(std::min<uint64_t>(99, uint64_t{gone} * 100 / expected_ms));
    return playing + ": " + std::to_string(percent) + "%";
  }
  return "Idle";
}

uint32_t expected_playing_ms(double recorded_seconds, const LiveOptions &o) {
  // The share of the recorded time spent waiting: pace 2 gives 0.5; speed 50 gives 100 / 50 - 1 =
  // 1, speed 100 gives 0, and speed 4 would give 24 but is held at 20. Speed 0 is set apart to
  // avoid the division.
  double factor = 1.0;
  if (o.pace)
    factor = 1.0 / *o.pace;
  else
    factor = o.speed == 0 ? 20.0 : std::clamp(100.0 / o.speed - 1.0, 0.0, 20.0);
  const double ms = recorded_seconds * 1000.0 * factor * std::max<int>(o.repeat, 1);
  // Ten recorded seconds at speed 50, played three times, give 30000. The upper bound keeps the
  // value within uint32_t.
  return ms < 1 ? 0 : static_cast<uint32_t>(std::min(ms, 4.0e9));
}

}  // namespace morix::controller
