// Writing macro bodies through MORIXDB's event stream and defining them.
#pragma once

#include <morix/records.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morix::controller {

struct Event {
  int16_t type;
  std::vector<uint8_t> data;
};

Event journal(uint16_t message, uint16_t param_l, uint16_t param_h, int32_t time);
Event mouse_mode(uint8_t bits);
Event keystate(uint16_t state);
Event launch(uint8_t flags, const std::string &command);
Event flow(uint16_t control, uint32_t operand);
Event macro_name(int16_t hint, bool universal, const std::string &appl, const std::string &name);
Event text(const std::string &s);
Event sp(std::vector<uint8_t> bytes);

// Streams the events (the end event is added by the stream) and defines the macro; returns its
// entry number or MDEX_NONE.
int16_t define_macro(const std::vector<Event> &events, KEY key, const std::string &appl,
                     const std::string &name, bool universal);

}  // namespace morix::controller
