// The macro text: writing it, and reading it back line by line.
#include "controller/macro_text.h"

#include <morix/events.h>
#include <morix/morixdb.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "controller/key_names.h"
#include "platform/messages.h"
#include "viewer/viewer.h"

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
constexpr size_t kCommandMax = EVT_DATA_MAX - 2;  // the launch flags and the command's zero

__attribute__((format(printf, 1, 2))) std::string format(const char *f, ...) {
  char out[64];
  va_list values;
  va_start(values, f);
  std::vsnprintf(out, sizeof out, f, values);
  va_end(values);
  return out;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the whole UTF-8 character at s[i], or 0 when none starts there.
size_t utf8_length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3Fu);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  // The C1 controls: some terminals take U+009B as the start of a command.
  if (cp >= 0x80 && cp <= 0x9F) return 0;
  return n;
}

// ---- Keys ---------------------------------------------------------------------------------------

// Set when the data base could not name a key (KEY_TO_TEXT finds no memory for its texts): a text
// made or read meanwhile would say something else than it means.
thread_local bool t_naming_failed = false;

// The key's name as KEY_TO_TEXT gives it, without the braces around a long one; every code but 0
// has one.
std::string bare_name(uint16_t vk) {
  KEY k{vk, KEY_DOWN};
  char text[65] = "";
  if (KEY_TO_TEXT(k, text, 64) == 0 && vk != 0) t_naming_failed = true;
  std::string t = text;
  if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
  return t;
}

// The codes of the names KEY_TO_TEXT gives. Where two codes share a name (a hexadecimal name such
// as "7" and the digit key), the letter or digit key keeps it. Null when the data base could not
// name them all; a table made then is not kept.
const std::map<std::string, uint16_t> *names_to_codes() {
  static std::mutex building;
  static std::unique_ptr<const std::map<std::string, uint16_t>> table;
  std::lock_guard<std::mutex> hold(building);
  if (table) return table.get();
  const bool failed_before = t_naming_failed;
  t_naming_failed = false;
  auto made = std::make_unique<std::map<std::string, uint16_t>>();
  for (uint16_t vk = 0; vk <= 0xFF; ++vk) {
    const std::string name = bare_name(vk);
    const bool letter_or_digit = (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
    if (!made->count(name) || letter_or_digit) (*made)[name] = vk;
  }
  if (t_naming_failed) return nullptr;
  t_naming_failed = failed_before;
  table = std::move(made);
  return table.get();
}

// key_text, noting a key the data base could not name.
std::string named_key(KEY key) {
  const std::string name = key_text(key);
  if (key.vk != 0 && name.empty()) t_naming_failed = true;
  return name;
}

// A key in the notation of KEY_TO_TEXT: "H", "{F5}", "{AltCtrl-G}", "{Ctrl-}".
bool key_from_shown(const std::string &text, uint16_t *vk, unsigned *modifiers) {
  std::string name = text;
  *modifiers = 0;
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    name = text.substr(1, text.size() - 2);
    const size_t dash = name.find('-');
    if (dash != std::string::npos && dash > 0) {
      std::string prefix = name.substr(0, dash);
      unsigned mods = 0;
      const struct {
        const char *word;
        unsigned bit;
      } kWords[] = {{"Alt", MOD_KEY_ALT}, {"Ctrl", MOD_KEY_CTRL}, {"Shift", MOD_KEY_SHIFT}};
      for (const auto &w : kWords)
        if (prefix.rfind(w.word, 0) == 0) {
          mods |= w.bit;
          prefix = prefix.substr(std::strlen(w.word));
        }
      if (prefix.empty()) {
        *modifiers = mods;
        name = name.substr(dash + 1);
      }
    }
  }
  const auto *table = names_to_codes();
  if (table == nullptr) return false;
  const auto found = table->find(name);
  if (found == table->end()) return false;
  *vk = found->second;
  return true;
}

// Any key a person may write (parse_key's names) or that KEY_TO_TEXT shows.
bool resolve_key(const std::string &text, uint16_t *vk, unsigned *modifiers) {
  return parse_key(text, vk, modifiers) || key_from_shown(text, vk, modifiers);
}

// A key without modifiers, as a key event names it.
bool resolve_plain_key(const std::string &text, uint16_t *vk) {
  unsigned mods = 0;
  if (text.empty()) {
    *vk = 0;
    return true;
  }
  if (parse_key(text, vk, &mods) && mods == 0) return true;
  return key_from_shown(text, vk, &mods) && mods == 0;
}

// ---- Quoted texts and bytes ---------------------------------------------------------------------

std::string bytes_text(const std::vector<uint8_t> &data) {
  std::string t;
  for (uint8_t b : data) t += format(" %x", b);
  return t;
}

// The label of the bytes form of each kind.
const char *bytes_label(int16_t type) {
  switch (type) {
    case EVT_JOURNAL:
      return "JR:";
    case EVT_KEYSTATE:
      return "KS:";
    case EVT_SP:
      return "SP:";
    case EVT_LAUNCH:
      return "LA:";
    case EVT_MOUSE_MODE:
      return "MS:";
    case EVT_FLOW:
      return "FC:";
    case EVT_MACRO_NAME:
      return "MN:";
    case EVT_STRING:
      return "ST:";
    default:
      return "UN:";  // never read back: only the kinds above are events of a body
  }
}

// A text field of a record: its bytes up to the first zero, if every byte after it is zero too.
std::optional<std::string> padded_text(const uint8_t *data, size_t size) {
  const void *zero = std::memchr(data, 0, size);
  if (zero == nullptr) return std::nullopt;
  const size_t n = static_cast<size_t>(static_cast<const uint8_t *>(zero) - data);
  for (size_t i = n; i < size; ++i)
    if (data[i] != 0) return std::nullopt;
  return std::string(reinterpret_cast<const char *>(data), n);
}

// ---- Reading a line -----------------------------------------------------------------------------

class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool done() const { return i_ >= s_.size(); }
  char peek() const { return done() ? '\0' : s_[i_]; }
  bool eat(std::string_view literal) {
    if (s_.substr(i_, literal.size()) != literal) return false;
    i_ += literal.size();
    return true;
  }
  void skip_blanks() {
    while (!done() && is_blank(s_[i_])) ++i_;
  }
  // The rest of the line up to the next blank.
  std::string_view word() {
    const size_t from = i_;
    while (!done() && !is_blank(s_[i_])) ++i_;
    return s_.substr(from, i_ - from);
  }
  // Characters up to (not including) stop or the end.
  std::string_view until(char stop) {
    const size_t from = i_;
    while (!done() && s_[i_] != stop) ++i_;
    return s_.substr(from, i_ - from);
  }
  std::string_view rest() const { return done() ? std::string_view() : s_.substr(i_); }
  bool quoted(std::string *bytes, std::string *why) { return unquote(s_, &i_, bytes, why); }
  size_t at() const { return i_; }
  void seek(size_t i) { i_ = i; }
  std::string_view between(size_t from, size_t to) const { return s_.substr(from, to - from); }
  void advance() { ++i_; }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

// Shows a piece of a line in a message, quoted, cut when long.
std::string shown(std::string_view piece) {
  return piece.size() > 40 ? quote(piece.substr(0, 40)) + "..." : quote(piece);
}

// A number: decimal, or hexadecimal after 0x; a leading minus when negatives are allowed.
bool number_in(std::string_view text, int64_t low, int64_t high, int64_t *out) {
  if (text.empty() || text.size() > 24) return false;
  std::string t(text);
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  const bool negative = !hex && t[0] == '-';
  const char *digits = t.c_str() + (hex ? 2 : negative ? 1 : 0);
  if (*digits == '\0') return false;
  for (const char *p = digits; *p; ++p)
    if (hex ? hex_digit(*p) < 0 : (*p < '0' || *p > '9')) return false;
  errno = 0;
  const unsigned long long magnitude = std::strtoull(digits, nullptr, hex ? 16 : 10);
  if (errno != 0 || magnitude > (1ULL << 40)) return false;
  const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// The values after an event's text or a key: "+120ms" and name=value pairs, each at most once.
struct Fields {
  struct Field {
    std::string name, value, written;
  };
  std::optional<int32_t> time;
  std::vector<Field> list;

  const Field *find(const char *name) const {
    for (const Field &f : list)
      if (f.name == name) return &f;
    return nullptr;
  }
};

bool read_fields(Cursor &c, Fields *fields, std::string *why) {
  for (;;) {
    c.skip_blanks();
    if (c.done()) return true;
    const size_t from = c.at();
    if (c.peek() == '+' || c.peek() == '-') {
      const std::string_view w = c.word();
      int64_t t = 0;
      if (w.size() < 4 || w.substr(w.size() - 2) != "ms" || w[1] < '0' || w[1] > '9' ||
          !number_in(w.substr(w[0] == '+' ? 1 : 0, w.size() - (w[0] == '+' ? 3 : 2)), INT32_MIN,
                     INT32_MAX, &t)) {
        *why = "expected a time like +120ms, not " + shown(w);
        return false;
      }
      if (fields->time) {
        *why = "expected one time on the line, not a second " + shown(w);
        return false;
      }
      fields->time = static_cast<int32_t>(t);
      continue;
    }
    Fields::Field f;
    const std::string_view name = c.until('=');
    if (c.done() || name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
      c.seek(from);
      *why = "expected a value such as scan=0x1c or a time such as +120ms, not " + shown(c.word());
      return false;
    }
    f.name = std::string(name);
    c.eat("=");
    if (c.peek() == '"') {
      std::string bytes, quote_why;
      if (!c.quoted(&bytes, &quote_why)) {
        *why = quote_why + " in " + f.name + "=";
        return false;
      }
      f.value = bytes;
      if (!c.done() && !is_blank(c.peek())) {
        *why = "expected a blank after the quoted value of " + f.name + "=";
        return false;
      }
    } else {
      f.value = std::string(c.word());
    }
    f.written = std::string(c.between(from, c.at()));
    if (fields->find(f.name.c_str())) {
      *why = "expected one " + f.name + "= on the line, not a second";
      return false;
    }
    fields->list.push_back(f);
  }
}

// Checks that only the named fields were given (and a time only when it is allowed).
bool allow_only(const Fields &fields, std::initializer_list<const char *> names, bool time,
                const std::string &after, std::string *why) {
  std::string allowed;
  for (const char *n : names) allowed += std::string(allowed.empty() ? "" : ", ") + n + "=";
  if (time) allowed = "a time like +120ms" + (allowed.empty() ? "" : " or " + allowed);
  if (fields.time && !time) {
    *why = "expected " + (allowed.empty() ? std::string("nothing") : allowed) + " after " + after +
           ", not a time";
    return false;
  }
  for (const auto &f : fields.list) {
    bool known = false;
    for (const char *n : names) known = known || f.name == n;
    if (!known) {
      *why = "expected " + (allowed.empty() ? std::string("nothing") : allowed) + " after " +
             after + ", not " + shown(f.written);
      return false;
    }
  }
  return true;
}

// The value of a numeric field, when given; false with the reason when it is out of its range.
bool field_number(const Fields &fields, const char *name, int64_t low, int64_t high,
                  std::optional<int64_t> *out, std::string *why) {
  const Fields::Field *f = fields.find(name);
  if (f == nullptr) return true;
  int64_t v = 0;
  if (!number_in(f->value, low, high, &v)) {
    *why = "expected " + std::string(name) + "= " +
           (low < 0 ? format("from %" PRId64 " to %" PRId64, low, high)
                    : format("from 0 to 0x%" PRIx64, high)) +
           ", not " + shown(f->value);
    return false;
  }
  *out = v;
  return true;
}

// ---- Events -------------------------------------------------------------------------------------

// The macro view's text of the event, without its braces.
std::string viewer_text(const Event &e) {
  char text[fv::kEventTextLimit + 1];
  static const uint8_t kNoData = 0;  // never a null pointer, even for no data
  fv::event_text(e.type, static_cast<int16_t>(e.data.size()),
                 e.data.empty() ? &kNoData : e.data.data(), text, fv::kEventTextLimit);
  std::string t = text;
  return t.size() >= 2 ? t.substr(1, t.size() - 2) : t;
}

template <typename T>
T record_from(const Event &e) {
  T value{};
  if (!e.data.empty()) std::memcpy(&value, e.data.data(), std::min(sizeof value, e.data.size()));
  return value;
}

template <typename T>
Event event_of(int16_t type, const T &value) {
  Event e{type, std::vector<uint8_t>(sizeof value)};
  std::memcpy(e.data.data(), &value, sizeof value);
  return e;
}

bool key_message(uint16_t m) {
  return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}
bool point_message(uint16_t m) {
  return m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP;
}

// Whether the event has a readable form besides its bytes.
bool readable(const Event &e) {
  switch (e.type) {
    case EVT_JOURNAL:
      return e.data.size() == sizeof(EVENTMSG);
    case EVT_LAUNCH:
      return e.data.size() >= 2 && e.data.back() == 0 &&
             std::memchr(e.data.data() + 1, 0, e.data.size() - 2) == nullptr;
    case EVT_FLOW:
      return e.data.size() == sizeof(FLOW_EVENT);
    case EVT_MACRO_NAME: {
      if (e.data.size() != sizeof(MACRO_NAME_EVENT)) return false;
      const auto m = record_from<MACRO_NAME_EVENT>(e);
      return padded_text(reinterpret_cast<const uint8_t *>(m.appl), sizeof m.appl) &&
             padded_text(reinterpret_cast<const uint8_t *>(m.name), sizeof m.name);
    }
    case EVT_STRING:
      return true;
    default:
      return false;  // KS, SP and MS: their bytes are what the macro view shows
  }
}

// The readable text of an event, without braces: the macro view's where it says everything it
// needs to, with quoted texts where the view shows texts bare. REQUIRES: readable(e).
std::string readable_label(const Event &e) {
  switch (e.type) {
    case EVT_JOURNAL: {
      const auto m = record_from<EVENTMSG>(e);
      if (key_message(m.message) || point_message(m.message)) return viewer_text(e);
      return format("JR:0x%04x,%d,%d", m.message, static_cast<int16_t>(m.paramL),
                    static_cast<int16_t>(m.paramH));
    }
    case EVT_LAUNCH:
      return "LA:" + quote(std::string_view(reinterpret_cast<const char *>(e.data.data()) + 1,
                                            e.data.size() - 2));
    case EVT_FLOW: {
      const auto f = record_from<FLOW_EVENT>(e);
      std::string t = viewer_text(e);
      const unsigned condition = FLOW_CONDITION(f.control);
      if (FLOW_OPERAND_TYPE(f.control) == OPND_TEXT4 && condition >= 1 && condition <= 7) {
        // The view shows the characters bare; they are quoted here.
        const size_t second = t.find(':', t.find(':') + 1);
        const void *zero = std::memchr(f.operand.text4, 0, 4);
        const size_t n =
            zero ? static_cast<size_t>(static_cast<const char *>(zero) - f.operand.text4) : 4;
        t = t.substr(0, second + 1) + quote(std::string_view(f.operand.text4, n));
      }
      return t;
    }
    case EVT_MACRO_NAME: {
      const auto m = record_from<MACRO_NAME_EVENT>(e);
      return format("MN(%d)", m.mdex_hint) + ((m.flags & MACRO_UNIVERSAL) ? "U" : quote(m.appl)) +
             ":" + quote(m.name);
    }
    case EVT_STRING:
      return "ST:" +
             quote(std::string_view(reinterpret_cast<const char *>(e.data.data()), e.data.size()));
    default:
      return "";
  }
}

// The label a line must show when it carries values that change what its text shows.
std::string label_of(const Event &e) {
  return readable(e) ? readable_label(e) : bytes_label(e.type) + bytes_text(e.data);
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

// A number as the macro view writes a single-precision operand: digits with a point, inf, nan.
bool real_number(const std::string &text, double *out) {
  if (text == "inf" || text == "-inf" || text == "nan") {
    *out = text == "nan" ? std::nan("") : text == "inf" ? HUGE_VAL : -HUGE_VAL;
    return true;
  }
  const size_t point = text.find('.');
  const size_t digits_from = !text.empty() && text[0] == '-' ? 1 : 0;
  if (point == std::string::npos || point == digits_from ||
      text.find_first_not_of("0123456789", digits_from) != point ||
      text.find_first_not_of("0123456789", point + 1) != std::string::npos)
    return false;
  // from_chars reads the point whatever the locale says.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool parse_signed16(std::string_view text, int16_t *out) {
  int64_t v = 0;
  if (!number_in(text, -32768, 65535, &v)) return false;
  *out = static_cast<int16_t>(static_cast<uint16_t>(v));
  return true;
}

// The flow text of the macro view: "B&R:EQ:ST", "LFR:AL:3", "LIF:EQ:\"OK\"", "LFR:FC0:".
bool parse_flow(Cursor &c, FLOW_EVENT *f, std::string *why) {
  static const char *const kTypes[] = {"B&R:", "B&E:", "END:", "LFR:", "LIF:"};
  unsigned type = 16;
  for (unsigned t = 0; t < 5; ++t)
    if (c.eat(kTypes[t])) type = t;
  if (type == 16 && c.eat("FT")) {
    int64_t v = 0;
    if (!number_in(c.until(':'), 5, 15, &v) || !c.eat(":")) {
      *why = "expected FT5: to FT15: for a flow type without a name";
      return false;
    }
    type = static_cast<unsigned>(v);
  }
  if (type == 16) {
    *why = "expected a flow type (B&R:, B&E:, END:, LFR:, LIF:, or FT5: to FT15:)";
    return false;
  }
  const std::string after = std::string(c.between(0, c.at()));
  static const char *const kConditions[] = {"AL:", "LT:", "LE:", "EQ:", "GE:", "GT:", "NE:"};
  unsigned condition = 16;
  for (unsigned k = 0; k < 7; ++k)
    if (c.eat(kConditions[k])) condition = k + 1;
  if (condition == 16) {
    int64_t v = 0;
    if (!c.eat("FC") || !number_in(c.until(':'), 0, 15, &v) || (v >= 1 && v <= 7) || !c.eat(":")) {
      *why =
          "expected a condition (AL:, LT:, LE:, EQ:, GE:, GT:, NE:, or FC0: and FC8: to FC15:) "
          "after \"" +
          after.substr(1) + "\"";
      return false;
    }
    // The view shows nothing of the operand after a condition without a name.
    f->control = FLOW_CONTROL(static_cast<unsigned>(v), type, 0);
    return true;
  }
  const std::string operand_after = std::string(c.between(1, c.at()));
  const std::string expected =
      "expected an operand (a number, ST, a quoted text of up to 4 bytes or VTn,hhhx) after \"" +
      operand_after + "\"";
  unsigned operand_type = 0;
  if (c.peek() == '"') {
    std::string text, quote_why;
    if (!c.quoted(&text, &quote_why)) {
      *why = quote_why;
      return false;
    }
    if (text.size() > 4) {
      *why = "expected a text operand of at most 4 bytes, not " + std::to_string(text.size());
      return false;
    }
    operand_type = OPND_TEXT4;
    std::memcpy(f->operand.text4, text.data(), text.size());
  } else if (c.eat("VT:")) {
    int64_t t = 0, v = 0;
    const std::string_view kind = c.until(',');
    const bool comma = c.eat(",");
    const std::string_view hex = c.until('}');
    if (!number_in(kind, 0, 15, &t) || (t >= 1 && t <= 4) || !comma || hex.size() < 2 ||
        hex.back() != 'x' ||
        !number_in("0x" + std::string(hex.substr(0, hex.size() - 1)), 0, UINT32_MAX, &v)) {
      *why =
          "expected VTn,hhhx with an operand type n of 0 or 5 to 15 and the operand in "
          "hexadecimal";
      return false;
    }
    operand_type = static_cast<unsigned>(t);
    f->operand.raw = static_cast<uint32_t>(v);
  } else if (c.eat("ST")) {
    operand_type = OPND_STRING_EVENT;
  } else {
    const std::string number(c.until('}'));
    int64_t v = 0;
    if (number_in(number, INT32_MIN, INT32_MAX, &v)) {
      operand_type = OPND_LONG;
      f->operand.value = static_cast<int32_t>(v);
    } else {
      // A single-precision number as the view writes it: 2.500, -0.7500, inf, nan.
      double d = 0;
      if (!real_number(number, &d)) {
        *why = expected;
        return false;
      }
      operand_type = OPND_REAL;
      f->operand.real = static_cast<float>(d);
    }
  }
  f->control = FLOW_CONTROL(condition, type, operand_type);
  return true;
}

// Reads an event's line. *previous_time is the time of the last journal event before it (0 before
// the first) and becomes this one's when it is a journal event. *end is set for {EM}.
bool parse_event(std::string_view line, uint32_t *previous_time, Event *e, bool *end,
                 std::string *why) {
  Cursor c(line);
  *end = false;
  c.eat("{");
  if (c.eat("EM")) {
    if (!c.eat("}")) {
      *why = "expected \"}\" after \"{EM\"";
      return false;
    }
    Fields fields;
    if (!read_fields(c, &fields, why) || !allow_only(fields, {}, false, "{EM}", why)) return false;
    *end = true;
    return true;
  }
  Event event;
  bool is_key = false;  // a key message: its name resolves unless vk= is given
  std::string key_name;
  bool bytes_form = false;
  for (const Kind &k : kBytesKinds) {
    if (!c.eat(k.label)) continue;
    const char next = c.peek();
    if (next == ' ' || next == '\t' || next == '}') {
      event.type = k.type;
      if (!parse_bytes(c, &event.data, why)) return false;
      bytes_form = true;
    } else {
      c.seek(1);
    }
    break;
  }
  EVENTMSG msg{};
  FLOW_EVENT flow{};
  MACRO_NAME_EVENT name_event{};
  std::string text;
  if (!bytes_form) {
    const size_t kind_at = c.at();
    static const struct {
      const char *label;
      uint16_t message;
    } kMessages[] = {{"KD:", WM_KEYDOWN},  {"KU:", WM_KEYUP},     {"SD:", WM_SYSKEYDOWN},
                     {"SU:", WM_SYSKEYUP}, {"MM:", WM_MOUSEMOVE}, {"LD:", WM_LBUTTONDOWN},
                     {"LU:", WM_LBUTTONUP}};
    bool journal = false;
    for (const auto &m : kMessages) {
      if (!c.eat(m.label)) continue;
      journal = true;
      msg.message = m.message;
      if (key_message(m.message)) {
        is_key = true;
        // A long name is braced: "{KD:{F5}}".
        if (c.peek() == '{') {
          key_name = std::string(c.until('}'));
          if (c.eat("}")) key_name += "}";
        } else {
          key_name = std::string(c.until('}'));
        }
      } else {
        const std::string_view x = c.until(',');
        const bool comma = c.eat(",");
        const std::string_view y = c.until('}');
        int16_t px = 0, py = 0;
        if (!comma || !parse_signed16(x, &px) || !parse_signed16(y, &py)) {
          *why = "expected x,y from -32768 to 65535 after \"" + std::string(m.label) +
                 "\", as in {" + m.label + "100,200}";
          return false;
        }
        msg.paramL = static_cast<uint16_t>(px);
        msg.paramH = static_cast<uint16_t>(py);
      }
      break;
    }
    if (!journal && c.eat("JR:")) {
      journal = true;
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
      msg.message = static_cast<uint16_t>(message);
      msg.paramL = static_cast<uint16_t>(pl);
      msg.paramH = static_cast<uint16_t>(ph);
    }
    if (journal) {
      event.type = EVT_JOURNAL;
    } else if (c.eat("LA:") || c.eat("ST:")) {
      event.type = c.between(kind_at, c.at()) == "LA:" ? EVT_LAUNCH : EVT_STRING;
      std::string quote_why;
      if (c.peek() != '"' || !c.quoted(&text, &quote_why)) {
        *why = c.peek() != '"' ? "expected a quoted text or data bytes after \"" +
                                     std::string(c.between(kind_at, kind_at + 3)) + "\""
                               : quote_why;
        return false;
      }
      const size_t most = event.type == EVT_LAUNCH ? kCommandMax : EVT_DATA_MAX;
      if (text.size() > most) {
        *why = "expected a text of at most " + std::to_string(most) + " bytes, not " +
               std::to_string(text.size());
        return false;
      }
      if (event.type == EVT_LAUNCH && text.find('\0') != std::string::npos) {
        *why = "expected a command without a zero byte (give its data bytes instead)";
        return false;
      }
    } else if (c.eat("MN(")) {
      event.type = EVT_MACRO_NAME;
      int16_t hint = 0;
      const std::string_view digits = c.until(')');
      if (!c.eat(")") || !parse_signed16(digits, &hint)) {
        *why = "expected MN(n) with an entry number n, as in {MN(3)\"NOTEPAD\":\"Greeting\"}";
        return false;
      }
      name_event.mdex_hint = hint;
      std::string appl, name, quote_why;
      if (c.eat("U")) {
        name_event.flags = MACRO_UNIVERSAL;
      } else if (c.peek() != '"' || !c.quoted(&appl, &quote_why)) {
        *why = quote_why.empty() ? "expected U or a quoted application name after \"MN(" +
                                       std::string(digits) + ")\""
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
      std::memcpy(name_event.appl, appl.data(), appl.size());
      std::memcpy(name_event.name, name.data(), name.size());
    } else if (c.rest().substr(0, 3) == "B&R" || c.rest().substr(0, 3) == "B&E" ||
               c.rest().substr(0, 3) == "END" || c.rest().substr(0, 3) == "LFR" ||
               c.rest().substr(0, 3) == "LIF" || c.rest().substr(0, 2) == "FT") {
      event.type = EVT_FLOW;
      if (!parse_flow(c, &flow, why)) return false;
    } else {
      *why =
          "expected an event such as {KD:H}, {MM:10,20}, {ST:\"text\"} or {EM}, not " + shown(line);
      return false;
    }
  }
  if (!c.eat("}")) {
    *why = "expected \"}\" to close " + shown(c.between(0, c.at())) +
           (c.done() ? std::string() : ", not " + shown(c.rest()));
    return false;
  }
  const std::string written_label = std::string(c.between(1, c.at() - 1));
  const std::string after = "{" + written_label + "}";
  Fields fields;
  if (!read_fields(c, &fields, why)) return false;

  bool overriding = false;  // values that change what the text shows
  if (bytes_form) {
    if (!allow_only(fields, {}, false, after, why)) return false;
  } else if (event.type == EVT_JOURNAL) {
    if (is_key) {
      std::optional<int64_t> scan, repeat, vk;
      if (!allow_only(fields, {"scan", "repeat", "vk"}, true, after, why) ||
          !field_number(fields, "scan", 0, 0xFF, &scan, why) ||
          !field_number(fields, "repeat", 0, 0xFFFF, &repeat, why) ||
          !field_number(fields, "vk", 0, 0xFF, &vk, why))
        return false;
      uint16_t code = 0;
      if (vk) {
        code = static_cast<uint16_t>(*vk);
        overriding = true;
      } else if (!resolve_plain_key(key_name, &code)) {
        *why = "expected a key name without Ctrl, Shift or Alt after \"" +
               std::string(c.between(1, 4)) + "\", not " + shown(key_name);
        return false;
      }
      msg.paramL = static_cast<uint16_t>(code | (scan.value_or(0) << 8));
      msg.paramH = static_cast<uint16_t>(repeat.value_or(1));
    } else if (!allow_only(fields, {}, true, after, why)) {
      return false;
    }
    msg.time =
        static_cast<int32_t>(*previous_time + static_cast<uint32_t>(fields.time.value_or(0)));
    event = event_of(EVT_JOURNAL, msg);
  } else if (event.type == EVT_LAUNCH) {
    std::optional<int64_t> flags;
    if (!allow_only(fields, {"flags"}, false, after, why) ||
        !field_number(fields, "flags", 0, 0xFF, &flags, why))
      return false;
    event.data.assign(1, static_cast<uint8_t>(flags.value_or(0)));
    event.data.insert(event.data.end(), text.begin(), text.end());
    event.data.push_back(0);
  } else if (event.type == EVT_STRING) {
    if (!allow_only(fields, {}, false, after, why)) return false;
    event.data.assign(text.begin(), text.end());
  } else if (event.type == EVT_FLOW) {
    std::optional<int64_t> control, operand, reserved;
    if (!allow_only(fields, {"control", "operand", "reserved"}, false, after, why) ||
        !field_number(fields, "control", 0, 0xFFFF, &control, why) ||
        !field_number(fields, "operand", 0, UINT32_MAX, &operand, why) ||
        !field_number(fields, "reserved", 0, 0xFFFF, &reserved, why))
      return false;
    if (control) flow.control = static_cast<uint16_t>(*control);
    if (operand) flow.operand.raw = static_cast<uint32_t>(*operand);
    flow.reserved = static_cast<uint16_t>(reserved.value_or(0));
    overriding = control || operand;
    event = event_of(EVT_FLOW, flow);
  } else if (event.type == EVT_MACRO_NAME) {
    std::optional<int64_t> flags;
    if (!allow_only(fields, {"appl", "flags"}, false, after, why) ||
        !field_number(fields, "flags", 0, 0xFFFF, &flags, why))
      return false;
    if (flags) {
      name_event.flags = static_cast<uint16_t>(*flags);
      overriding = true;
    }
    if (const Fields::Field *appl = fields.find("appl")) {
      if (appl->value.size() > APPL_NAME_MAX || appl->value.find('\0') != std::string::npos) {
        *why = "expected appl= with a quoted application name of at most 16 bytes";
        return false;
      }
      std::memset(name_event.appl, 0, sizeof name_event.appl);
      std::memcpy(name_event.appl, appl->value.data(), appl->value.size());
      overriding = true;
    }
    event = event_of(EVT_MACRO_NAME, name_event);
  }
  if (overriding && label_of(event) != written_label) {
    *why = "expected {" + label_of(event) + "} for the values after it, not " + after +
           " (change both, or leave the values out)";
    return false;
  }
  if (event.type == EVT_JOURNAL && event.data.size() == sizeof(EVENTMSG))
    *previous_time = static_cast<uint32_t>(record_from<EVENTMSG>(event).time);
  *e = event;
  return true;
}

// The line of one event: readable where its layout allows, else its bytes. A readable line reads
// back as the same bytes unless the data base failed to name a key or write a number.
std::string event_line(const Event &e, uint32_t *previous_time) {
  const uint32_t before = *previous_time;
  const std::string bytes = std::string("{") + bytes_label(e.type) + bytes_text(e.data) + "}";
  std::string line = bytes;
  if (readable(e)) {
    line = "{" + readable_label(e) + "}";
    if (e.type == EVT_JOURNAL) {
      const auto m = record_from<EVENTMSG>(e);
      const auto delta = static_cast<int32_t>(static_cast<uint32_t>(m.time) - before);
      line += format(" %+" PRId32 "ms", delta);
      if (key_message(m.message)) {
        const uint16_t vk = m.paramL & 0xFFu, scan = m.paramL >> 8;
        if (scan != 0) line += format(" scan=0x%02x", scan);
        if (m.paramH != 1) line += format(" repeat=%u", m.paramH);
        uint16_t named = 0;
        const std::string name = viewer_text(e).substr(3);
        if (name.empty() && vk != 0) t_naming_failed = true;
        if (!resolve_plain_key(name, &named) || named != vk) line += format(" vk=0x%02x", vk);
      }
    } else if (e.type == EVT_LAUNCH) {
      if (e.data[0] != 0) line += format(" flags=0x%02x", e.data[0]);
    } else if (e.type == EVT_FLOW) {
      const auto f = record_from<FLOW_EVENT>(e);
      FLOW_EVENT shown_flow{};
      std::string why;
      const std::string label = readable_label(e);
      Cursor c(label);
      const bool parsed = parse_flow(c, &shown_flow, &why) && c.done();
      if (!parsed || shown_flow.control != f.control) line += format(" control=0x%04x", f.control);
      if (!parsed || shown_flow.operand.raw != f.operand.raw)
        line += format(" operand=0x%08" PRIx32, f.operand.raw);
      if (f.reserved != 0) line += format(" reserved=0x%04x", f.reserved);
    } else if (e.type == EVT_MACRO_NAME) {
      const auto m = record_from<MACRO_NAME_EVENT>(e);
      if (m.flags & ~MACRO_UNIVERSAL) line += format(" flags=0x%04x", m.flags);
      if ((m.flags & MACRO_UNIVERSAL) && m.appl[0] != '\0') line += " appl=" + quote(m.appl);
    }
  }
  Event back;
  bool end = false;
  std::string why;
  uint32_t time = before;
  if (!parse_event(line, &time, &back, &end, &why) || back.type != e.type || back.data != e.data)
    t_naming_failed = true;
  if (e.type == EVT_JOURNAL && e.data.size() == sizeof(EVENTMSG))
    *previous_time = static_cast<uint32_t>(record_from<EVENTMSG>(e).time);
  return line;
}

// ---- The entry's lines --------------------------------------------------------------------------

std::string key_line(KEY key) {
  const std::string name = named_key(key);
  std::string line = "key " + name;
  uint16_t vk = 0;
  unsigned mods = 0;
  KEY named{};
  const bool resolves = name == "none" || resolve_key(name, &vk, &mods);
  if (resolves && name != "none") named = key_of(vk, mods);
  if (!resolves || named.vk != key.vk) line += format(" vk=0x%04x", key.vk);
  if (!resolves || named.flags != key.flags) line += format(" flags=0x%04x", key.flags);
  return line;
}

bool parse_key_line(Cursor &c, KEY *key, std::string *why) {
  c.skip_blanks();
  const std::string name(c.word());
  if (name.empty()) {
    *why = "expected a key name after \"key\"";
    return false;
  }
  Fields fields;
  std::optional<int64_t> vk, flags;
  if (!read_fields(c, &fields, why) ||
      !allow_only(fields, {"vk", "flags"}, false, "the key", why) ||
      !field_number(fields, "vk", 0, 0xFFFF, &vk, why) ||
      !field_number(fields, "flags", 0, 0xFFFF, &flags, why))
    return false;
  KEY k{};
  if (!parse_key_name(name, &k) && !(vk && flags)) {
    *why = "expected a key name (F9, Ctrl+Shift+R, {AltCtrl-G} or none) after \"key\", not " +
           shown(name);
    return false;
  }
  if (vk) k.vk = static_cast<uint16_t>(*vk);
  if (flags) k.flags = static_cast<uint16_t>(*flags);
  if ((vk || flags) && named_key(k) != name) {
    *why = "expected the key name " + named_key(k) + " for the values after it, not " +
           shown(name) + " (change both, or leave the values out)";
    return false;
  }
  *key = k;
  return true;
}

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

}  // namespace

bool parse_key_name(const std::string &text, KEY *key) {
  uint16_t vk = 0;
  unsigned mods = 0;
  if (text == "none" || text == "None") {
    *key = KEY{};
    return true;
  }
  if (!resolve_key(text, &vk, &mods)) return false;
  *key = key_of(vk, mods);
  return true;
}

std::string quote(std::string_view bytes) {
  std::string t = "\"";
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      t += '\\';
      t += static_cast<char>(c);
    } else if (c == '\n') {
      t += "\\n";
    } else if (c == '\t') {
      t += "\\t";
    } else if (c == '\r') {
      t += "\\r";
    } else if (c >= 0x20 && c < 0x7F) {
      t += static_cast<char>(c);
    } else if (const size_t n = c >= 0x80 ? utf8_length(bytes, i) : 0; n > 0) {
      t.append(bytes.substr(i, n));
      i += n;
      continue;
    } else {
      t += format("\\x%02x", c);
    }
    ++i;
  }
  return t + "\"";
}

bool unquote(std::string_view text, size_t *at, std::string *bytes, std::string *why) {
  size_t i = *at;
  if (i >= text.size() || text[i] != '"') {
    *why = "expected a quoted text";
    return false;
  }
  bytes->clear();
  for (++i; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c < 0x20 || c == 0x7F) {
      *why = format("expected \\x%02x for a control character in a quoted text", c);
      return false;
    }
    if (c != '\\') {
      bytes->push_back(static_cast<char>(c));
      continue;
    }
    const char e = i + 1 < text.size() ? text[i + 1] : '\0';
    ++i;
    switch (e) {
      case '"':
      case '\\':
        bytes->push_back(e);
        break;
      case 'n':
        bytes->push_back('\n');
        break;
      case 't':
        bytes->push_back('\t');
        break;
      case 'r':
        bytes->push_back('\r');
        break;
      case 'x': {
        const int hi = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          *why = "expected two hexadecimal digits after \\x";
          return false;
        }
        bytes->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        *why = "expected \\\", \\\\, \\n, \\t, \\r or \\xHH after a backslash";
        return false;
    }
  }
  *why = "expected a closing quote";
  return false;
}

bool macro_to_text(const Macro &m, std::string *text) {
  t_naming_failed = false;
  std::string t(kMacroTextHeader);
  t += "\n";
  t += "name " + quote(m.name) + "\n";
  t += key_line(m.key) + "\n";
  t += "appl " + quote(m.appl) + "\n";
  t += std::string("universal ") + (m.universal ? "yes" : "no") + "\n";
  t += format("aux %u\n", m.aux);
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
  int number = 0;
  size_t at = 0;
  // The lines where each of the entry's lines was given.
  std::map<std::string, int> given;
  bool in_events = false, ended = false;
  int first_event = 0;
  uint32_t time = 0;
  auto fail = [&](const std::string &why) {
    error->line = number;
    error->message = t_naming_failed ? "cannot read the keys' names: the data base failed to give "
                                       "them (out of memory?)"
                                     : why;
    return false;
  };
  while (at < text.size() || number == 0) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    if (number == 1) {
      // An editor may put a byte order mark first.
      if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
      if (line == kMacroTextHeader) continue;
      if (line.rfind("morix-macro ", 0) == 0)
        return fail("expected version 1 of the macro text, not " + shown(line));
      return fail("expected \"morix-macro 1\" as the first line");
    }
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (ended) return fail("expected nothing after {EM}, not " + shown(line));
    Cursor c(line);
    if (line.front() == '{') {
      if (!in_events) {
        in_events = true;
        first_event = number;
        if (!given.count("name")) return fail("expected a name line before the first event");
      }
      Event e;
      bool is_end = false;
      std::string why;
      if (!parse_event(line, &time, &e, &is_end, &why)) return fail(why);
      if (is_end) {
        ended = true;
        continue;
      }
      if (m->events.size() == kMaxEvents)
        return fail("expected {EM} after at most 65534 events, the most a macro holds");
      m->events.push_back(std::move(e));
      continue;
    }
    const std::string word(c.word());
    static const char *const kWords[] = {"name", "key", "appl", "universal", "aux"};
    bool known = false;
    for (const char *w : kWords) known = known || word == w;
    if (!known) {
      if (in_events) return fail("expected an event in braces, not " + shown(line));
      return fail("expected name, key, appl, universal, aux or an event in braces, not " +
                  shown(word));
    }
    if (in_events)
      return fail("expected an event in braces: the " + word +
                  " line goes before the first "
                  "event (line " +
                  std::to_string(first_event) + ")");
    if (given.count(word))
      return fail("expected one " + word + " line, not a second (the first is line " +
                  std::to_string(given[word]) + ")");
    given[word] = number;
    std::string why;
    if (word == "name") {
      if (!parse_name_value(c, "name", "name", "a name", MACRO_NAME_MAX, &m->name, &why))
        return fail(why);
    } else if (word == "appl") {
      if (!parse_name_value(c, "appl", "application name", "an application name", APPL_NAME_MAX,
                            &m->appl, &why))
        return fail(why);
    } else if (word == "key") {
      if (!parse_key_line(c, &m->key, &why)) return fail(why);
      continue;  // the key's line reads its own values to the end
    } else if (word == "universal") {
      c.skip_blanks();
      const std::string_view v = c.word();
      if (v != "yes" && v != "no") return fail("expected yes or no after \"universal\"");
      m->universal = v == "yes";
    } else if (word == "aux") {
      c.skip_blanks();
      int64_t v = 0;
      if (!number_in(c.word(), 0, 255, &v))
        return fail("expected a number from 0 to 255 after \"aux\"");
      m->aux = static_cast<uint8_t>(v);
    }
    c.skip_blanks();
    if (!c.done())
      return fail("expected the end of the line after the " + word + ", not " + shown(c.rest()));
  }
  if (!ended) {
    if (!given.count("name")) return fail("expected a name line and the events, ending in {EM}");
    return fail("expected {EM} after the last event: the text ends before the macro does");
  }
  return true;
}

}  // namespace morix::controller
