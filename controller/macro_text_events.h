// The event lines of a macro text: written readable where the event's layout allows, else as its
// bytes, and read back to the same bytes.
#pragma once

#include <morix/events.h>
#include <morix/records.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "controller/macro_text_line.h"
#include "controller/recording.h"
#include "platform/messages.h"

namespace morix::controller {

// The line of one event: readable where its layout allows, else its bytes. A readable line reads
// back as the same bytes unless the data base failed to name a key or write a number.
// *previous_time is the time of the last journal event before it (0 before the first) and becomes
// this one's when it is a journal event.
std::string event_line(const Event &e, uint32_t *previous_time);

// Reads an event's line. *previous_time is as for event_line. *end is set for {EM}.
bool parse_event(std::string_view line, uint32_t *previous_time, Event *e, bool *end,
                 std::string *why);

// The label a line must show when it carries values that change what its text shows.
std::string label_of(const Event &e);

// The flow text of the macro view: "B&R:EQ:ST", "LFR:AL:3", "LIF:EQ:\"OK\"", "LFR:FC0:".
bool parse_flow(Cursor &c, FLOW_EVENT *f, std::string *why);

// The event's data as the record of its kind; data shorter than the record reads as zero-padded.
template <typename T>
T record_from(const Event &e) {
  T value{};
  if (!e.data.empty()) std::memcpy(&value, e.data.data(), std::min(sizeof value, e.data.size()));
  return value;
}

inline bool key_message(uint16_t m) {
  return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

}  // namespace morix::controller
