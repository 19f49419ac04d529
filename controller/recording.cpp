#include "controller/recording.h"

#include <morix/events.h>
#include <morix/morixdb.h>

#include <cstdio>
#include <cstring>

#include "controller/listing.h"
#include "controller/messages.h"

namespace morix::controller {
namespace {

static_assert(sizeof(MACRO_REC::name) == MACRO_NAME_MAX + 1 &&
                  sizeof(MACRO_REC::appl) == APPL_NAME_MAX + 1 &&
                  sizeof(MACRO_NAME_EVENT::name) == MACRO_NAME_MAX + 1 &&
                  sizeof(MACRO_NAME_EVENT::appl) == APPL_NAME_MAX + 1,
              "the fitted names fill the records' fields");

bool utf8_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

template <typename T>
Event record_of(int16_t type, const T &value, size_t length = sizeof(T)) {
  Event e{type, std::vector<uint8_t>(length)};
  std::memcpy(e.data.data(), &value, length);
  return e;
}
}  // namespace

std::string fit_name(const std::string &text, size_t limit, const char *what) {
  if (text.size() <= limit) return text;
  size_t cut = limit;
  while (cut > 0 && limit - cut < 3 && utf8_continuation(text[cut])) --cut;
  // Not at the lead byte of a character: the text is not UTF-8, so bytes are its characters.
  if ((static_cast<unsigned char>(text[cut]) & 0xC0u) != 0xC0u) cut = limit;
  std::string fitted = text.substr(0, cut);
  say("warning: the %s is longer than %zu bytes, the most the file holds; cut to \"%s\"\n", what,
      limit, printable(fitted).c_str());
  return fitted;
}

std::string fit_macro_name(const std::string &name) {
  return fit_name(name, MACRO_NAME_MAX, "macro name");
}

std::string fit_appl_name(const std::string &appl) {
  return fit_name(appl, APPL_NAME_MAX, "application name");
}

Event journal(uint16_t message, uint16_t param_l, uint16_t param_h, int32_t time) {
  EVENTMSG m{message, param_l, param_h, time};
  return record_of(EVT_JOURNAL, m);
}

Event mouse_mode(uint8_t bits) {
  return Event{EVT_MOUSE_MODE, {bits, 0}};
}

Event keystate(uint16_t state) {
  return record_of(EVT_KEYSTATE, state);
}

Event launch(uint8_t flags, const std::string &command) {
  Event e{EVT_LAUNCH, std::vector<uint8_t>(command.size() + 2, 0)};  // flags, command, its zero
  e.data[0] = flags;
  std::memcpy(e.data.data() + 1, command.data(), command.size());
  return e;
}

Event flow(uint16_t control, uint32_t operand) {
  FLOW_EVENT f{};
  f.control = control;
  f.operand.raw = operand;
  return record_of(EVT_FLOW, f);
}

Event macro_name(int16_t hint, bool universal, const std::string &appl, const std::string &name) {
  MACRO_NAME_EVENT m{};
  m.mdex_hint = hint;
  m.flags = universal ? MACRO_UNIVERSAL : 0;
  std::strncpy(m.appl, fit_appl_name(appl).c_str(), sizeof m.appl - 1);
  std::strncpy(m.name, fit_macro_name(name).c_str(), sizeof m.name - 1);
  return record_of(EVT_MACRO_NAME, m);
}

Event text(const std::string &s) {
  return Event{EVT_STRING, std::vector<uint8_t>(s.begin(), s.end())};
}

Event sp(std::vector<uint8_t> bytes) {
  return Event{EVT_SP, std::move(bytes)};
}

int16_t define_macro(const std::vector<Event> &events, KEY key, const std::string &appl,
                     const std::string &name, bool universal) {
  if (!DB_PUT_EVENT_START()) return MDEX_NONE;
  for (const Event &e : events) {
    if (!DB_PUT_EVENT_NEXT(e.type, static_cast<int16_t>(e.data.size()), e.data.data())) {
      DB_PUT_EVENT_STOP();
      return MDEX_NONE;
    }
  }
  if (!DB_PUT_EVENT_STOP()) return MDEX_NONE;
  MACRO_REC rec{};
  rec.key = key;
  rec.flags = universal ? MACRO_UNIVERSAL : 0;
  std::strncpy(rec.appl, fit_appl_name(appl).c_str(), sizeof rec.appl - 1);
  std::strncpy(rec.name, fit_macro_name(name).c_str(), sizeof rec.name - 1);
  return DB_DEFINE_MACRO(&rec);
}

}  // namespace morix::controller
