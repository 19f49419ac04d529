// Display names of keys (KEY_TO_TEXT) and of hotkey functions (HK_TO_TEXT).
#include "db/keynames.h"

#include <morix/morixdb.h>

#include <cstring>

#include "db/module.h"
#include "db/state.h"
#include "platform/resources.h"
#include "platform/text.h"

namespace db {
namespace {

struct KeyName {
  uint16_t string;
  uint16_t vk;
};

// Searched in order; ended by a code of 0.
constexpr KeyName kKeyNames[] = {
    {4068, 0x01},
    {4108, 0x02},
    {4006, 0x03},
    {4072, 0x04},
    {4004, 0x08},
    {4124, 0x09},
    {4010, 0x0C},
    {4110, 0x0D},
    {4118, 0x10},
    {4012, 0x11},
    {4074, 0x12},
    {4102, 0x13},
    {4008, 0x14},
    {4026, 0x1B},
    {4120, 0x20},
    {4106, 0x21},
    {4078, 0x22},
    {4024, 0x23},
    {4064, 0x24},
    {4070, 0x25},
    {4126, 0x26},
    {4112, 0x27},
    {4022, 0x28},
    {4114, 0x29},
    {4104, 0x2A},
    {4028, 0x2B},
    {4014, 0x2C},
    {4066, 0x2D},
    {4018, 0x2E},
    {4062, 0x2F},
    // Numeric keypad 0-9.
    {4082, 0x60},
    {4084, 0x61},
    {4086, 0x62},
    {4088, 0x63},
    {4090, 0x64},
    {4092, 0x65},
    {4094, 0x66},
    {4096, 0x67},
    {4098, 0x68},
    {4100, 0x69},
    {4076, 0x6A},
    {4002, 0x6B},
    {4116, 0x6C},
    {4122, 0x6D},
    {4016, 0x6E},
    {4020, 0x6F},
    // F1-F16.
    {4030, 0x70},
    {4032, 0x71},
    {4034, 0x72},
    {4036, 0x73},
    {4038, 0x74},
    {4040, 0x75},
    {4042, 0x76},
    {4044, 0x77},
    {4046, 0x78},
    {4048, 0x79},
    {4050, 0x7A},
    {4052, 0x7B},
    {4054, 0x7C},
    {4056, 0x7D},
    {4058, 0x7E},
    {4060, 0x7F},
    {4080, 0x90},
    // Punctuation keys.
    {4001, 0xBA},
    {4003, 0xBB},
    {4005, 0xBC},
    {4007, 0xBD},
    {4009, 0xBE},
    {4011, 0xBF},
    {4013, 0xC0},
    {4015, 0xDB},
    {4017, 0xDC},
    {4019, 0xDD},
    {4021, 0xDE},
    {0, 0},
};
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 75, "74 pairs and the end mark");

struct FunctionName {
  int16_t code;
  uint16_t string;
};

constexpr FunctionName kFunctionNames[] = {
    {-2, 5050}, {-3, 5022},  {-4, 5024},  {-5, 5017},  {-6, 5028},  {-7, 5021},  {-8, 5023},
    {-9, 5025}, {-10, 5014}, {-11, 5015}, {-12, 5016}, {-13, 5027}, {-14, 5018},
};

constexpr uint16_t kAltName = 4074;
constexpr uint16_t kCtrlName = 4012;
constexpr uint16_t kShiftName = 4118;
constexpr int kWorkSize = 65;   // 64 characters and the zero
constexpr int kNameLimit = 64;  // string-loading limit of a key name

bool letter_or_digit(uint16_t vk) {
  return (vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) || (vk >= 0x61 && vk <= 0x7A);
}

void key_name(uint16_t vk, char *name) {
  name[0] = '\0';
  if (vk == 0) return;
  for (const KeyName *k = kKeyNames; k->vk != 0; ++k) {
    if (k->vk != vk) continue;
    if (LoadString(module(), k->string, name, kNameLimit) > 0) return;
    break;
  }
  if (letter_or_digit(vk)) {
    name[0] = char(vk);
    name[1] = '\0';
    return;
  }
  static const char kHex[] = "0123456789abcdef";
  char digits[8];
  int n = 0;
  for (unsigned v = vk; v != 0; v >>= 4) digits[n++] = kHex[v & 0xF];
  for (int i = 0; i < n; ++i) name[i] = digits[n - 1 - i];
  name[n] = '\0';
}

// Appends within the working text's size.
void append(char *text, const char *more) {
  size_t used = std::strlen(text);
  while (*more != '\0' && used + 1 < size_t(kWorkSize)) text[used++] = *more++;
  text[used] = '\0';
}

void append_string(char *text, uint16_t id) {
  char loaded[kWorkSize];
  LoadString(module(), id, loaded, kWorkSize);
  append(text, loaded);
}

}  // namespace

int16_t function_name(int16_t code, char *buffer, int16_t size) {
  if (buffer == nullptr || size <= 0) return code == -1 ? 1 : 0;
  buffer[0] = '\0';
  if (code == -1) return 1;
  for (const FunctionName &f : kFunctionNames)
    if (f.code == code) return LoadString(module(), f.string, buffer, size) > 0 ? 1 : 0;
  return 0;
}

}  // namespace db

extern "C" {

MORIX_API int16_t KEY_TO_TEXT(KEY key, char *buffer, int16_t limit) {
  db::Access a;
  if (buffer == nullptr || limit < 0) return 0;
  buffer[0] = '\0';
  auto &name_region = a->key_text_work[0];
  auto &result_region = a->key_text_work[1];
  char *name = nullptr;
  char *result = nullptr;
  if (name_region.alloc(db::kWorkSize, GMEM_MOVEABLE))
    name = reinterpret_cast<char *>(name_region.lock());
  if (name != nullptr && result_region.alloc(db::kWorkSize, GMEM_MOVEABLE))
    result = reinterpret_cast<char *>(result_region.lock());
  int16_t copied = 0;
  if (name != nullptr && result != nullptr) {
    db::key_name(key.vk, name);
    result[0] = '\0';
    const bool alt = key.flags & KEY_ALT;
    const bool ctrl = key.flags & KEY_CTRL;
    const bool shift = key.flags & KEY_SHIFT;
    if (std::strlen(name) > 1 || alt || ctrl || shift) {
      db::append(result, "{");
      if (alt) db::append_string(result, db::kAltName);
      if (ctrl) db::append_string(result, db::kCtrlName);
      if (shift) db::append_string(result, db::kShiftName);
      if (alt || ctrl || shift) db::append(result, "-");
      db::append(result, name);
      db::append(result, "}");
    } else {
      db::append(result, name);
    }
    size_t n = std::strlen(result);
    if (n > size_t(limit)) n = size_t(limit);
    std::memcpy(buffer, result, n);
    buffer[n] = '\0';
    copied = int16_t(n);
  }
  if (name != nullptr) name_region.unlock();
  if (result != nullptr) result_region.unlock();
  name_region.free();
  result_region.free();
  return copied;
}

MORIX_API int16_t HK_TO_TEXT(int16_t code, char *buffer, int16_t size) {
  db::Access a;
  if (buffer == nullptr || size <= 0) return 0;
  db::function_name(code, buffer, size);
  return int16_t(std::strlen(buffer));
}

}  // extern "C"
