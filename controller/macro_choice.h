// Which macro of a file a command means. Names are unique only within an application, so a name
// alone may mean several macros: the command then also takes the application (--appl NAME) or
// --universal, or the entry number that ls prints ("#12"). A choice that fits more than one macro
// is refused with the list of them, never guessed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controller/options.h"

namespace morix::controller {

struct MacroChoice {
  std::string name;                 // the name asked for (fitted to the format's limit)
  std::optional<long> entry;        // "#12": the entry number instead of a name
  std::optional<std::string> appl;  // only macros of this application (upper case)
  bool universal = false;           // only universal macros
  // The options that choose, as the command calls them (set has its own --appl).
  const char *appl_option = "--appl";
  const char *universal_option = "--universal";
};

// The help lines of NAME and of the options that choose, for the commands' help texts; set's
// options have other names.
extern const char kChoiceHelp[];
extern const char kSetChoiceHelp[];

// The NAME operand: "#" and digits is an entry number, anything else a name.
MacroChoice choice_of(const std::string &operand);

// Reads the NAME operand at index operand and the choosing options (appl_option, universal_option
// of *choice, without their dashes in line's options) into *choice. False after reporting wrong
// usage (an empty application, both options).
bool read_choice(CommandLine &line, size_t operand, MacroChoice *choice);

// The macro the choice names in the begun file: its entry number, or MDEX_NONE after saying why on
// standard error: no such macro, several (each listed with its entry number, application and
// key), entries that could not be read on the way (one of them may be the one asked for), an entry
// that is not a macro.
int16_t chosen_macro(const MacroChoice &choice, const std::string &file);

// The choice as messages name it: "Hello", "Hello" of XTERM, universal "Hello", entry #12.
std::string described(const MacroChoice &choice);

// A macro of the begun file as messages name it: "Hello" (entry 10) of NOTEPAD, the universal
// "Hello" (entry 10); entry 10 when it cannot be read.
std::string macro_phrase(int16_t mdex);

// An application name as the data base keeps them: cut to the format's limit, in upper case.
std::string stored_appl(const std::string &appl);

}  // namespace morix::controller
