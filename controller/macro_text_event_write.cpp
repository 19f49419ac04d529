// Writing the line of an event: its readable text and the values it does not show, else its
// bytes.
#include <morix/morixdb.h>

#include <cinttypes>
#include <optional>
#include <vector>

#include "controller/macro_text_events.h"
#include "controller/macro_text_keys.h"
#include "platform/text.h"
#include "viewer/event_text.h"

namespace morix::controller {

namespace {

std::string bytes_text(const std::vector<uint8_t> &data) {
  std::string t;
  for (uint8_t b : data) t += plat::format(" %x", b);
  return t;
}

// The label of the bytes form of each kind.
const char *bytes_label(int16_t type) {
  switch (type) {
    case EVT_JOURNAL:
      return "JR:";
    case EVT_KEYSTATE:
      return "KS:";
    case EVT_SP:
      return "SP:";
    case EVT_LAUNCH:
      return "LA:";
    case EVT_MOUSE_MODE:
      return "MS:";
    case EVT_FLOW:
      return "FC:";
    case EVT_MACRO_NAME:
      return "MN:";
    case EVT_STRING:
      return "ST:";
    default:
      return "UN:";  // never read back: only the kinds above are events of a body
  }
}

// A text field of a record: its bytes up to the first zero, if every byte after it is zero too.
std::optional<std::string> padded_text(const uint8_t *data, size_t size) {
  const void *zero = std::memchr(data, 0, size);
  if (zero == nullptr) return std::nullopt;
  const size_t n = static_cast<size_t>(static_cast<const uint8_t *>(zero) - data);
  for (size_t i = n; i < size; ++i)
    if (data[i] != 0) return std::nullopt;
  return std::string(reinterpret_cast<const char *>(data), n);
}

// The macro view's text of the event, without its braces.
std::string viewer_text(const Event &e) {
  char text[fv::kEventTextLimit + 1];
  static const uint8_t kNoData = 0;  // never a null pointer, even for no data
  fv::event_text(e.type, static_cast<int16_t>(e.data.size()),
                 e.data.empty() ? &kNoData : e.data.data(), text, fv::kEventTextLimit);
  std::string t = text;
  return t.size() >= 2 ? t.substr(1, t.size() - 2) : t;
}

bool point_message(uint16_t m) {
  return m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP;
}

// Whether the event has a readable form besides its bytes.
bool readable(const Event &e) {
  switch (e.type) {
    case EVT_JOURNAL:
      return e.data.size() == sizeof(EVENTMSG);
    case EVT_LAUNCH:
      return e.data.size() >= 2 && e.data.back() == 0 &&
             std::memchr(e.data.data() + 1, 0, e.data.size() - 2) == nullptr;
    case EVT_FLOW:
      return e.data.size() == sizeof(FLOW_EVENT);
    case EVT_MACRO_NAME: {
      if (e.data.size() != sizeof(MACRO_NAME_EVENT)) return false;
      const auto m = record_from<MACRO_NAME_EVENT>(e);
      return padded_text(reinterpret_cast<const uint8_t *>(m.appl), sizeof m.appl) &&
             padded_text(reinterpret_cast<const uint8_t *>(m.name), sizeof m.name);
    }
    case EVT_STRING:
      return true;
    default:
      return false;  // KS, SP and MS: their bytes are what the macro view shows
  }
}

// The readable text of an event, without braces: the macro view's where it says everything it
// needs to, with quoted texts where the view shows texts bare. REQUIRES: readable(e).
std::string readable_label(const Event &e) {
  switch (e.type) {
    case EVT_JOURNAL: {
      const auto m = record_from<EVENTMSG>(e);
      if (key_message(m.message) || point_message(m.message)) return viewer_text(e);
      return plat::format("JR:0x%04x,%d,%d", m.message, static_cast<int16_t>(m.paramL),
                          static_cast<int16_t>(m.paramH));
    }
    case EVT_LAUNCH:
      return "LA:" + quote(std::string_view(reinterpret_cast<const char *>(e.data.data()) + 1,
                                            e.data.size() - 2));
    case EVT_FLOW: {
      const auto f = record_from<FLOW_EVENT>(e);
      std::string t = viewer_text(e);
      const unsigned condition = FLOW_CONDITION(f.control);
      if (FLOW_OPERAND_TYPE(f.control) == OPND_TEXT4 && condition >= 1 && condition <= 7) {
        // The view shows the characters bare; they are quoted here.
        const size_t second = t.find(':', t.find(':') + 1);
        const void *zero = std::memchr(f.operand.text4, 0, 4);
        const size_t n =
            zero ? static_cast<size_t>(static_cast<const char *>(zero) - f.operand.text4) : 4;
        t = t.substr(0, second + 1) + quote(std::string_view(f.operand.text4, n));
      }
      return t;
    }
    case EVT_MACRO_NAME: {
      const auto m = record_from<MACRO_NAME_EVENT>(e);
      return plat::format("MN(%d)", m.mdex_hint) +
             ((m.flags & MACRO_UNIVERSAL) ? "U" : quote(m.appl)) + ":" + quote(m.name);
    }
    case EVT_STRING:
      return "ST:" +
             quote(std::string_view(reinterpret_cast<const char *>(e.data.data()), e.data.size()));
    default:
      return "";
  }
}

// The values after the readable text of an event, where it does not give all of its bytes: the
// time after the journal event before (at before), and the fields the text does not show.
std::string values_after(const Event &e, uint32_t before) {
  std::string line;
  if (e.type == EVT_JOURNAL) {
    const auto m = record_from<EVENTMSG>(e);
    const auto delta = static_cast<int32_t>(static_cast<uint32_t>(m.time) - before);
    line += plat::format(" %+" PRId32 "ms", delta);
    if (key_message(m.message)) {
      const uint16_t vk = m.paramL & 0xFFu, scan = m.paramL >> 8;
      if (scan != 0) line += plat::format(" scan=0x%02x", scan);
      if (m.paramH != 1) line += plat::format(" repeat=%u", m.paramH);
      uint16_t named = 0;
      const std::string name = viewer_text(e).substr(3);
      if (name.empty() && vk != 0) t_naming_failed = true;
      if (!resolve_plain_key(name, &named) || named != vk) line += plat::format(" vk=0x%02x", vk);
    }
  } else if (e.type == EVT_LAUNCH) {
    if (e.data[0] != 0) line += plat::format(" flags=0x%02x", e.data[0]);
  } else if (e.type == EVT_FLOW) {
    const auto f = record_from<FLOW_EVENT>(e);
    FLOW_EVENT shown_flow{};
    std::string why;
    const std::string label = readable_label(e);
    Cursor c(label);
    const bool parsed = parse_flow(c, &shown_flow, &why) && c.done();
    if (!parsed || shown_flow.control != f.control)
      line += plat::format(" control=0x%04x", f.control);
    if (!parsed || shown_flow.operand.raw != f.operand.raw)
      line += plat::format(" operand=0x%08" PRIx32, f.operand.raw);
    if (f.reserved != 0) line += plat::format(" reserved=0x%04x", f.reserved);
  } else if (e.type == EVT_MACRO_NAME) {
    const auto m = record_from<MACRO_NAME_EVENT>(e);
    if (m.flags & ~MACRO_UNIVERSAL) line += plat::format(" flags=0x%04x", m.flags);
    if ((m.flags & MACRO_UNIVERSAL) && m.appl[0] != '\0') line += " appl=" + quote(m.appl);
  }
  return line;
}

}  // namespace

std::string label_of(const Event &e) {
  return readable(e) ? readable_label(e) : bytes_label(e.type) + bytes_text(e.data);
}

std::string event_line(const Event &e, uint32_t *previous_time) {
  const uint32_t before = *previous_time;
  std::string line = std::string("{") + bytes_label(e.type) + bytes_text(e.data) + "}";
  if (readable(e)) {
    line = "{" + readable_label(e) + "}";
    line += values_after(e, before);
  }
  Event back;
  bool end = false;
  std::string why;
  uint32_t time = before;
  if (!parse_event(line, &time, &back, &end, &why) || back.type != e.type || back.data != e.data)
    t_naming_failed = true;
  if (e.type == EVT_JOURNAL && e.data.size() == sizeof(EVENTMSG))
    *previous_time = static_cast<uint32_t>(record_from<EVENTMSG>(e).time);
  return line;
}

}  // namespace morix::controller
