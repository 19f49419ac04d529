// Fuzz target: the profile reader on any file. Byte 0 is the caller's limit, then the section and
// the key asked for, each ended by a zero byte; the rest is the profile file.
#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/memfile.h"
#include "platform/profile.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

fuzz::MemFile &profile() {
  static fuzz::MemFile *file = [] {
    auto *made = new fuzz::MemFile("morix-fuzz.ini");
    setenv("MORIX_PROFILE", made->path(), 1);
    return made;
  }();
  return *file;
}

// The next field up to a zero byte, or the fallback when the input has no more zero bytes.
std::string field(const uint8_t *&at, const uint8_t *end, const char *fallback) {
  const auto *zero =
      static_cast<const uint8_t *>(std::memchr(at, 0, static_cast<size_t>(end - at)));
  if (zero == nullptr) return fallback;
  std::string text(reinterpret_cast<const char *>(at), static_cast<size_t>(zero - at));
  at = zero + 1;
  return text;
}

// The value into a buffer of exactly limit bytes (one when the limit is not positive).
std::string get(const char *section, const char *key, const char *default_text, int16_t limit) {
  const size_t size = limit > 0 ? static_cast<size_t>(limit) : 1;
  auto buffer = std::make_unique<char[]>(size);
  buffer[0] = 'x';
  const int16_t n = GetProfileString(section, key, default_text, buffer.get(), limit);
  if (limit <= 0) {
    check(n == 0 && buffer[0] == 'x');
    return {};
  }
  const std::string value(buffer.get());
  check(n == static_cast<int16_t>(value.size()) && n < limit);
  return value;
}

std::string upper(std::string text) {
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::MemFile &file = profile();
  if (size == 0) return 0;
  const auto limit = static_cast<int16_t>(static_cast<int8_t>(data[0]));
  const uint8_t *at = data + 1, *end = data + size;
  const std::string section = field(at, end, "Morix");
  const std::string key = field(at, end, "PosHelp");
  file.fill(at, static_cast<size_t>(end - at));

  const char *fallback = "none";
  const std::string whole = get(section.c_str(), key.c_str(), fallback, 0x7FFF);
  // A smaller buffer gets the beginning of the same value.
  const std::string cut = get(section.c_str(), key.c_str(), fallback, limit);
  if (limit > 0) check(whole.compare(0, static_cast<size_t>(limit - 1), cut) == 0);
  // Sections and keys match in any case.
  check(get(upper(section).c_str(), upper(key).c_str(), fallback, 0x7FFF) == whole);
  // Without a section or a key there is nothing to find.
  check(get(nullptr, key.c_str(), fallback, 0x7FFF) == fallback);
  check(get(section.c_str(), nullptr, nullptr, 0x7FFF).empty());
  GetProfileInt(section.c_str(), key.c_str(), 7);
  return 0;
}
