/*
 * Collects the file's macros as sorted rows ready for display and works out how long each takes to
 * play. A length requires reading the whole body, so MacroLengths remembers it together with the
 * index entry it was read for.
 */
#include "controller/boxes/macro_rows.h"

#include <morix/events.h>
#include <morix/morixdb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controller/key_names.h"
#include "controller/macro_body.h"
#include "controller/printable.h"

namespace morix::controller {

namespace {

std::string name_of(int16_t ref) {
  char text[MACRO_NAME_MAX + 1] = "";
  DB_GET_NAME(ref, text, MACRO_NAME_MAX);
  return text;
}

// Compares every byte, so a change to any field of the entry makes a remembered length stale.
bool same_entry(const ENTRY &a, const ENTRY &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

std::vector<MacroRow> macro_rows() {
  std::vector<MacroRow> rows;
  const int16_t count = DB_GET_MAX_MDEX();
  for (int16_t m = 0; m < count; ++m) {
    ENTRY e{};
    if (!DB_GET_ENTRY(m, &e) || e.type != ENTRY_MACRO) continue;
    MacroRow r;
    r.mdex = m;
    r.key_value = e.key;
    r.key = key_text(e.key);
    r.appl = printable(name_of(e.appl));
    r.name = printable(name_of(e.name));
    r.universal = (e.attr & ATTR_UNIVERSAL) != 0;
    r.entry = e;
    rows.push_back(r);
  }
  // Macros of applications come first, grouped by application and then by name; universal ones
  // follow by name. Equal rows keep their order in the file.
  std::stable_sort(rows.begin(), rows.end(), [](const MacroRow &a, const MacroRow &b) {
    if (a.universal != b.universal) return !a.universal;
    if (!a.universal && a.appl != b.appl) return a.appl < b.appl;
    return a.name < b.name;
  });
  return rows;
}

std::optional<double> macro_seconds(int16_t mdex) {
  std::vector<Event> events;
  std::string problem;
  if (!read_body(mdex, &events, &problem)) return std::nullopt;
  // The latest time of a journal event is the length: 2500 milliseconds gives 2.5. A body without
  // such events gives 0, while an unreadable one gives no value.
  int32_t last = 0;
  for (const Event &e : events)
    if (e.type == EVT_JOURNAL && e.data.size() >= sizeof(EVENTMSG)) {
      EVENTMSG m;
      std::memcpy(&m, e.data.data(), sizeof m);
      const int32_t time = m.time;  // a packed field: no reference to it
      last = std::max(last, time);
    }
  return last / 1000.0;
}

// The number alone is not enough to trust a remembered length, as the entry under it may have
// changed. With may_read false, an unknown length gives no value and the body is left unread.
std::optional<double> MacroLengths::of(const MacroRow &row, bool may_read) {
  auto it = known_.find(row.mdex);
  if (it != known_.end() && same_entry(it->second.entry, row.entry)) return it->second.seconds;
  if (!may_read) return std::nullopt;
  const std::optional<double> seconds = macro_seconds(row.mdex);
  // A body another program's reading kept from us is read again next time.
  if (seconds) known_[row.mdex] = Known{row.entry, seconds};
  return seconds;
}

std::string seconds_text(std::optional<double> seconds) {
  if (!seconds) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", *seconds);
  return text;
}

}  // namespace morix::controller
