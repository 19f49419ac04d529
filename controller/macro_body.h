// A macro of the begun data base taken into memory, and such a copy defined into the data base,
// through MORIXDB's exports (its entry, names and event stream).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controller/macro_text.h"

namespace morix::controller {

// The first macro (in entry order) of that name, or MDEX_NONE; *unreadable counts the macros
// whose names could not be read on the way (the data base's report of the last one is pending).
int16_t macro_called(const std::string &name, int *unreadable);

// Reads macro mdex: its entry's key, names, options and every event of its body. False when the
// data base fails, with its report pending (MERR_TEXT), or else with *problem saying why: the body
// is one that the event stream could not write again ("its end event is event 1 of the 3 its entry
// counts"), or the data base refused without a report. REQUIRES: no report is pending. *warnings
// receives what of the entry a copy leaves behind (attribute bits besides universal, reserved
// bytes), one line each.
bool read_macro(int16_t mdex, Macro *macro, std::string *problem,
                std::vector<std::string> *warnings);

// The events of macro mdex's body but its end event, as read_macro reads them (the same
// failures).
bool read_body(int16_t mdex, std::vector<Event> *events, std::string *problem);

// Writes the events through the event stream (the end event added by it) and defines the macro,
// deleting the macros of replaced in the same change; returns its entry number, or MDEX_NONE with
// the data base's report pending. A failed definition leaves the file's macros as they were.
int16_t define_copy(const Macro &macro, const std::vector<int16_t> &replaced = {});

// A macro that a definition of another would duplicate, and the data base's question about it
// (MSG_7850 for its key, MSG_7855 for its name).
struct Clash {
  int16_t mdex;
  uint16_t question;
};
// The macros of the same key and application (when the macro has a key) and of the same name and
// application (when it has a name), the way the controller asks before it replaces one: a macro of
// both comes twice, once with each question. Uses the data base's matched list. False when the data
// base fails (its report pending). REQUIRES: no report is pending.
bool clashing_macros(const Macro &macro, std::vector<Clash> *clashes);

}  // namespace morix::controller
