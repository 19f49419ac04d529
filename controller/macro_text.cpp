// The macro text: the whole text written, and read back line by line.
#include "controller/macro_text.h"

#include <map>

#include "controller/macro_text_events.h"
#include "controller/macro_text_keys.h"
#include "controller/macro_text_line.h"
#include "controller/macro_text_typing.h"
#include "platform/text.h"

namespace morix::controller {

bool Macro::operator==(const Macro &o) const {
  if (name != o.name || appl != o.appl || key.vk != o.key.vk || key.flags != o.key.flags ||
      universal != o.universal || aux != o.aux || events.size() != o.events.size())
    return false;
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].type != o.events[i].type || events[i].data != o.events[i].data) return false;
  return true;
}

namespace {

constexpr size_t kMaxEvents = 65534;  // and the end event: an entry counts at most 65535

// A quoted name with nothing after it, within its limit.
bool parse_name_value(Cursor &c, const char *word, const char *what, const char *a_what,
                      size_t limit, std::string *out, std::string *why) {
  c.skip_blanks();
  if (c.peek() != '"') {
    *why = "expected a quoted " + std::string(what) + " after \"" + word + "\", as in " + word +
           " \"" + (limit == APPL_NAME_MAX ? "NOTEPAD" : "Greeting") + "\"";
    return false;
  }
  if (!c.quoted(out, why)) return false;
  if (out->size() > limit) {
    *why = "expected " + std::string(a_what) + " of at most " + std::to_string(limit) +
           " bytes, not " + std::to_string(out->size());
    return false;
  }
  if (out->find('\0') != std::string::npos) {
    *why = "expected no zero byte in the " + std::string(what);
    return false;
  }
  return true;
}

// The value of an entry's line after its word, with nothing after it.
bool entry_value(const std::string &word, Cursor &c, Macro *m, std::string *why) {
  if (word == "key") return parse_key_line(c, &m->key, why);  // it reads its own values to the end
  if (word == "name") {
    if (!parse_name_value(c, "name", "name", "a name", MACRO_NAME_MAX, &m->name, why)) return false;
  } else if (word == "appl") {
    if (!parse_name_value(c, "appl", "application name", "an application name", APPL_NAME_MAX,
                          &m->appl, why))
      return false;
  } else if (word == "universal") {
    c.skip_blanks();
    const std::string_view v = c.word();
    if (v != "yes" && v != "no") {
      *why = "expected yes or no after \"universal\"";
      return false;
    }
    m->universal = v == "yes";
  } else if (word == "aux") {
    c.skip_blanks();
    int64_t v = 0;
    if (!number_in(c.word(), 0, 255, &v)) {
      *why = "expected a number from 0 to 255 after \"aux\"";
      return false;
    }
    m->aux = static_cast<uint8_t>(v);
  }
  c.skip_blanks();
  if (!c.done()) {
    *why = "expected the end of the line after the " + word + ", not " + shown(c.rest());
    return false;
  }
  return true;
}

// The first line, after the byte order mark an editor may put first.
bool header_line(std::string_view line, std::string *why) {
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  if (line == kMacroTextHeader) return true;
  *why = line.rfind("morix-macro ", 0) == 0
             ? "expected version 1 of the macro text, not " + shown(line)
             : "expected \"morix-macro 1\" as the first line";
  return false;
}

// Reads a text line by line into a macro: the header, the entry's lines, then the events up to
// {EM}. Blank lines and comments (#) may stand anywhere after the header.
class TextReader {
 public:
  explicit TextReader(Macro *m) : m_(m) {}

  // One line (1 for the first), without its line end and the blanks at its end.
  bool line(int number, std::string_view line, std::string *why);
  // After the last line: whether the text held a whole macro.
  bool finish(std::string *why) const;

 private:
  bool event_line(int number, std::string_view line, std::string *why);
  bool entry_line(int number, std::string_view line, std::string *why);
  // type "TEXT", pace 30ms, wait 500ms: see macro_text_typing.h.
  bool typing_line(int number, const std::string &word, Cursor &c, std::string *why);
  // The first line of the events: the name must have come before.
  bool start_events(int number, std::string *why);
  bool add_event(Event e, std::string *why);

  Macro *m_;
  std::map<std::string, int> given_;  // the lines where each of the entry's lines was given
  bool in_events_ = false, ended_ = false;
  int first_event_ = 0;
  uint32_t time_ = 0;  // of the last journal event
  uint32_t pace_ = kDefaultPace;
};

bool TextReader::line(int number, std::string_view line, std::string *why) {
  if (number == 1) return header_line(line, why);
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  if (line.empty() || line.front() == '#') return true;
  if (ended_) {
    *why = "expected nothing after {EM}, not " + shown(line);
    return false;
  }
  return line.front() == '{' ? event_line(number, line, why) : entry_line(number, line, why);
}

bool TextReader::start_events(int number, std::string *why) {
  if (in_events_) return true;
  in_events_ = true;
  first_event_ = number;
  if (!given_.count("name")) {
    *why = "expected a name line before the first event";
    return false;
  }
  return true;
}

bool TextReader::add_event(Event e, std::string *why) {
  if (m_->events.size() == kMaxEvents) {
    *why = "expected {EM} after at most 65534 events, the most a macro holds";
    return false;
  }
  m_->events.push_back(std::move(e));
  return true;
}

bool TextReader::event_line(int number, std::string_view line, std::string *why) {
  if (!start_events(number, why)) return false;
  Event e;
  bool is_end = false;
  if (!parse_event(line, &time_, &e, &is_end, why)) return false;
  if (is_end) {
    ended_ = true;
    return true;
  }
  return add_event(std::move(e), why);
}

bool TextReader::typing_line(int number, const std::string &word, Cursor &c, std::string *why) {
  c.skip_blanks();
  if (word == "type") {
    std::string text;
    if (c.peek() != '"') {
      *why = "expected a quoted text after \"type\", as in type \"Hello, world\\n\"";
      return false;
    }
    if (!c.quoted(&text, why)) return false;
    c.skip_blanks();
    if (!c.done()) {
      *why = "expected the end of the line after the text, not " + shown(c.rest());
      return false;
    }
    if (!start_events(number, why)) return false;
    std::vector<Event> typed;
    if (!typed_events(text, pace_, &time_, &typed, why)) return false;
    for (Event &e : typed)
      if (!add_event(std::move(e), why)) return false;
    return true;
  }
  const std::string_view value = c.word();
  c.skip_blanks();
  uint32_t ms = 0;
  if (!parse_duration(value, &ms) || !c.done()) {
    *why = "expected a time from 0ms to 3600000ms after \"" + word + "\", as in " + word +
           (word == "pace" ? " 30ms" : " 500ms");
    return false;
  }
  if (word == "pace") {
    pace_ = ms;
    return true;
  }
  // A pause: the next journal event comes that much later.
  if (!start_events(number, why)) return false;
  time_ += ms;
  return true;
}

bool TextReader::entry_line(int number, std::string_view line, std::string *why) {
  Cursor c(line);
  const std::string word(c.word());
  if (word == "type" || word == "pace" || word == "wait") return typing_line(number, word, c, why);
  static const char *const kWords[] = {"name", "key", "appl", "universal", "aux"};
  bool known = false;
  for (const char *w : kWords) known = known || word == w;
  if (!known) {
    *why = in_events_
               ? "expected an event in braces, type, pace or wait, not " + shown(line)
               : "expected name, key, appl, universal, aux, an event in braces, type, pace or "
                 "wait, not " +
                     shown(word);
    return false;
  }
  if (in_events_) {
    *why = "expected an event in braces: the " + word + " line goes before the first event (line " +
           std::to_string(first_event_) + ")";
    return false;
  }
  if (given_.count(word)) {
    *why = "expected one " + word + " line, not a second (the first is line " +
           std::to_string(given_[word]) + ")";
    return false;
  }
  given_[word] = number;
  return entry_value(word, c, m_, why);
}

bool TextReader::finish(std::string *why) const {
  if (ended_) return true;
  *why = given_.count("name")
             ? "expected {EM} after the last event: the text ends before the macro does"
             : "expected a name line and the events, ending in {EM}";
  return false;
}

}  // namespace

bool macro_to_text(const Macro &m, std::string *text) {
  t_naming_failed = false;
  std::string t(kMacroTextHeader);
  t += "\n";
  t += "name " + quote(m.name) + "\n";
  t += key_line(m.key) + "\n";
  t += "appl " + quote(m.appl) + "\n";
  t += std::string("universal ") + (m.universal ? "yes" : "no") + "\n";
  t += plat::format("aux %u\n", m.aux);
  uint32_t time = 0;
  for (const Event &e : m.events) t += event_line(e, &time) + "\n";
  t += "{EM}\n";
  if (t_naming_failed) return false;
  *text = std::move(t);
  return true;
}

bool macro_from_text(std::string_view text, Macro *m, TextError *error) {
  *m = Macro{};
  t_naming_failed = false;
  TextReader reader(m);
  int number = 0;
  auto fail = [&](const std::string &why) {
    error->line = number;
    error->message = t_naming_failed ? "cannot read the keys' names: the data base failed to give "
                                       "them (out of memory?)"
                                     : why;
    return false;
  };
  size_t at = 0;
  while (at < text.size() || number == 0) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    std::string why;
    if (!reader.line(number, line, &why)) return fail(why);
  }
  std::string why;
  if (!reader.finish(&why)) return fail(why);
  return true;
}

}  // namespace morix::controller
