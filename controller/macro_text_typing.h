// The lines of a macro text that a person writes instead of events: type "TEXT" stands for the key
// presses and releases that type TEXT on a US keyboard, at a steady pace (pace 30ms sets it), and
// wait 500ms is a pause before whatever event comes next. A text read this way holds the events
// themselves; export writes those, not these lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/recording.h"

namespace morix::controller {

// The time between the typed events when no pace line gives one.
inline constexpr uint32_t kDefaultPace = 30;
// The longest pace or wait a line may give: an hour.
inline constexpr uint32_t kLongestPause = 3600000;

// The key that types c on a US keyboard: its virtual-key code, its scan code, and whether Shift
// is held for it. False for a character no key types (only printable ASCII, '\n' as Enter and
// '\t' as Tab have one).
struct UsKey {
  uint16_t vk;
  uint8_t scan;
  bool shift;
};
bool us_key(unsigned char c, UsKey *key);

// The journal events that type text: for each character its key down and up, between Shift down
// and up where the character needs it, each event `pace` milliseconds after the one before.
// *time is the time of the journal event before them and becomes the time of the last. False,
// with why, at the first character no key types.
bool typed_events(std::string_view text, uint32_t pace, uint32_t *time, std::vector<Event> *events,
                  std::string *why);

// "500ms": a duration from 0 to kLongestPause milliseconds. False for anything else.
bool parse_duration(std::string_view text, uint32_t *ms);

}  // namespace morix::controller
