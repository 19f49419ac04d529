/*
 * Writes arbitrary bytes as one line of double-quoted text and reads such text back. quote() walks
 * the bytes once, keeping a high byte only where utf8_length() accepts a whole character;
 * unquote() undoes the escapes and hands back the position after the closing quote. Neither keeps
 * state between calls, so a caller can read several quoted texts from one line by passing the same
 * position on.
 */
#include "controller/text_quoting.h"

#include <cstdint>

#include "platform/text.h"

namespace morix::controller {

namespace {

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
  // A character cut off by the end of the text counts as none, and the loop below never reads past
  // it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3Fu);
  }
  // Indexed by length: the smallest value that needs n bytes. E0 80 AF decodes to 0x2F, below
  // 0x800, and is refused, as are surrogates.
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  // The C1 controls: some terminals take U+009B as the start of a command.
  if (cp >= 0x80 && cp <= 0x9F) return 0;
  return n;
}

}  // namespace

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
      // 0x7F falls outside this range and becomes \x7f.
      t += static_cast<char>(c);
    } else if (const size_t n = c >= 0x80 ? utf8_length(bytes, i) : 0; n > 0) {
      t.append(bytes.substr(i, n));
      i += n;
      continue;
    } else {
      // One byte is escaped and the next is examined afresh: C2 9B, a C1 control, becomes
      // \xc2\x9b.
      t += plat::format("\\x%02x", c);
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
  // From here a failure leaves the bytes read so far in *bytes, while *at still has its old value.
  bytes->clear();
  for (++i; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    // Bytes from 0x80 up pass unchecked, so a text need not be valid UTF-8.
    if (c < 0x20 || c == 0x7F) {
      *why = plat::format("expected \\x%02x for a control character in a quoted text", c);
      return false;
    }
    if (c != '\\') {
      bytes->push_back(static_cast<char>(c));
      continue;
    }
    // A backslash that ends the text yields NUL here, which lands in the default case.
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
        // For \x41, hi is 4 and lo is 1, giving 0x41; i stands on the x, so two more steps reach
        // the last digit.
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

}  // namespace morix::controller
