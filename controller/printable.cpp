#include "controller/printable.h"

#include <cstdint>

#include "platform/text.h"

namespace morix::controller {
namespace {

// Length of the UTF-8 character at s[at] when it is valid and not a C1 control, else 0.
size_t printable_utf8(std::string_view s, size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  size_t length;
  uint32_t code, least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, least = 0xA0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - at < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[at + k]);
    if ((b & 0xC0u) != 0x80u) return 0;
    code = code << 6 | (b & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The escape of a control byte or the backslash.
std::string escaped(unsigned char c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\\':
      return "\\\\";
    default:
      return plat::format("\\x%02x", c);
  }
}

uint32_t utf8_code(std::string_view s, size_t at, size_t length) {
  uint32_t code = static_cast<unsigned char>(s[at]) & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k)
    code = code << 6 | (static_cast<unsigned char>(s[at + k]) & 0x3Fu);
  return code;
}

// Length of the valid UTF-8 character at s[at], C1 controls included; 0 when it is not one.
size_t utf8_length(std::string_view s, size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF && s.size() - at >= 2 &&
      (static_cast<unsigned char>(s[at + 1]) & 0xC0u) == 0x80u)
    return 2;
  return printable_utf8(s, at);
}

}  // namespace

bool valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = utf8_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::u32string name_characters(std::string_view bytes) {
  std::u32string out;
  if (!valid_utf8(bytes)) {
    for (const char c : bytes) out += static_cast<char32_t>(static_cast<unsigned char>(c));
    return out;
  }
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = utf8_length(bytes, i);
    out += static_cast<char32_t>(n == 1 ? static_cast<unsigned char>(bytes[i])
                                        : utf8_code(bytes, i, n));
    i += n;
  }
  return out;
}

std::string listed_name(std::string_view bytes) {
  if (valid_utf8(bytes)) return printable(bytes);
  // Latin-1: the bytes from 0xA0 up are characters; the C1 controls below them are not.
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\')
      out += ch;
    else if (c >= 0xA0)
      out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else
      out += escaped(c);
  }
  return out;
}

std::string printable(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (const size_t n = c >= 0x80 ? printable_utf8(name, i) : 0) {
      out.append(name.substr(i, n));
      i += n;
      continue;
    }
    out += escaped(c);
    ++i;
  }
  return out;
}

}  // namespace morix::controller
