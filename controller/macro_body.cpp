#include "controller/macro_body.h"

#include <morix/events.h>
#include <morix/morixdb.h>

#include <cstring>

#include "platform/text.h"

namespace morix::controller {

int16_t macro_called(const std::string &name, int *unreadable) {
  *unreadable = 0;
  // Entry by entry rather than through the matched list: a name that cannot be read then counts as
  // such instead of ending the search as if there were no such macro.
  const int16_t count = DB_GET_MAX_MDEX();
  for (int16_t n = 0; n < count; ++n) {
    ENTRY e{};
    MACRO_REC r{};
    if (!DB_GET_ENTRY(n, &e)) {
      ++*unreadable;
      continue;
    }
    if (e.type != ENTRY_MACRO) continue;
    if (!DB_GET_MACRO(n, &r)) {
      ++*unreadable;
      continue;
    }
    if (name == r.name) return n;
  }
  return MDEX_NONE;
}

bool read_macro(int16_t mdex, Macro *m, std::string *problem, std::vector<std::string> *warnings) {
  problem->clear();
  *m = Macro{};
  // Some refusals of the data base leave no report: they are named here.
  auto failed = [&](const char *what) {
    if (MERR_NUMBER() == 0) *problem = what;
    return false;
  };
  ENTRY e{};
  if (!DB_GET_ENTRY(mdex, &e)) return failed("its entry cannot be read");
  if (e.type != ENTRY_MACRO) {
    *problem = "entry " + std::to_string(mdex) + " is not a macro";
    return false;
  }
  MACRO_REC r{};
  if (!DB_GET_MACRO(mdex, &r)) return failed("its name or application name cannot be read");
  m->name = r.name;
  m->appl = r.appl;
  m->key = e.key;
  m->aux = e.aux;
  m->universal = (e.attr & ATTR_UNIVERSAL) != 0;
  // A definition sets only the universal bit and leaves the reserved bytes zero.
  if (e.attr & ~ATTR_UNIVERSAL) {
    warnings->push_back(plat::format("the entry's attribute bits 0x%04x are not carried",
                                     static_cast<unsigned>(e.attr & ~ATTR_UNIVERSAL)));
  }
  for (uint8_t b : e.reserved)
    if (b != 0) {
      warnings->push_back("the entry's reserved bytes are not carried");
      break;
    }

  return read_body(mdex, &m->events, problem);
}

bool read_body(int16_t mdex, std::vector<Event> *events, std::string *problem) {
  problem->clear();
  events->clear();
  auto failed = [&](const char *what) {
    if (MERR_NUMBER() == 0) *problem = what;
    return false;
  };
  ENTRY e{};
  if (!DB_GET_ENTRY(mdex, &e)) return failed("its entry cannot be read");
  // The event stream ends every body it writes with the end event, and with nothing else.
  if (e.evts == 0) {
    *problem = "its entry counts no events, not even the end event";
    return false;
  }
  if (!DB_GET_EVENT_START(mdex, 1)) return failed("its events cannot be read");
  int64_t bytes = 0;
  bool ok = true;
  for (uint32_t i = 0;; ++i) {
    int16_t count = 0;
    const int16_t type = DB_GET_EVENT_TYPE(&count);
    if (type < 0) {
      ok = false;
      break;
    }
    if (type == EVT_END) {
      bytes += EVT_HEADER_LEN + count;
      if (count != 0)
        *problem = "its end event carries " + std::to_string(count) + " data bytes";
      else if (i + 1 != e.evts)
        *problem = "its end event is event " + std::to_string(i + 1) + " of the " +
                   std::to_string(e.evts) + " its entry counts";
      break;
    }
    if (i + 1 >= e.evts) {
      *problem = "event " + std::to_string(e.evts) +
                 ", the last its entry counts, is not the end "
                 "event";
      break;
    }
    uint8_t data[EVT_RECORD_MAX];
    const int16_t n = DB_GET_EVENT_NEXT(data);
    if (n < 0) {
      ok = false;
      break;
    }
    events->push_back(Event{type, std::vector<uint8_t>(data, data + n)});
    bytes += EVT_HEADER_LEN + n;
  }
  DB_GET_EVENT_STOP();
  if (!ok) return failed("its events cannot be read");
  if (problem->empty() && bytes != e.size)
    *problem = "its events fill " + std::to_string(bytes) + " of the " + std::to_string(e.size) +
               " bytes its entry counts";
  return problem->empty();
}

int16_t define_copy(const Macro &m, const std::vector<int16_t> &replaced) {
  if (!DB_PUT_EVENT_START()) return MDEX_NONE;
  for (const Event &e : m.events) {
    if (!DB_PUT_EVENT_NEXT(e.type, static_cast<int16_t>(e.data.size()), e.data.data())) {
      DB_PUT_EVENT_STOP();
      return MDEX_NONE;
    }
  }
  if (!DB_PUT_EVENT_STOP()) return MDEX_NONE;
  MACRO_REC rec{};
  rec.key = m.key;
  rec.aux = m.aux;
  rec.flags = m.universal ? MACRO_UNIVERSAL : 0;
  std::memcpy(rec.appl, m.appl.data(), std::min(m.appl.size(), sizeof rec.appl - 1));
  std::memcpy(rec.name, m.name.data(), std::min(m.name.size(), sizeof rec.name - 1));
  if (replaced.empty()) return DB_DEFINE_MACRO(&rec);
  return DB_REPLACE_MACRO(&rec, replaced.data(), static_cast<int16_t>(replaced.size()));
}

bool clashing_macros(const Macro &m, std::vector<Clash> *clashes) {
  clashes->clear();
  MACRO_REC criteria{};
  criteria.key = m.key;
  std::memcpy(criteria.appl, m.appl.data(), std::min(m.appl.size(), sizeof criteria.appl - 1));
  std::memcpy(criteria.name, m.name.data(), std::min(m.name.size(), sizeof criteria.name - 1));
  // Without a key or a name the test would not run, and the application alone would match.
  const struct {
    bool applies;
    uint16_t test, question;
  } kTests[] = {{IS_KEY(m.key) != 0, MATCH_KEY, MSG_7850}, {!m.name.empty(), MATCH_NAME, MSG_7855}};
  for (const auto &t : kTests) {
    if (!t.applies) continue;
    if (DB_GET_MACRO_START(t.test | MATCH_APPL | MATCH_ALL_TESTS, 0, &criteria) <= 0) {
      // -1 is also what a selection of nothing gives; a failure leaves its report.
      if (MERR_NUMBER() != 0) return false;
      continue;
    }
    for (int16_t n = DB_GET_MACRO_NEXT(nullptr); n != MDEX_NONE; n = DB_GET_MACRO_NEXT(nullptr))
      clashes->push_back(Clash{n, t.question});
  }
  return true;
}

}  // namespace morix::controller
