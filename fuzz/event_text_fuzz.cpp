// Fuzz target: the text the macro view shows for one event. Byte 0 is the event kind, byte 1 picks
// the line's limit, the rest is the event's data, whatever its kind's layout says.
#include <morix/events.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "viewer/event_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Limits below 4 are taken as 4, the viewer's own is kEventTextLimit; the output holds 180 bytes.
int16_t limit_of(uint8_t b) {
  if (b <= fv::kEventTextLimit) return b;
  if (b >= 240) return static_cast<int16_t>(b - 256);
  return fv::kEventTextLimit;
}

std::string text_of(int16_t kind, const uint8_t *data, int16_t length, int16_t limit) {
  auto out = std::make_unique<char[]>(fv::kEventTextLimit + 1);
  const int16_t n = fv::event_text(kind, length, data, out.get(), limit);
  const std::string text(out.get());
  check(n == static_cast<int16_t>(text.size()));
  // A limit of 4 leaves room for the cut mark alone.
  check((text.size() >= 2 && text.front() == '{' && text.back() == '}') || text == "...}");
  check(static_cast<int>(text.size()) <= (limit < 4 ? 4 : limit));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool instance = setenv("MORIX_INSTANCE", "private", 1) == 0;
  (void)instance;
  if (size < 2) return 0;
  const auto kind = static_cast<int16_t>(static_cast<int8_t>(data[0]));
  const int16_t limit = limit_of(data[1]);
  // The event's data alone, so that reading past it is caught.
  const size_t length = std::min<size_t>(size - 2, 0x7FFF);
  auto event = std::make_unique<uint8_t[]>(length);
  if (length > 0) std::memcpy(event.get(), data + 2, length);
  const auto n = static_cast<int16_t>(length);

  const std::string full = text_of(kind, event.get(), n, fv::kEventTextLimit);
  const std::string cut = text_of(kind, event.get(), n, limit);
  // A shorter line shows the same text, or its beginning and "...}".
  const size_t room = static_cast<size_t>(limit < 4 ? 4 : limit);
  if (full.size() <= room)
    check(cut == full);
  else
    check(cut == full.substr(0, room - 4) + "...}");
  return 0;
}
