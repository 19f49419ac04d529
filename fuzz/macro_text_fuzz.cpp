// Fuzz target: any bytes as a macro text (morix import). A text that reads gives a macro within the
// limits of the macro file whose own text reads back as the same macro and is written the same
// again, one line for each event; a text that does not read names a line of its own and says what
// was expected there.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "controller/macro_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

namespace mc = morix::controller;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool instance = setenv("MORIX_INSTANCE", "private", 1) == 0;
  (void)instance;
  // The text alone, so that reading past it is caught.
  auto bytes = std::make_unique<char[]>(std::max<size_t>(size, 1));
  std::copy(data, data + size, bytes.get());
  const std::string_view text(bytes.get(), size);
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;

  mc::Macro m;
  mc::TextError error;
  if (!mc::macro_from_text(text, &m, &error)) {
    check(error.line >= 1 && error.line <= lines);
    check(error.message.rfind("expected ", 0) == 0 || error.message.rfind("cannot ", 0) == 0);
    return 0;
  }
  check(m.name.size() <= MACRO_NAME_MAX && m.appl.size() <= APPL_NAME_MAX);
  check(m.name.find('\0') == std::string::npos && m.appl.find('\0') == std::string::npos);
  check(m.events.size() <= 65534);
  for (const mc::Event &e : m.events) {
    check(e.type >= 1 && e.type <= 9 && e.type != 2);
    check(e.data.size() <= 126);
  }

  std::string written;
  check(mc::macro_to_text(m, &written));
  size_t written_lines = 0;
  for (char c : written) {
    check(static_cast<unsigned char>(c) >= 0x20 || c == '\n');
    written_lines += c == '\n';
  }
  check(written_lines == 6 + m.events.size() + 1);
  mc::Macro back;
  check(mc::macro_from_text(written, &back, &error));
  check(back == m);
  std::string again;
  check(mc::macro_to_text(back, &again) && again == written);
  return 0;
}
