#include "viewer/event_text.h"

#include <morix/events.h>
#include <morix/morixdb.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/messages.h"

namespace fv {
namespace {

// One SPF conversion appended to the text.
template <typename... T>
void append(std::string &text, const char *format, T... values) {
  char out[180];
  morix::SpfArgs args(values...);
  SPF(out, format, args.data());
  text += out;
}

void append_bytes(std::string &text, const uint8_t *data, int length) {
  for (int i = 0; i < length; ++i) append(text, " %x", static_cast<uint16_t>(data[i]));
}

// A text field of the data: up to its zero byte, never past the data.
std::string bounded_text(const uint8_t *data, int length) {
  if (length <= 0) return {};
  const void *zero = std::memchr(data, 0, static_cast<size_t>(length));
  size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t *>(zero) - data)
                  : static_cast<size_t>(length);
  return std::string(reinterpret_cast<const char *>(data), n);
}

// Records shorter than their kind's layout read as if zero-padded.
template <typename T>
T record_of(const uint8_t *data, int length) {
  T value{};
  std::memcpy(&value, data,
              static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof(T)))));
  return value;
}

void journal_text(std::string &text, const uint8_t *data, int length) {
  EVENTMSG msg = record_of<EVENTMSG>(data, length);
  const char *key_prefix = nullptr;
  switch (msg.message) {
    case WM_KEYDOWN:
      key_prefix = "KD:";
      break;
    case WM_KEYUP:
      key_prefix = "KU:";
      break;
    case WM_SYSKEYDOWN:
      key_prefix = "SD:";
      break;
    case WM_SYSKEYUP:
      key_prefix = "SU:";
      break;
    case WM_MOUSEMOVE:
      append(text, "MM:%d,%d", msg.paramL, msg.paramH);
      return;
    case WM_LBUTTONDOWN:
      append(text, "LD:%d,%d", msg.paramL, msg.paramH);
      return;
    case WM_LBUTTONUP:
      append(text, "LU:%d,%d", msg.paramL, msg.paramH);
      return;
    default:
      text += "JR:";
      append_bytes(text, data, length);
      return;
  }
  text += key_prefix;
  KEYSTATE state;
  KEYSTATE_NUL(&state);
  KEY key{};
  JRNL_TO_KEY(msg, state, &key);
  char name[176] = {};
  KEY_TO_TEXT(key, name, 174);
  text += name;
}

void flow_text(std::string &text, const uint8_t *data, int length) {
  FLOW_EVENT flow = record_of<FLOW_EVENT>(data, length);
  uint16_t type = FLOW_TYPE(flow.control);
  static const char *const kTypes[] = {"B&R:", "B&E:", "END:", "LFR:", "LIF:"};
  if (type < 5)
    text += kTypes[type];
  else
    append(text, "FT%d:", type);

  uint16_t condition = FLOW_CONDITION(flow.control);
  static const char *const kConditions[] = {"", "AL:", "LT:", "LE:", "EQ:", "GE:", "GT:", "NE:"};
  if (condition < 1 || condition > 7) {
    append(text, "FC%d:", condition);
    return;
  }
  text += kConditions[condition];

  uint16_t operand_type = FLOW_OPERAND_TYPE(flow.control);
  switch (operand_type) {
    case OPND_REAL:
      append(text, "%f", static_cast<double>(flow.operand.real));
      break;
    case OPND_LONG:
      append(text, "%ld", flow.operand.value);
      break;
    case OPND_STRING_EVENT:
      text += "ST";
      break;
    case OPND_TEXT4:
      text += bounded_text(reinterpret_cast<const uint8_t *>(flow.operand.text4), 4);
      break;
    default:
      append(text, "VT:%d,%lxx", operand_type, flow.operand.raw);
      break;
  }
}

void macro_name_text(std::string &text, const uint8_t *data, int length) {
  MACRO_NAME_EVENT m = record_of<MACRO_NAME_EVENT>(data, length);
  append(text, "MN(%d)", m.mdex_hint);
  if (m.flags & MACRO_UNIVERSAL)
    text += "U";
  else
    text += bounded_text(reinterpret_cast<const uint8_t *>(m.appl), sizeof m.appl);
  text += ":";
  text += bounded_text(reinterpret_cast<const uint8_t *>(m.name), sizeof m.name);
}

}  // namespace

int16_t event_text(int16_t kind, int16_t length, const uint8_t *data, char *out, int16_t limit) {
  int n = std::max<int>(length, 0);
  std::string text = "{";
  switch (kind) {
    case EVT_JOURNAL:
      journal_text(text, data, n);
      break;
    case EVT_END:
      text += "EM";
      break;
    case EVT_KEYSTATE:
      text += "KS:";
      append_bytes(text, data, n);
      break;
    case EVT_SP:
      text += "SP:";
      append_bytes(text, data, n);
      break;
    case EVT_LAUNCH:
      text += "LA:";
      if (n > 1) text += bounded_text(data + 1, n - 1);
      break;
    case EVT_MOUSE_MODE:
      text += "MS:";
      append_bytes(text, data, n);
      break;
    case EVT_FLOW:
      flow_text(text, data, n);
      break;
    case EVT_MACRO_NAME:
      macro_name_text(text, data, n);
      break;
    case EVT_STRING:
      text += "ST:";
      text += bounded_text(data, n);
      break;
    default:
      text += "UN:";
      append_bytes(text, data, n);
      break;
  }
  text += "}";
  // Events shown as bytes can carry far more than the line holds: cut visibly.
  if (limit < 4) limit = 4;
  if (static_cast<int>(text.size()) > limit)
    text = text.substr(0, static_cast<size_t>(limit - 4)) + "...}";
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return static_cast<int16_t>(text.size());
}

}  // namespace fv
