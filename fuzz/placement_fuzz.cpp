// Fuzz target: a window placement in its text form, as the profile holds it, read back and applied
// to a window. Byte 0 picks the record (bit 0: the file view's two pairs, else the help dialog's
// one pair); the rest is the text after the record's key.
#include <morix/morixdb.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/memfile.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/window/api.h"
#include "platform/window/ui.h"
#include "viewer/viewer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr RECT kStart = {10, 5, 70, 25};

struct Setup {
  fuzz::MemFile profile{"morix-fuzz.ini"};
  HWND window = 0;
};

Setup &setup() {
  static Setup *s = [] {
    auto *made = new Setup;
    setenv("MORIX_INSTANCE", "private", 1);
    setenv("MORIX_PROFILE", made->profile.path(), 1);
    plat::ui_start_headless(120, 40);
    fv::register_resources();
    LoadString(fv::module(), fv::STR_SECTION, fv::main_state().section_name,
               sizeof fv::main_state().section_name);
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "placement";
    RegisterClass(&wc);
    made->window =
        CreateWindow("placement", "Placement", WS_OVERLAPPEDWINDOW, kStart.left, kStart.top,
                     kStart.right - kStart.left, kStart.bottom - kStart.top, 0, 0, 0, nullptr);
    check(made->window != 0);
    return made;
  }();
  return *s;
}

// Up to four values, each count read into an array of exactly that size.
void parse(const std::string &text) {
  int16_t all[4];
  const int count = fv::parse_placement(text.c_str(), all, 4);
  check(count >= 0 && count <= 4);
  for (int max = 0; max < 4; ++max) {
    auto values = std::make_unique<int16_t[]>(static_cast<size_t>(max));
    const int n = fv::parse_placement(text.c_str(), values.get(), max);
    check(n == std::min(count, max));
    check(std::memcmp(values.get(), all, sizeof(int16_t) * static_cast<size_t>(n)) == 0);
  }
  // What write_placement stores reads back as the same values.
  std::string stored;
  for (int i = 0; i < count; ++i) stored += (i > 0 ? "," : "") + std::to_string(all[i]);
  int16_t again[4];
  check(fv::parse_placement(stored.c_str(), again, 4) == count);
  check(std::memcmp(again, all, sizeof(int16_t) * static_cast<size_t>(count)) == 0);
}

std::string key_of(uint16_t string_id) {
  char key[101] = {};
  LoadString(fv::module(), string_id, key, sizeof key);
  return key;
}

// The one pair of the help dialog: its place, its size kept.
void help_dialog(HWND window) {
  int16_t placement[2] = {kStart.left, kStart.top};
  if (fv::read_placement(fv::STR_POS_HELP, placement, 1) == 0) return;
  SET_POSITION(window, placement, 1);
  RECT r{};
  GetWindowRect(window, &r);
  check(r.right - r.left == kStart.right - kStart.left &&
        r.bottom - r.top == kStart.bottom - kStart.top);
  if (placement[0] == -1) check(r.left == kStart.left && r.top == kStart.top);
  int16_t saved[2] = {};
  SAVE_POSITION(window, saved, 1);
  check(saved[0] == r.left && saved[1] == r.top);
}

// The two pairs of the file view; values a short entry leaves out keep the window's size.
void file_view(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  int16_t placement[4] = {r.left, r.top, r.right, r.bottom};
  const int count = fv::read_placement(fv::STR_POS_FLVIEW, placement, 2);
  check(count >= 0 && count <= 4);
  if (count == 0) return;
  if (count < 3) placement[2] = static_cast<int16_t>(placement[0] + (r.right - r.left));
  if (count < 4) placement[3] = static_cast<int16_t>(placement[1] + (r.bottom - r.top));
  SET_POSITION(window, placement, 2);
  GetWindowRect(window, &r);
  int16_t saved[4] = {};
  SAVE_POSITION(window, saved, 2);
  check(saved[0] == r.left && saved[1] == r.top && saved[2] == r.right && saved[3] == r.bottom);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Setup &s = setup();
  if (size == 0) return 0;
  const bool two_pairs = (data[0] & 1) != 0;
  const std::string raw(reinterpret_cast<const char *>(data + 1), size - 1);
  parse(raw.substr(0, raw.find('\0')));

  const uint16_t id = two_pairs ? fv::STR_POS_FLVIEW : fv::STR_POS_HELP;
  const std::string file =
      std::string("[") + fv::main_state().section_name + "]\n" + key_of(id) + "=" + raw + "\n";
  s.profile.fill(reinterpret_cast<const uint8_t *>(file.data()), file.size());
  MoveWindow(s.window, kStart.left, kStart.top, kStart.right - kStart.left,
             kStart.bottom - kStart.top, FALSE);
  if (two_pairs)
    file_view(s.window);
  else
    help_dialog(s.window);
  return 0;
}
