/*
 * Turns the tail of a macro text line into checked values. read_fields consumes the Cursor to its
 * end and gathers an optional time and name=value pairs as text, without knowing which names are
 * valid. The caller then runs allow_only to reject names or a time that its kind of line does not
 * take, and field_number to convert a value within a range, as parse_key_line does for vk= and
 * flags=. Each of these stops at its first failure and leaves the reason in *why.
 */
#include "controller/macro_text_line.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>

#include "platform/text.h"

namespace morix::controller {

// The cut comes before quoting, so the quoted form is always closed and the dots stand outside it.
std::string shown(std::string_view piece) {
  return piece.size() > 40 ? quote(piece.substr(0, 40)) + "..." : quote(piece);
}

bool number_in(std::string_view text, int64_t low, int64_t high, int64_t *out) {
  if (text.empty() || text.size() > 24) return false;
  std::string t(text);
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  const bool negative = !hex && t[0] == '-';
  const char *digits = t.c_str() + (hex ? 2 : negative ? 1 : 0);
  // A lone "-" ends here; a lone "0x" is too short to count as hexadecimal and fails on its x
  // below.
  if (*digits == '\0') return false;
  for (const char *p = digits; *p; ++p)
    if (hex ? hex_digit(*p) < 0 : (*p < '0' || *p > '9')) return false;
  // strtoull sets errno on overflow but never clears it, so an old error would reject a good
  // number.
  errno = 0;
  const unsigned long long magnitude = std::strtoull(digits, nullptr, hex ? 16 : 10);
  // The 2^40 bound keeps the signed cast and the negation below from overflowing.
  if (errno != 0 || magnitude > (1ULL << 40)) return false;
  const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

bool read_fields(Cursor &c, Fields *fields, std::string *why) {
  for (;;) {
    c.skip_blanks();
    if (c.done()) return true;
    const size_t from = c.at();
    if (c.peek() == '+' || c.peek() == '-') {
      const std::string_view w = c.word();
      int64_t t = 0;
      // The shortest time is a sign, one digit and "ms". Requiring a digit after the sign refuses
      // "+-5ms". A plus is dropped and a minus kept: "+120ms" passes on "120", "-5ms" passes on
      // "-5".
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
    // Reaching the end means no '=' was found. A blank in the name means the '=' belongs to a
    // later word, as in "foo scan=1"; going back to the start lets the message show only "foo".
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
    // Keeps the pair as typed, quotes included, for allow_only's message.
    f.written = std::string(c.between(from, c.at()));
    if (fields->find(f.name.c_str())) {
      *why = "expected one " + f.name + "= on the line, not a second";
      return false;
    }
    fields->list.push_back(f);
  }
}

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

bool field_number(const Fields &fields, const char *name, int64_t low, int64_t high,
                  std::optional<int64_t> *out, std::string *why) {
  const Fields::Field *f = fields.find(name);
  // An absent field succeeds and leaves *out untouched, so an empty optional stays distinct from a
  // given 0.
  if (f == nullptr) return true;
  int64_t v = 0;
  if (!number_in(f->value, low, high, &v)) {
    *why = "expected " + std::string(name) + "= " +
           (low < 0 ? plat::format("from %" PRId64 " to %" PRId64, low, high)
                    : plat::format("from 0 to 0x%" PRIx64, high)) +
           ", not " + shown(f->value);
    return false;
  }
  *out = v;
  return true;
}

}  // namespace morix::controller
