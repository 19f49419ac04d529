/*
 * Turns the text of a typing line into journal events and reads the durations of such lines.
 * us_key maps one character to a key of the US layout, and typed_events calls it for each
 * character in turn, appending presses and releases to the caller's list. The caller owns the
 * running time: typed_events moves it forward with every event, so successive calls continue one
 * timeline. parse_duration works alone and writes its result only when the whole text is valid.
 */
#include "controller/macro_text_typing.h"

#include <cstring>

#include "controller/macro_text_line.h"
#include "platform/messages.h"
#include "platform/vk.h"

namespace morix::controller {
namespace {

// The scan codes of the letter keys, A to Z, of a US keyboard (set 1).
constexpr uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// The characters of the digit keys with Shift, 0 to 9.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";
constexpr uint8_t kShiftScan = 0x2A;  // the left Shift key

// The punctuation keys: what they type alone and with Shift.
struct Punctuation {
  char plain, shifted;
  uint16_t vk;
  uint8_t scan;
};
constexpr Punctuation kPunctuation[] = {
    {';', ':', 0xBA, 0x27}, {'=', '+', 0xBB, 0x0D},  {',', '<', 0xBC, 0x33},
    {'-', '_', 0xBD, 0x0C}, {'.', '>', 0xBE, 0x34},  {'/', '?', 0xBF, 0x35},
    {'`', '~', 0xC0, 0x29}, {'[', '{', 0xDB, 0x1A},  {'\\', '|', 0xDC, 0x2B},
    {']', '}', 0xDD, 0x1B}, {'\'', '"', 0xDE, 0x28},
};

// Packs both codes into one word, the scan code in the high byte and the virtual key in the low
// one: the A key gives 0x1E << 8 | 0x41 = 0x1E41. This needs virtual keys below 0x100, which all
// those in this file are.
Event key_event(uint16_t message, uint16_t vk, uint8_t scan, uint32_t time) {
  return journal(message, static_cast<uint16_t>(vk | scan << 8), 1, static_cast<int32_t>(time));
}

}  // namespace

// Tries letters, digits, shifted digits, punctuation and the three blanks in turn. *key is written
// only on a match.
bool us_key(unsigned char c, UsKey *key) {
  if (c >= 'a' && c <= 'z') {
    *key = {static_cast<uint16_t>(c - 'a' + 'A'), kLetterScans[c - 'a'], false};
    return true;
  }
  if (c >= 'A' && c <= 'Z') {
    *key = {c, kLetterScans[c - 'A'], true};
    return true;
  }
  // The digit row: 1 to 9, then 0.
  auto digit_scan = [](int d) { return static_cast<uint8_t>(d == 0 ? 0x0B : 0x01 + d); };
  // '1' gives scan code 0x02 and '9' gives 0x0A; '0' sits after the 9 on the keyboard, so it takes
  // 0x0B instead of following the formula.
  if (c >= '0' && c <= '9') {
    *key = {c, digit_scan(c - '0'), false};
    return true;
  }
  // The test of c is needed because strchr also finds the terminating zero, which would make a NUL
  // character the digit 10.
  if (const char *at = c ? std::strchr(kShiftedDigits, c) : nullptr) {
    // The position in the string is the digit itself: '(' is at 9, so it becomes the 9 key with
    // Shift.
    const int d = static_cast<int>(at - kShiftedDigits);
    *key = {static_cast<uint16_t>('0' + d), digit_scan(d), true};
    return true;
  }
  for (const Punctuation &p : kPunctuation) {
    if (c == static_cast<unsigned char>(p.plain) || c == static_cast<unsigned char>(p.shifted)) {
      *key = {p.vk, p.scan, c == static_cast<unsigned char>(p.shifted)};
      return true;
    }
  }
  switch (c) {
    case ' ':
      *key = {VK_SPACE, 0x39, false};
      return true;
    case '\n':
      *key = {VK_RETURN, 0x1C, false};
      return true;
    case '\t':
      *key = {VK_TAB, 0x0F, false};
      return true;
    default:
      return false;
  }
}

// Works character by character without checking the text first. On false, the events of the
// characters before the refused one are already in *events, and *time has moved with them.
bool typed_events(std::string_view text, uint32_t pace, uint32_t *time, std::vector<Event> *events,
                  std::string *why) {
  for (size_t i = 0; i < text.size(); ++i) {
    UsKey k{};
    if (!us_key(static_cast<unsigned char>(text[i]), &k)) {
      *why =
          "expected only what a US keyboard types after \"type\" (printable ASCII, \\n and "
          "\\t), not " +
          quote(text.substr(i, 1)) + " (character " + std::to_string(i + 1) + ")";
      return false;
    }
    // Time moves before the event is stored, so even the first event comes one pace after the
    // previous one. With *time 100 and pace 30, "A" gives Shift down at 130, A down at 160, A up
    // at 190 and Shift up at 220.
    auto next = [&](uint16_t message, uint16_t vk, uint8_t scan) {
      *time += pace;
      events->push_back(key_event(message, vk, scan, *time));
    };
    if (k.shift) next(WM_KEYDOWN, VK_SHIFT, kShiftScan);
    next(WM_KEYDOWN, k.vk, k.scan);
    next(WM_KEYUP, k.vk, k.scan);
    if (k.shift) next(WM_KEYUP, VK_SHIFT, kShiftScan);
  }
  return true;
}

bool parse_duration(std::string_view text, uint32_t *ms) {
  // At least three characters, so that "ms" without a number is refused.
  if (text.size() < 3 || text.substr(text.size() - 2) != "ms") return false;
  const std::string_view digits = text.substr(0, text.size() - 2);
  // Digits only: signs, blanks and fractions such as "1.5ms" stop here.
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
  int64_t v = 0;
  if (!number_in(digits, 0, kLongestPause, &v)) return false;
  *ms = static_cast<uint32_t>(v);
  return true;
}

}  // namespace morix::controller
