// Control flow of a playing macro: branches into other macros, repeats, and conditions on the text
// that is on the clipboard.
#include <morix/morixdb.h>

#include <cstring>

#include "hooks/state.h"
#include "platform/input/clipboard.h"
#include "platform/memory.h"

namespace wh {

namespace {

constexpr int kClipMax = 179;

int sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int compare_text(const char *a, const char *b) {
  const auto *x = reinterpret_cast<const unsigned char *>(a);
  const auto *y = reinterpret_cast<const unsigned char *>(b);
  while (*x && *x == *y) {
    ++x;
    ++y;
  }
  return sign(static_cast<int>(*x) - static_cast<int>(*y));
}

// Takes the event of that type that must follow a flow event into data (EVT_RECORD_MAX bytes):
// 7032 reported for another type, pushed for a failed read.
bool read_follow_up(int16_t type, uint8_t *data, int16_t *count) {
  if (DB_GET_EVENT_TYPE(count) != type) {
    MERROR(7032);
    return false;
  }
  if (*count < 0 || *count > EVT_DATA_MAX || DB_GET_EVENT_NEXT(data) < 0) {
    MERR_PUSH(7032);
    return false;
  }
  return true;
}

// Takes the EVT_STRING that must follow a flow event with a text operand; text holds 127 bytes.
bool read_string_event(char *text) {
  int16_t count = 0;
  uint8_t data[EVT_RECORD_MAX] = {};
  if (!read_follow_up(EVT_STRING, data, &count)) return false;
  std::memcpy(text, data, static_cast<size_t>(count));
  text[count] = 0;
  return true;
}

bool read_name_event(MACRO_NAME_EVENT *name) {
  int16_t count = 0;
  uint8_t data[EVT_RECORD_MAX] = {};
  if (!read_follow_up(EVT_MACRO_NAME, data, &count)) return false;
  std::memcpy(name, data, sizeof *name);
  // A short or damaged record must still give terminated names.
  name->appl[sizeof name->appl - 1] = 0;
  name->name[sizeof name->name - 1] = 0;
  if (name->flags & MACRO_UNIVERSAL) name->appl[0] = 0;
  return true;
}

}  // namespace

void read_clipboard_text(char *buffer) {
  buffer[0] = 0;
  if (!IsClipboardFormatAvailable(CF_TEXT)) return;
  if (!OpenClipboard(state().controller_window)) return;
  HANDLE data = GetClipboardData(CF_TEXT);
  const char *text = data ? static_cast<const char *>(GlobalLock(data)) : nullptr;
  if (text) {
    // Never past the block, even when its text lacks the terminating NUL.
    uint32_t limit = GlobalSize(data);
    int n = 0;
    while (n < kClipMax && static_cast<uint32_t>(n) < limit && text[n]) {
      buffer[n] = text[n];
      ++n;
    }
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n')) --n;
    buffer[n] = 0;
    GlobalUnlock(data);
  }
  CloseClipboard();
}

int compare_operand(const char *clip, unsigned operand_type, const uint8_t operand[4],
                    const char *text) {
  switch (operand_type) {
    case OPND_STRING_EVENT:
      return compare_text(clip, text ? text : "");
    case OPND_TEXT4: {
      char four[5] = {};
      std::memcpy(four, operand, 4);
      return compare_text(clip, four);
    }
    case OPND_LONG:
    case OPND_REAL: {
      int32_t value = 0;
      int16_t kind = STR_TO_VALUE(clip, &value);
      if (kind != OPND_LONG && kind != OPND_REAL) return -2;
      int32_t op_long;
      std::memcpy(&op_long, operand, 4);
      if (operand_type == OPND_LONG && kind == OPND_LONG)
        return value < op_long ? -1 : (value > op_long ? 1 : 0);
      float a, b;
      if (kind == OPND_LONG)
        a = static_cast<float>(value);
      else
        std::memcpy(&a, &value, 4);
      if (operand_type == OPND_LONG)
        b = static_cast<float>(op_long);
      else
        std::memcpy(&b, operand, 4);
      if (a < b) return -1;
      if (a > b) return 1;
      if (a == b) return 0;
      return -2;  // not a number on one side
    }
    default:
      return -2;
  }
}

bool evaluate_condition(unsigned condition, unsigned operand_type, const uint8_t operand[4],
                        const char *text) {
  if (condition == COND_ALWAYS) return true;
  char clip[kClipMax + 1];
  read_clipboard_text(clip);
  int c = compare_operand(clip, operand_type, operand, text);
  switch (condition) {
    case COND_LT:
      return c == -1;
    case COND_LE:
      return c == -1 || c == 0;
    case COND_EQ:
      return c == 0;
    case COND_GE:
      return c == 0 || c == 1;
    case COND_GT:
      return c == 1;
    case COND_NE:
      return c == -1 || c == 1 || c == -2;
    default:
      return false;
  }
}

Outcome handle_flow(const uint8_t *event_data) {
  State &s = state();
  FLOW_EVENT flow;
  std::memcpy(&flow, event_data, sizeof flow);
  const unsigned condition = FLOW_CONDITION(flow.control);
  const unsigned type = FLOW_TYPE(flow.control);
  const unsigned operand_type = FLOW_OPERAND_TYPE(flow.control);
  uint8_t operand[4];
  std::memcpy(operand, &flow.operand, 4);
  char text[EVT_DATA_MAX + 1] = {};
  const bool has_text = operand_type == OPND_STRING_EVENT;

  switch (type) {
    case FLOW_BRANCH_RETURN:
    case FLOW_BRANCH_END: {
      if (has_text && !read_string_event(text)) return Outcome::Error;
      MACRO_NAME_EVENT name{};
      if (!read_name_event(&name)) return Outcome::Error;
      if (!evaluate_condition(condition, operand_type, operand, text)) return Outcome::Read;
      int16_t target = DB_MACRO_BY_NAME(name.mdex_hint, name.appl, name.name);
      if (target == MDEX_NONE) {
        MERROR(7045);
        MERR_STRING(name.name);
        return Outcome::Error;
      }
      if (s.depth >= kLevels - 1) {
        MERROR(7061);
        return Outcome::Error;
      }
      if (!DB_MACRO_STACK_PUSH(target)) return Outcome::Error;
      ++s.depth;
      s.level_return[s.depth] = type == FLOW_BRANCH_RETURN ? 1 : 0;
      s.level_loop_if[s.depth] = 0;
      s.level_count[s.depth] = 0;
      return Outcome::Read;
    }
    case FLOW_END:
      if (has_text && !read_string_event(text)) return Outcome::Error;
      return evaluate_condition(condition, operand_type, operand, text) ? Outcome::Finish
                                                                        : Outcome::Read;
    case FLOW_LOOP_IF:
      if (has_text && !read_string_event(text)) return Outcome::Error;
      if (!evaluate_condition(condition, operand_type, operand, text)) return Outcome::EndLevel;
      s.level_loop_if[s.depth] = 1;
      return Outcome::Read;
    case FLOW_LOOP_COUNT:
      if (s.level_count[s.depth] == 0)
        s.level_count[s.depth] =
            static_cast<int16_t>(static_cast<uint32_t>(flow.operand.value) & 0xFFFFu);
      return Outcome::Read;
    default:
      return Outcome::Read;  // no handling defined
  }
}

Outcome level_end(bool suppress_repeat) {
  State &s = state();
  const int d = s.depth;
  if (!suppress_repeat && (s.level_count[d] > 1 || (s.level_loop_if[d] && s.level_count[d] == 0))) {
    if (!DB_GET_EVENT_RESET()) return Outcome::Error;
    s.played_count = 0;
    s.timing_reset = true;
    if (s.level_count[d] > 1) --s.level_count[d];
    return Outcome::Read;
  }
  if (!s.level_return[d]) {
    for (int i = 0; i < 2 * kLevels && DB_MACRO_STACK_POP() != MDEX_NONE; ++i) {
    }
    s.depth = 0;
    return Outcome::Finish;
  }
  if (s.depth <= 0) return Outcome::Finish;
  if (DB_MACRO_STACK_POP() == MDEX_NONE) return Outcome::Finish;
  --s.depth;
  s.timing_reset = true;
  return Outcome::Read;
}

}  // namespace wh
