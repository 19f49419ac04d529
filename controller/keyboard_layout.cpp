#include "controller/keyboard_layout.h"

#include <morix/events.h>
#include <morix/morixdb.h>

#include <cstring>

#include "controller/key_names.h"
#include "controller/messages.h"
#include "controller/printable.h"
#include "platform/x11/x11.h"

namespace morix::controller {

namespace {

constexpr char kPrefix[] = "kb:";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;
// The event comes right after the mouse-mode event; a few more are looked at for a body someone
// edited, but none after the first recorded input.
constexpr int kEventsLookedAt = 4;

std::string untyped_text(const plat::x11::Untyped &u) {
  std::string what;
  if (!u.text.empty())
    what = "\"" + printable(u.text) + "\"" + (u.keysym.empty() ? "" : " (" + u.keysym + ")");
  else if (!u.keysym.empty())
    what = u.keysym;
  else
    what = key_text(key_of(u.vk, 0));
  if (u.times > 1) what += " " + std::to_string(u.times) + " times";
  return what;
}

}  // namespace

std::vector<uint8_t> layout_event(const std::string &symbols) {
  const std::string text = kPrefix + symbols;
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string layout_of_event(int16_t type, const uint8_t *data, int16_t length) {
  if (type != EVT_SP || length <= static_cast<int16_t>(kPrefixLength)) return "";
  if (std::memcmp(data, kPrefix, kPrefixLength) != 0) return "";
  return std::string(reinterpret_cast<const char *>(data) + kPrefixLength,
                     static_cast<size_t>(length) - kPrefixLength);
}

void note_recording_layout() {
  const std::string symbols = plat::x11::keyboard_layout();
  if (symbols.empty()) return;
  const std::vector<uint8_t> data = layout_event(symbols);
  if (data.size() > EVT_DATA_MAX) {
    say("the keyboard layout's name is too long to keep with the macro (%s); it "
        "counts as recorded on a US keyboard\n",
        printable(symbols).c_str());
    return;
  }
  DB_PUT_EVENT_NEXT(EVT_SP, static_cast<int16_t>(data.size()), data.data());
}

void use_recorded_layout(int16_t mdex) {
  if (plat::x11::keyboard_layout().empty()) return;
  std::string symbols;
  const bool pending = MERR_STATE() != 0;
  if (DB_GET_EVENT_START(mdex, 1)) {
    for (int i = 0; i < kEventsLookedAt && symbols.empty(); ++i) {
      int16_t count = 0;
      const int16_t type = DB_GET_EVENT_TYPE(&count);
      if (type < 0 || type == EVT_END || type == EVT_JOURNAL) break;
      uint8_t data[EVT_RECORD_MAX];
      const int16_t n = DB_GET_EVENT_NEXT(data);
      if (n < 0) break;
      symbols = layout_of_event(type, data, n);
    }
    DB_GET_EVENT_STOP();
  }
  // The playback reads the body again and reports what fails there; a report of this look ahead
  // would stay behind for the next one.
  if (!pending && MERR_STATE()) {
    char dropped[256];
    MERR_TEXT(dropped, sizeof dropped);
  }
  plat::x11::set_recorded_layout(symbols);
}

bool report_untyped() {
  const plat::x11::PlayReport r = plat::x11::take_play_report();
  if (!r.layout_problem.empty())
    say("the macro was recorded on the keyboard layout \"%s\", which this display "
        "cannot compile; its keys played as the keys in their places here\n",
        printable(r.layout_problem).c_str());
  if (r.untyped.empty()) return false;
  unsigned total = 0;
  std::string list;
  for (const plat::x11::Untyped &u : r.untyped) {
    total += u.times;
    list += (list.empty() ? "" : ", ") + untyped_text(u);
  }
  say("%u played key%s could not be typed on this keyboard: %s\n", total, total == 1 ? "" : "s",
      list.c_str());
  return true;
}

}  // namespace morix::controller
