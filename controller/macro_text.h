// A macro as a text that a person can read, diff and edit, and back: the entry's name, key,
// application and options, then one line for each event, in the notation of the macro view
// ("{KD:H}", "{MM:100,200}", "{EM}") wherever that notation gives the event's bytes, and with exact
// values after it where it does not ("+120ms scan=0x23"). docs/macro-text.md describes the format.
// No file is read or written here.
#pragma once

#include <morix/records.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controller/recording.h"
#include "controller/text_quoting.h"  // the texts in quotes

namespace morix::controller {

// The first line of every text of this version of the format.
inline constexpr std::string_view kMacroTextHeader = "morix-macro 1";

// What a macro is apart from its place in a file: the fields of its entry that belong to it and
// its events.
struct Macro {
  std::string name;  // at most MACRO_NAME_MAX bytes, no zero byte
  std::string appl;  // at most APPL_NAME_MAX bytes, no zero byte
  KEY key{};         // all 32 bits as the entry holds them; vk 0: no key
  bool universal = false;
  uint8_t aux = 0;
  std::vector<Event> events;  // the body without its end event: types 1 and 3 to 9

  bool operator==(const Macro &other) const;
};

// The whole text, every line ended by "\n". False when the data base failed to name a key or
// write a number (it is out of memory): the text would not be the one it should be. REQUIRES: the
// macro keeps the limits above and every event carries at most EVT_DATA_MAX bytes.
bool macro_to_text(const Macro &macro, std::string *text);

struct TextError {
  int line = 0;         // 1 for the first line
  std::string message;  // what was expected there: "expected a key name after \"key\""
};

// Reads a whole text. On the first line that is not of the format, returns false with its number
// and what was expected (or that the data base failed to name keys); *macro is then unspecified.
bool macro_from_text(std::string_view text, Macro *macro, TextError *error);

// A key as the text's key line and --key take it: "none", the names people write (F9,
// Ctrl+Shift+R, Esc) and the names the data base shows ({AltCtrl-G}, {#5}). False for anything
// else.
bool parse_key_name(const std::string &text, KEY *key);

}  // namespace morix::controller
