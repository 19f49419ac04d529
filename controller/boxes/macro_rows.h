// The macros of the begun file as the Morix window and the macro list show them: key,
// application, name, and the length of each in seconds.
#pragma once

#include <morix/records.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morix::controller {

struct MacroRow {
  int16_t mdex = MDEX_NONE;
  KEY key_value{};
  std::string key;   // as the data base names it, "none" for no key
  std::string appl;  // as stored (UNIVERSAL's name is not in it)
  std::string name;  // printable
  bool universal = false;
  ENTRY entry{};
};

// Every macro of the file, by application (the universal ones last), then by name. Read from the
// index entries one by one (the matched list stays another program's).
std::vector<MacroRow> macro_rows();

// How long a macro plays at its recorded pace: the time of its last recorded event, in seconds.
// It reads the body, so it may be asked only while nothing records, plays or waits to be defined.
std::optional<double> macro_seconds(int16_t mdex);

// The lengths already known, kept while the entries stay as they are.
class MacroLengths {
 public:
  // The length, read now when reading is allowed, else the one known or nothing.
  std::optional<double> of(const MacroRow &row, bool may_read);

 private:
  struct Known {
    ENTRY entry;
    std::optional<double> seconds;
  };
  std::map<int16_t, Known> known_;
};

// "0.4 s", "12.0 s", "?" for unknown.
std::string seconds_text(std::optional<double> seconds);

}  // namespace morix::controller
