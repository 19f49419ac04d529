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

// A name the way the file can hold it: a text longer than limit bytes is cut to the limit (never
// inside a UTF-8 character, so it can come out a few bytes shorter), and a warning with the limit
// and the cut text goes to standard error. what names the kind in the warning ("macro name").
std::string fit_name(const std::string &text, size_t limit, const char *what);
// fit_name with MACRO_NAME_MAX, and with APPL_NAME_MAX.
std::string fit_macro_name(const std::string &name);
std::string fit_appl_name(const std::string &appl);

Event journal(uint16_t message, uint16_t param_l, uint16_t param_h, int32_t time);
Event mouse_mode(uint8_t bits);
Event keystate(uint16_t state);
Event launch(uint8_t flags, const std::string &command);
Event flow(uint16_t control, uint32_t operand);
Event macro_name(int16_t hint, bool universal, const std::string &appl, const std::string &name);
Event text(const std::string &s);
Event sp(std::vector<uint8_t> bytes);

// Streams the events (the end event is added by the stream) and defines the macro; returns its
// entry number or MDEX_NONE. Names beyond their limits are cut, with a warning (fit_name); so are
// those of macro_name.
int16_t define_macro(const std::vector<Event> &events, KEY key, const std::string &appl,
                     const std::string &name, bool universal);

}  // namespace morix::controller
