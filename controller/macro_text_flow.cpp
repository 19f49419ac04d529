// Flow events in the macro view's words, read back: the type, the condition and the operand.
#include <charconv>
#include <cmath>
#include <cstring>

#include "controller/macro_text_events.h"

namespace morix::controller {

namespace {

constexpr unsigned kNone = 16;  // above every type and condition a control holds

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

// "B&R:" to "LIF:", or FT5: to FT15: for a type without a name.
bool flow_type(Cursor &c, unsigned *type, std::string *why) {
  static const char *const kTypes[] = {"B&R:", "B&E:", "END:", "LFR:", "LIF:"};
  *type = kNone;
  for (unsigned t = 0; t < 5; ++t)
    if (c.eat(kTypes[t])) *type = t;
  if (*type == kNone && c.eat("FT")) {
    int64_t v = 0;
    if (!number_in(c.until(':'), 5, 15, &v) || !c.eat(":")) {
      *why = "expected FT5: to FT15: for a flow type without a name";
      return false;
    }
    *type = static_cast<unsigned>(v);
  }
  if (*type == kNone) {
    *why = "expected a flow type (B&R:, B&E:, END:, LFR:, LIF:, or FT5: to FT15:)";
    return false;
  }
  return true;
}

// The operand after a named condition: a quoted text of up to 4 bytes, VTn,hhhx for a type
// without a name, ST, or a number.
bool flow_operand(Cursor &c, FLOW_EVENT *f, unsigned *operand_type, std::string *why) {
  const std::string operand_after = std::string(c.between(1, c.at()));
  const std::string expected =
      "expected an operand (a number, ST, a quoted text of up to 4 bytes or VTn,hhhx) after \"" +
      operand_after + "\"";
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
    *operand_type = OPND_TEXT4;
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
    *operand_type = static_cast<unsigned>(t);
    f->operand.raw = static_cast<uint32_t>(v);
  } else if (c.eat("ST")) {
    *operand_type = OPND_STRING_EVENT;
  } else {
    const std::string number(c.until('}'));
    int64_t v = 0;
    if (number_in(number, INT32_MIN, INT32_MAX, &v)) {
      *operand_type = OPND_LONG;
      f->operand.value = static_cast<int32_t>(v);
    } else {
      // A single-precision number as the view writes it: 2.500, -0.7500, inf, nan.
      double d = 0;
      if (!real_number(number, &d)) {
        *why = expected;
        return false;
      }
      *operand_type = OPND_REAL;
      f->operand.real = static_cast<float>(d);
    }
  }
  return true;
}

}  // namespace

bool parse_flow(Cursor &c, FLOW_EVENT *f, std::string *why) {
  unsigned type = kNone;
  if (!flow_type(c, &type, why)) return false;
  const std::string after = std::string(c.between(0, c.at()));
  static const char *const kConditions[] = {"AL:", "LT:", "LE:", "EQ:", "GE:", "GT:", "NE:"};
  unsigned condition = kNone;
  for (unsigned k = 0; k < 7; ++k)
    if (c.eat(kConditions[k])) condition = k + 1;
  if (condition == kNone) {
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
  unsigned operand_type = 0;
  if (!flow_operand(c, f, &operand_type, why)) return false;
  f->control = FLOW_CONTROL(condition, type, operand_type);
  return true;
}

}  // namespace morix::controller
