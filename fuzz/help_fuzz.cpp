// Fuzz target: the help viewer on any help file. Bytes 0 and 1 are the section asked for first,
// byte 2 picks the section asked for next and the index line opened; the rest is the help file.
// Each request runs the dialog on the headless screen: the section, the index, a topic from it.
#include <morix/morixdb.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/memfile.h"
#include "platform/clock.h"
#include "platform/window/api.h"
#include "platform/window/headless.h"
#include "platform/window/ui.h"
#include "viewer/viewer.h"

namespace {

namespace hl = plat::headless;

enum : int16_t { ID_INDEX = 6073, ID_LIST = 6075 };
// A piece holds at most 70 characters, and a tab at its end adds 3 more.
constexpr size_t kLongestLine = 73;

void check(bool ok) {
  if (!ok) std::abort();
}

struct Setup {
  fuzz::MemFile help{"morix-fuzz.hlp"};
  fuzz::MemFile profile{"morix-fuzz.ini"};
};

Setup &setup() {
  static Setup *s = [] {
    auto *made = new Setup;
    setenv("MORIX_INSTANCE", "private", 1);
    // An empty profile: the dialog keeps its own place, and a placement it saves goes nowhere.
    setenv("MORIX_PROFILE", made->profile.path(), 1);
    plat::clock::use_virtual(1000);
    plat::ui_start_headless(120, 40);
    fv::register_resources();
    return made;
  }();
  return *s;
}

HWND list_of_dialog() {
  HWND active = GetActiveWindow();
  return active ? GetDlgItem(active, ID_LIST) : 0;
}

std::string line_text(HWND list, int16_t i) {
  char text[256] = {};
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  return text;
}

int16_t lines_shown(HWND list) {
  const auto n = static_cast<int16_t>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int16_t i = 0; i < n; ++i) {
    const auto length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    check(length >= 0 && static_cast<size_t>(length) <= kLongestLine);
  }
  return n;
}

// Whatever waits when the loops wait: the help dialog goes through its section, the index and one
// topic and is closed; any other box (the error report) is answered. The topic opened from a line
// of the index begins with that line, its title.
void request(int16_t section, uint8_t pick) {
  int step = 0, calls = 0;
  bool picked = false;
  std::string title;
  hl::set_idle([&] {
    if (++calls > 40) return false;
    HWND list = list_of_dialog();
    if (list == 0) {
      hl::key(VK_RETURN);
      return true;
    }
    switch (step++) {
      case 0:
        lines_shown(list);
        hl::type("i");
        break;
      case 1: {
        const int16_t n = lines_shown(list);
        check(n <= fv::help_section_count());
        const bool index = !IsWindowEnabled(GetDlgItem(GetActiveWindow(), ID_INDEX));
        if (n > 0 && index) {
          const auto line = static_cast<int16_t>(pick % n);
          title = line_text(list, line);
          picked = true;
          SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
          SendMessage(GetActiveWindow(), WM_COMMAND, ID_LIST, MAKELPARAM(list, LBN_DBLCLK));
        }
        break;
      }
      case 2:
        if (picked) check(lines_shown(list) > 0 && line_text(list, 0) == title);
        hl::key(VK_ESCAPE);
        break;
      default:
        hl::key(VK_ESCAPE);
        break;
    }
    return true;
  });
  fv::help_request(0, section);
  hl::set_idle(nullptr);
  // A loop that ran out of input leaves its quit behind: none may reach the next request.
  MSG m;
  for (int guard = 0; guard < 1000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++guard) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Setup &s = setup();
  if (size < 3) return 0;
  int16_t first;
  std::memcpy(&first, data, sizeof first);
  const uint8_t pick = data[2];
  s.help.fill(data + 3, size - 3);
  fv::reset_help();
  check(fv::set_help_file_name(s.help.path()) == 1);

  request(first, pick);
  const int16_t count = fv::help_section_count();
  check(count >= -1);
  if (count > 0) {
    const fv::HelpSection *sections = fv::help_sections();
    for (int16_t i = 0; i < count; ++i)
      check(sections[i].offset >= 0 && static_cast<size_t>(sections[i].offset) < size - 3 &&
            sections[i].lines >= 0);
    request(sections[pick % count].number, pick);
  }
  fv::reset_help();
  // The error stack is emptied by each report; nothing may pile up for the next input.
  char rest[512];
  MERR_TEXT(rest, sizeof rest);
  return 0;
}
