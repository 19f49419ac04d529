// Reading the line of an event: the text in braces, in the bytes form or readable, then the values
// after it.
#include <optional>
#include <vector>

#include "controller/macro_text_events.h"
#include "controller/macro_text_keys.h"

namespace morix::controller {

namespace {

constexpr size_t kCommandMax = EVT_DATA_MAX - 2;  // the launch flags and the command's zero

template <typename T>
Event event_of(int16_t type, const T &value) {
  Event e{type, std::vector<uint8_t>(sizeof value)};
  std::memcpy(e.data.data(), &value, sizeof value);
  return e;
}

// Parses "JR:", "KS:" ... followed by data bytes, up to the closing brace.
bool parse_bytes(Cursor &c, std::vector<uint8_t> *data, std::string *why) {
  for (;;) {
    if (c.peek() == '}') return true;
    if (c.done()) {
      *why = "expected \"}\" at the end of the event";
      return false;
    }
    if (!is_blank(c.peek())) {
      *why = "expected a blank and a data byte, or \"}\", not " + shown(c.rest());
      return false;
    }
    c.skip_blanks();
    if (c.peek() == '}') return true;
    const size_t from = c.at();
    while (!c.done() && hex_digit(c.peek()) >= 0) c.advance();
    const std::string_view digits = c.between(from, c.at());
    int64_t v = 0;
    if (digits.empty() || digits.size() > 2 || !number_in("0x" + std::string(digits), 0, 255, &v)) {
      c.seek(from);
      *why = "expected a data byte in hexadecimal (0 to ff), not " + shown(c.until('}'));
      return false;
    }
    if (data->size() == EVT_DATA_MAX) {
      *why = "expected at most 126 data bytes";
      return false;
    }
    data->push_back(static_cast<uint8_t>(v));
  }
}

struct Kind {
  const char *label;
  int16_t type;
};
const Kind kBytesKinds[] = {{"JR:", EVT_JOURNAL},    {"KS:", EVT_KEYSTATE},   {"SP:", EVT_SP},
                            {"LA:", EVT_LAUNCH},     {"MS:", EVT_MOUSE_MODE}, {"FC:", EVT_FLOW},
                            {"MN:", EVT_MACRO_NAME}, {"ST:", EVT_STRING}};

bool parse_signed16(std::string_view text, int16_t *out) {
  int64_t v = 0;
  if (!number_in(text, -32768, 65535, &v)) return false;
  *out = static_cast<int16_t>(static_cast<uint16_t>(v));
  return true;
}

// What the text in braces gave, before the values after it.
struct EventText {
  Event event{};  // its type; in the bytes form its data too
  bool bytes_form = false;
  EVENTMSG msg{};
  bool is_key = false;  // a key message: its name resolves unless vk= is given
  std::string key_name;
  FLOW_EVENT flow{};
  MACRO_NAME_EVENT name_event{};
  std::string text;  // of a launch or a string
};

// The rest of "{EM}", with nothing after it.
bool parse_end(Cursor &c, std::string *why) {
  if (!c.eat("}")) {
    *why = "expected \"}\" after \"{EM\"";
    return false;
  }
  Fields fields;
  return read_fields(c, &fields, why) && allow_only(fields, {}, false, "{EM}", why);
}

// A kind's label followed by a blank or the closing brace, then data bytes: "{KS: 1 0 80}". Any
// other text after a label is readable, and is read from just after the opening brace.
bool parse_bytes_form(Cursor &c, EventText *t, std::string *why) {
  for (const Kind &k : kBytesKinds) {
    if (!c.eat(k.label)) continue;
    const char next = c.peek();
    if (next == ' ' || next == '\t' || next == '}') {
      t->event.type = k.type;
      if (!parse_bytes(c, &t->event.data, why)) return false;
      t->bytes_form = true;
    } else {
      c.seek(1);
    }
    break;
  }
  return true;
}

// The position of a mouse message after its label: "100,200".
bool parse_point(Cursor &c, const char *label, EVENTMSG *msg, std::string *why) {
  const std::string_view x = c.until(',');
  const bool comma = c.eat(",");
  const std::string_view y = c.until('}');
  int16_t px = 0, py = 0;
  if (!comma || !parse_signed16(x, &px) || !parse_signed16(y, &py)) {
    *why = "expected x,y from -32768 to 65535 after \"" + std::string(label) + "\", as in {" +
           label + "100,200}";
    return false;
  }
  msg->paramL = static_cast<uint16_t>(px);
  msg->paramH = static_cast<uint16_t>(py);
  return true;
}

// A journal message without a name of its own, after "JR:": "0x0204,100,200".
bool parse_raw_message(Cursor &c, EVENTMSG *msg, std::string *why) {
  const std::string_view m = c.until(',');
  const bool comma1 = c.eat(",");
  const std::string_view l = c.until(',');
  const bool comma2 = c.eat(",");
  const std::string_view h = c.until('}');
  int64_t message = 0;
  int16_t pl = 0, ph = 0;
  if (m.substr(0, 2) != "0x" || !number_in(m, 0, 0xFFFF, &message) || !comma1 || !comma2 ||
      !parse_signed16(l, &pl) || !parse_signed16(h, &ph)) {
    *why =
        "expected 0xMESSAGE,paramL,paramH or data bytes after \"JR:\", as in "
        "{JR:0x0204,100,200}";
    return false;
  }
  msg->message = static_cast<uint16_t>(message);
  msg->paramL = static_cast<uint16_t>(pl);
  msg->paramH = static_cast<uint16_t>(ph);
  return true;
}

// A journal event in the macro view's words ("KD:H", "KD:{F5}", "MM:100,200") or in "JR:"'s.
// *journal tells whether the text was one.
bool parse_journal(Cursor &c, EventText *t, bool *journal, std::string *why) {
  static const struct {
    const char *label;
    uint16_t message;
  } kMessages[] = {{"KD:", WM_KEYDOWN},  {"KU:", WM_KEYUP},     {"SD:", WM_SYSKEYDOWN},
                   {"SU:", WM_SYSKEYUP}, {"MM:", WM_MOUSEMOVE}, {"LD:", WM_LBUTTONDOWN},
                   {"LU:", WM_LBUTTONUP}};
  for (const auto &m : kMessages) {
    if (!c.eat(m.label)) continue;
    *journal = true;
    t->msg.message = m.message;
    if (!key_message(m.message)) return parse_point(c, m.label, &t->msg, why);
    t->is_key = true;
    // A long name is braced: "{KD:{F5}}".
    if (c.peek() == '{') {
      t->key_name = std::string(c.until('}'));
      if (c.eat("}")) t->key_name += "}";
    } else {
      t->key_name = std::string(c.until('}'));
    }
    return true;
  }
  if (!c.eat("JR:")) return true;
  *journal = true;
  return parse_raw_message(c, &t->msg, why);
}

// The quoted text of a launch or a string, after "LA:" or "ST:" (read from kind_at).
bool parse_text_event(Cursor &c, size_t kind_at, EventText *t, std::string *why) {
  t->event.type = c.between(kind_at, c.at()) == "LA:" ? EVT_LAUNCH : EVT_STRING;
  std::string quote_why;
  if (c.peek() != '"' || !c.quoted(&t->text, &quote_why)) {
    *why = c.peek() != '"' ? "expected a quoted text or data bytes after \"" +
                                 std::string(c.between(kind_at, kind_at + 3)) + "\""
                           : quote_why;
    return false;
  }
  const size_t most = t->event.type == EVT_LAUNCH ? kCommandMax : EVT_DATA_MAX;
  if (t->text.size() > most) {
    *why = "expected a text of at most " + std::to_string(most) + " bytes, not " +
           std::to_string(t->text.size());
    return false;
  }
  if (t->event.type == EVT_LAUNCH && t->text.find('\0') != std::string::npos) {
    *why = "expected a command without a zero byte (give its data bytes instead)";
    return false;
  }
  return true;
}

// The rest of a macro name event after "MN(": "3)\"NOTEPAD\":\"Greeting\"" or "3)U:\"Greeting\"".
bool parse_macro_name(Cursor &c, MACRO_NAME_EVENT *name_event, std::string *why) {
  int16_t hint = 0;
  const std::string_view digits = c.until(')');
  if (!c.eat(")") || !parse_signed16(digits, &hint)) {
    *why = "expected MN(n) with an entry number n, as in {MN(3)\"NOTEPAD\":\"Greeting\"}";
    return false;
  }
  name_event->mdex_hint = hint;
  std::string appl, name, quote_why;
  if (c.eat("U")) {
    name_event->flags = MACRO_UNIVERSAL;
  } else if (c.peek() != '"' || !c.quoted(&appl, &quote_why)) {
    *why = quote_why.empty()
               ? "expected U or a quoted application name after \"MN(" + std::string(digits) + ")\""
               : quote_why;
    return false;
  }
  if (!c.eat(":") || c.peek() != '"' || !c.quoted(&name, &quote_why)) {
    *why = quote_why.empty() ? "expected \":\" and a quoted macro name after the application"
                             : quote_why;
    return false;
  }
  if (appl.size() > APPL_NAME_MAX || name.size() > MACRO_NAME_MAX ||
      appl.find('\0') != std::string::npos || name.find('\0') != std::string::npos) {
    *why =
        "expected an application name of at most 16 bytes and a macro name of at most 96, "
        "without zero bytes";
    return false;
  }
  std::memcpy(name_event->appl, appl.data(), appl.size());
  std::memcpy(name_event->name, name.data(), name.size());
  return true;
}

bool begins_flow(std::string_view rest) {
  return rest.substr(0, 3) == "B&R" || rest.substr(0, 3) == "B&E" || rest.substr(0, 3) == "END" ||
         rest.substr(0, 3) == "LFR" || rest.substr(0, 3) == "LIF" || rest.substr(0, 2) == "FT";
}

// The readable text of an event, up to its closing brace.
bool parse_readable(Cursor &c, std::string_view line, EventText *t, std::string *why) {
  const size_t kind_at = c.at();
  bool journal = false;
  if (!parse_journal(c, t, &journal, why)) return false;
  if (journal) {
    t->event.type = EVT_JOURNAL;
    return true;
  }
  if (c.eat("LA:") || c.eat("ST:")) return parse_text_event(c, kind_at, t, why);
  if (c.eat("MN(")) {
    t->event.type = EVT_MACRO_NAME;
    return parse_macro_name(c, &t->name_event, why);
  }
  if (begins_flow(c.rest())) {
    t->event.type = EVT_FLOW;
    return parse_flow(c, &t->flow, why);
  }
  *why = "expected an event such as {KD:H}, {MM:10,20}, {ST:\"text\"} or {EM}, not " + shown(line);
  return false;
}

// The values after a journal event: a time, and after a key also scan=, repeat= and vk=. label is
// the text in braces.
bool journal_values(const Fields &fields, const std::string &label, const std::string &after,
                    uint32_t previous_time, EventText *t, bool *overriding, std::string *why) {
  EVENTMSG &msg = t->msg;
  if (t->is_key) {
    std::optional<int64_t> scan, repeat, vk;
    if (!allow_only(fields, {"scan", "repeat", "vk"}, true, after, why) ||
        !field_number(fields, "scan", 0, 0xFF, &scan, why) ||
        !field_number(fields, "repeat", 0, 0xFFFF, &repeat, why) ||
        !field_number(fields, "vk", 0, 0xFF, &vk, why))
      return false;
    uint16_t code = 0;
    if (vk) {
      code = static_cast<uint16_t>(*vk);
      *overriding = true;
    } else if (!resolve_plain_key(t->key_name, &code)) {
      *why = "expected a key name without Ctrl, Shift or Alt after \"" + label.substr(0, 3) +
             "\", not " + shown(t->key_name);
      return false;
    }
    msg.paramL = static_cast<uint16_t>(code | (scan.value_or(0) << 8));
    msg.paramH = static_cast<uint16_t>(repeat.value_or(1));
  } else if (!allow_only(fields, {}, true, after, why)) {
    return false;
  }
  msg.time = static_cast<int32_t>(previous_time + static_cast<uint32_t>(fields.time.value_or(0)));
  t->event = event_of(EVT_JOURNAL, msg);
  return true;
}

bool launch_values(const Fields &fields, const std::string &after, EventText *t, std::string *why) {
  std::optional<int64_t> flags;
  if (!allow_only(fields, {"flags"}, false, after, why) ||
      !field_number(fields, "flags", 0, 0xFF, &flags, why))
    return false;
  t->event.data.assign(1, static_cast<uint8_t>(flags.value_or(0)));
  t->event.data.insert(t->event.data.end(), t->text.begin(), t->text.end());
  t->event.data.push_back(0);
  return true;
}

bool flow_values(const Fields &fields, const std::string &after, EventText *t, bool *overriding,
                 std::string *why) {
  std::optional<int64_t> control, operand, reserved;
  if (!allow_only(fields, {"control", "operand", "reserved"}, false, after, why) ||
      !field_number(fields, "control", 0, 0xFFFF, &control, why) ||
      !field_number(fields, "operand", 0, UINT32_MAX, &operand, why) ||
      !field_number(fields, "reserved", 0, 0xFFFF, &reserved, why))
    return false;
  FLOW_EVENT &flow = t->flow;
  if (control) flow.control = static_cast<uint16_t>(*control);
  if (operand) flow.operand.raw = static_cast<uint32_t>(*operand);
  flow.reserved = static_cast<uint16_t>(reserved.value_or(0));
  *overriding = control || operand;
  t->event = event_of(EVT_FLOW, flow);
  return true;
}

bool macro_name_values(const Fields &fields, const std::string &after, EventText *t,
                       bool *overriding, std::string *why) {
  std::optional<int64_t> flags;
  if (!allow_only(fields, {"appl", "flags"}, false, after, why) ||
      !field_number(fields, "flags", 0, 0xFFFF, &flags, why))
    return false;
  MACRO_NAME_EVENT &name_event = t->name_event;
  if (flags) {
    name_event.flags = static_cast<uint16_t>(*flags);
    *overriding = true;
  }
  if (const Fields::Field *appl = fields.find("appl")) {
    if (appl->value.size() > APPL_NAME_MAX || appl->value.find('\0') != std::string::npos) {
      *why = "expected appl= with a quoted application name of at most 16 bytes";
      return false;
    }
    std::memset(name_event.appl, 0, sizeof name_event.appl);
    std::memcpy(name_event.appl, appl->value.data(), appl->value.size());
    *overriding = true;
  }
  t->event = event_of(EVT_MACRO_NAME, name_event);
  return true;
}

// The values after the text in braces (label), made into the event's bytes. *overriding is set
// when they change what the text shows.
bool apply_values(const Fields &fields, const std::string &label, uint32_t previous_time,
                  EventText *t, bool *overriding, std::string *why) {
  const std::string after = "{" + label + "}";
  if (t->bytes_form) return allow_only(fields, {}, false, after, why);
  switch (t->event.type) {
    case EVT_JOURNAL:
      return journal_values(fields, label, after, previous_time, t, overriding, why);
    case EVT_LAUNCH:
      return launch_values(fields, after, t, why);
    case EVT_STRING:
      if (!allow_only(fields, {}, false, after, why)) return false;
      t->event.data.assign(t->text.begin(), t->text.end());
      return true;
    case EVT_FLOW:
      return flow_values(fields, after, t, overriding, why);
    case EVT_MACRO_NAME:
      return macro_name_values(fields, after, t, overriding, why);
    default:
      return true;
  }
}

}  // namespace

bool parse_event(std::string_view line, uint32_t *previous_time, Event *e, bool *end,
                 std::string *why) {
  Cursor c(line);
  *end = false;
  c.eat("{");
  if (c.eat("EM")) {
    if (!parse_end(c, why)) return false;
    *end = true;
    return true;
  }
  EventText t;
  if (!parse_bytes_form(c, &t, why)) return false;
  if (!t.bytes_form && !parse_readable(c, line, &t, why)) return false;
  if (!c.eat("}")) {
    *why = "expected \"}\" to close " + shown(c.between(0, c.at())) +
           (c.done() ? std::string() : ", not " + shown(c.rest()));
    return false;
  }
  const std::string written_label = std::string(c.between(1, c.at() - 1));
  Fields fields;
  if (!read_fields(c, &fields, why)) return false;
  bool overriding = false;
  if (!apply_values(fields, written_label, *previous_time, &t, &overriding, why)) return false;
  const Event &event = t.event;
  if (overriding && label_of(event) != written_label) {
    *why = "expected {" + label_of(event) + "} for the values after it, not {" + written_label +
           "} (change both, or leave the values out)";
    return false;
  }
  if (event.type == EVT_JOURNAL && event.data.size() == sizeof(EVENTMSG))
    *previous_time = static_cast<uint32_t>(record_from<EVENTMSG>(event).time);
  *e = event;
  return true;
}

}  // namespace morix::controller
