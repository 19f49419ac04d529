// Text formatting and conversion: SPF, STR_TO_VALUE, SPLIT_PATH and the byte movers.
#include "platform/text.h"

#include <locale.h>
#include <morix/morixdb.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "db/state.h"

namespace db {
namespace {

constexpr int kSpfBudget = 178;    // 179 characters and the zero fill the caller's 180 bytes
constexpr int kWorkspaceMax = 39;  // collecting the 39th character makes a text "not a number"

// Reads the argument block: each value little-endian, one after the other.
class ArgReader {
 public:
  explicit ArgReader(const void *block) : at_(static_cast<const uint8_t *>(block)) {}
  uint64_t take(unsigned bytes) {
    uint64_t v = 0;
    if (at_ == nullptr) return 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint64_t(at_[i]) << (8 * i);
    at_ += bytes;
    return v;
  }

 private:
  const uint8_t *at_;
};

// Unsigned value in the given base, lowercase digits, no leading zeros; returns the length.
int write_unsigned(char *out, uint64_t v, unsigned base) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[v % base];
    v /= base;
  } while (v != 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

int write_signed(char *out, int64_t v) {
  if (v < 0) {
    out[0] = '-';
    return 1 + write_unsigned(out + 1, uint64_t(0) - uint64_t(v), 10);
  }
  return write_unsigned(out, uint64_t(v), 10);
}

// Fixed point: the integer part, the point and max(1, 4 - digits) truncated fraction digits.
int write_fixed(char *out, double v) {
  int n = 0;
  if (std::isnan(v)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  if (v < 0) {
    out[n++] = '-';
    v = -v;
  }
  if (std::isinf(v)) {
    std::memcpy(out + n, "inf", 3);
    return n + 3;
  }
  // Integer parts beyond 64 bits are held at the largest value the scratch text can show.
  const double whole = std::trunc(v);
  const uint64_t integer = whole >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(whole);
  const int digits = write_unsigned(out + n, integer, 10);
  n += digits;
  out[n++] = '.';
  double f = v;
  double t = whole;
  const int fraction = digits < 3 ? 4 - digits : 1;
  for (int i = 0; i < fraction; ++i) {
    f = (f - t) * 10.0;
    t = std::trunc(f);
    int d = int(t);
    if (d < 0) d = 0;
    if (d > 9) d = 9;
    out[n++] = char('0' + d);
  }
  return n;
}

locale_t c_locale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

// Reads the collected characters as a decimal integer. Values beyond 32 bits wrap, as the digits of
// a long accumulate.
int32_t read_integer(const char *text) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) v = v * 10u + uint32_t(*text - '0');
  return int32_t(negative ? 0u - v : v);
}

float read_real(const char *text) {
  const double d = strtod_l(text, nullptr, c_locale());
  // Out of the single-precision range the value becomes infinite rather than undefined.
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return float(d);
}

enum : int16_t { kNotNumber = 0 };

// The number recogniser: kind 1 (real) or 2 (integer) with the value, or kind 0.
int16_t recognise(const char *text, int32_t *value) {
  char *work = state().text.number_workspace;
  int used = 0;
  bool start = true;
  int fraction_state = 0;
  bool closed = false;
  work[0] = '\0';
  auto collect = [&](char c) {
    if (used + 1 >= kWorkspaceMax) return false;
    work[used++] = c;
    work[used] = '\0';
    return true;
  };
  for (const char *p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == ' ' || c == ',') continue;
    if (c == '"') {
      if (!start) closed = true;
      continue;
    }
    if ((c == '(' || c == '$') && start) continue;
    if ((c == '+' || c == '-') && start) {
      if (!collect(c)) return kNotNumber;
      start = false;
      continue;
    }
    if (c == '.' && fraction_state == 0) {
      if (!collect(c)) return kNotNumber;
      fraction_state = 1;
      start = false;
      continue;
    }
    if ((c == 'e' || c == 'E') && fraction_state < 2) {
      if (!collect(c)) return kNotNumber;
      fraction_state = 2;
      start = true;
      continue;
    }
    if (c >= '0' && c <= '9' && !closed) {
      if (!collect(c)) return kNotNumber;
      start = false;
      continue;
    }
    if (c == ')' || c == '%') {
      closed = true;
      continue;
    }
    return kNotNumber;
  }
  if (fraction_state == 0) {
    *value = read_integer(work);
    return OPND_LONG;
  }
  const float real = read_real(work);
  std::memcpy(value, &real, sizeof real);
  return OPND_REAL;
}

// Copies [from, to) and terminates, when the output is given.
void put_part(char *out, const char *from, const char *to) {
  if (out == nullptr) return;
  const size_t n = to > from ? size_t(to - from) : 0;
  std::memcpy(out, from, n);
  out[n] = '\0';
}

}  // namespace
}  // namespace db

extern "C" {

MORIX_API void SPF(char *output, const char *format, const void *arguments) {
  db::Access a;
  if (output == nullptr) return;
  output[0] = '\0';
  auto &scratch_region = a->text.spf_scratch;
  if (!scratch_region.exists() && !scratch_region.alloc(scratch_region.capacity, GMEM_FIXED))
    return;
  char *scratch = reinterpret_cast<char *>(scratch_region.lock());
  if (scratch == nullptr || format == nullptr) {
    if (scratch != nullptr) scratch_region.unlock();
    return;
  }
  db::ArgReader args(arguments);
  int budget = db::kSpfBudget;
  int written = 0;
  bool ended = false;
  // Writes one character; false once the output is full.
  auto put = [&](char c) {
    output[written++] = c;
    const int before = budget--;
    if (before <= 0) ended = true;
    return !ended;
  };
  bool directive = false;
  bool long_flag = false;
  for (const char *f = format; *f != '\0' && !ended; ++f) {
    const char c = *f;
    if (!directive) {
      if (c == '%') {
        directive = true;
      } else {
        put(c);
      }
      continue;
    }
    if (c == 'l') {
      long_flag = true;
      continue;
    }
    int n = 0;
    switch (c) {
      case 'd':
        n = long_flag ? db::write_signed(scratch, int32_t(uint32_t(args.take(4))))
                      : db::write_signed(scratch, int16_t(uint16_t(args.take(2))));
        break;
      case 'x':
        n = db::write_unsigned(scratch, long_flag ? args.take(4) : args.take(2), 16);
        break;
      case 'f': {
        const uint64_t bits = args.take(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        n = db::write_fixed(scratch, v);
        break;
      }
      default:
        scratch[0] = c;
        n = 1;
        break;
    }
    for (int i = 0; i < n && put(scratch[i]); ++i) {
    }
    directive = false;
    long_flag = false;
  }
  output[written] = '\0';
  scratch_region.unlock();
}

MORIX_API int16_t STR_TO_VALUE(const char *text, int32_t *result) {
  db::Access a;
  if (text == nullptr) text = "";
  int32_t value = 0;
  int16_t kind = db::recognise(text, &value);
  if (kind == db::kNotNumber) {
    const size_t length = std::strlen(text);
    if (length >= 4) {
      kind = OPND_STRING_EVENT;
      value = 0;
    } else {
      uint32_t packed = 0;
      for (size_t i = 0; i < length; ++i) packed |= uint32_t(uint8_t(text[i])) << (8 * i);
      value = int32_t(packed);
      kind = OPND_TEXT4;
    }
  }
  if (result != nullptr) *result = value;
  return kind;
}

MORIX_API void SPLIT_PATH(const char *path, char *drive, char *directory, char *name,
                          char *extension) {
  db::Access a;
  if (path == nullptr) path = "";
  const char *colon = nullptr;
  const char *backslash = nullptr;
  const char *dot = nullptr;  // only in the file-name part
  const char *end = path;
  for (; *end != '\0'; end = AnsiNext(end)) {
    if (*end == ':') {
      colon = end;
      dot = nullptr;
    } else if (*end == '\\') {
      backslash = end;
      dot = nullptr;
    } else if (*end == '.') {
      dot = end;
    }
  }
  const char *at = path;
  if (colon != nullptr) {
    db::put_part(drive, at, colon + 1);
    at = colon + 1;
  } else {
    db::put_part(drive, at, at);
  }
  // A backslash before the drive's colon cannot end a directory after it.
  if (backslash != nullptr && backslash >= at) {
    db::put_part(directory, at, backslash + 1);
    at = backslash + 1;
  } else {
    db::put_part(directory, at, at);
  }
  if (dot != nullptr) {
    db::put_part(name, at, dot);
    db::put_part(extension, dot, end);
  } else {
    db::put_part(name, at, end);
    db::put_part(extension, end, end);
  }
}

MORIX_API void MOVMEM(const void *source, void *destination, int16_t count) {
  db::Access a;
  if (count <= 0 || source == nullptr || destination == nullptr) return;
  // Overlapping areas move correctly either way.
  std::memmove(destination, source, size_t(count));
}

MORIX_API void REPMEM(void *destination, const void *pattern, int16_t length, int16_t count) {
  db::Access a;
  if (length <= 0 || count <= 0 || destination == nullptr || pattern == nullptr) return;
  // Byte by byte, front to back: a pattern that lies inside the destination is defined too.
  auto *out = static_cast<uint8_t *>(destination);
  const auto *in = static_cast<const uint8_t *>(pattern);
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < length; ++j) *out++ = in[j];
}

}  // extern "C"
