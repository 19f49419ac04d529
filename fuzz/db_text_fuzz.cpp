// Fuzz target: the text utilities of the data base on any text. The bytes up to the first zero are
// the text: a value for STR_TO_VALUE, a path for SPLIT_PATH and a format for SPF; the bytes after
// it are the values of SPF's argument block, which holds exactly what the format asks for.
#include <morix/morixdb.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void private_instance() {
  static const bool done = setenv("MORIX_INSTANCE", "private", 1) == 0;
  (void)done;
}

void value_of(const std::string &text) {
  int32_t value = 0x5A5A5A5A;
  const int16_t kind = STR_TO_VALUE(text.c_str(), &value);
  check(kind == OPND_REAL || kind == OPND_LONG || kind == OPND_STRING_EVENT || kind == OPND_TEXT4);
  // Texts that are no number: up to three bytes packed into the value, longer ones a string event.
  if (kind == OPND_STRING_EVENT) check(value == 0 && text.size() >= 4);
  if (kind == OPND_TEXT4) {
    check(text.size() < 4);
    int32_t packed = 0;
    std::memcpy(&packed, text.c_str(), text.size());
    check(value == packed);
  }
  check(STR_TO_VALUE(text.c_str(), nullptr) == kind);
  // A plain decimal integer is that integer.
  const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() > first && text.size() - first <= 9 &&
      text.find_first_not_of("0123456789", first) == std::string::npos)
    check(kind == OPND_LONG && value == std::strtol(text.c_str(), nullptr, 10));
}

// Each output gets the path's length and its zero, as the callers give it: no more.
void split(const std::string &path) {
  const size_t size = path.size() + 1;
  std::unique_ptr<char[]> pieces[4];
  for (auto &piece : pieces) piece = std::make_unique<char[]>(size);
  SPLIT_PATH(path.c_str(), pieces[0].get(), pieces[1].get(), pieces[2].get(), pieces[3].get());
  const std::string drive = pieces[0].get(), directory = pieces[1].get(), name = pieces[2].get(),
                    extension = pieces[3].get();
  check(drive + directory + name + extension == path);
  check(drive.empty() || drive.back() == ':');
  check(directory.empty() || directory.back() == '\\');
  check(directory.find(':') == std::string::npos);
  check(name.find_first_of(":\\") == std::string::npos);
  // The extension starts at the name's last dot; without one the name has none.
  check(!extension.empty() || name.find('.') == std::string::npos);
  check(extension.empty() ||
        (extension[0] == '.' && extension.find_first_of(":\\.", 1) == std::string::npos));
  SPLIT_PATH(path.c_str(), nullptr, pieces[1].get(), nullptr, pieces[3].get());
  check(directory == pieces[1].get() && extension == pieces[3].get());
}

// The bytes of the argument block the format asks for, laid out as morix::SpfArgs does: 2 for %d
// and %x, 4 for %ld and %lx, 8 for %f.
size_t argument_bytes(const std::string &format) {
  size_t bytes = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    bool is_long = false;
    while (++i < format.size() && format[i] == 'l') is_long = true;
    if (i == format.size()) break;
    if (format[i] == 'd' || format[i] == 'x') bytes += is_long ? 4 : 2;
    if (format[i] == 'f') bytes += 8;
  }
  return bytes;
}

void format(const std::string &text, const uint8_t *values, size_t count) {
  // The block, the format and the output each exactly as large as they must be.
  const size_t bytes = argument_bytes(text);
  auto block = std::make_unique<uint8_t[]>(bytes);
  for (size_t i = 0; i < bytes; ++i) block[i] = count > 0 ? values[i % count] : 0;
  auto output = std::make_unique<char[]>(180);
  std::memset(output.get(), '#', 180);
  SPF(output.get(), text.c_str(), block.get());
  const size_t length = strnlen(output.get(), 180);
  check(length < 180);
  if (text.find('%') == std::string::npos) check(text.compare(0, 179, output.get()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  private_instance();
  if (size == 0) data = reinterpret_cast<const uint8_t *>("");
  const auto *zero = static_cast<const uint8_t *>(std::memchr(data, 0, size));
  const size_t text_size = zero ? static_cast<size_t>(zero - data) : size;
  const std::string text(reinterpret_cast<const char *>(data), text_size);
  const uint8_t *values = zero ? zero + 1 : data + size;
  const size_t count = static_cast<size_t>(data + size - values);
  value_of(text);
  split(text);
  format(text, values, count);
  return 0;
}
