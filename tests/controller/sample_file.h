// A macro file built byte by byte, for the tests of check, ls and show.
#pragma once

#include <morix/events.h>
#include <morix/mfile.h>

#include <cstring>
#include <string>
#include <vector>

namespace controller_test {

// A sound file: four hotkeys and one macro "M" of two events at 1152, eof 1158.
struct Sample {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1158, 0);
  MFILE_HEADER fh{MFILE_SIGNATURE, MFILE_VERSION, 18, 1158, 0};
  INDEX_HEADER ih{26, 128, 512, 26, 19, 5, {}};
  NAME_HEADER nh{18, 640, 512, 2, {}};
  std::vector<ENTRY> entries = std::vector<ENTRY>(5);

  Sample() {
    for (int i = 0; i < 4; ++i) {
      entries[i].type = ENTRY_HOTKEY;
      entries[i].key = KEY{static_cast<uint16_t>('A' + i), 0x58};
      entries[i].appl = -1;
      entries[i].name = static_cast<int16_t>(-3 - i);
    }
    entries[4] = ENTRY{ENTRY_MACRO, KEY{'M', 0x40}, -1, 0, 1152, 6, 2, 0, 0, {}};
    bytes[640] = 'M';
    const uint8_t body[] = {EVT_MOUSE_MODE, 4, 1, 0, EVT_END, 2};
    std::memcpy(&bytes[1152], body, sizeof body);
  }

  // Appends a name to the name block; returns its reference.
  int16_t add_name(const std::string &name) {
    const auto ref = static_cast<int16_t>(nh.next);
    std::memcpy(&bytes[static_cast<size_t>(nh.start + ref)], name.data(), name.size());
    nh.next = static_cast<uint16_t>(nh.next + name.size() + 1);
    return ref;
  }

  // Appends a macro entry whose body is at start, of size bytes and evts events.
  void add_macro(int16_t appl, int16_t name, int32_t start, int32_t size, uint16_t evts,
                 uint16_t vk) {
    entries.push_back(ENTRY{ENTRY_MACRO, KEY{vk, 0x40}, appl, name, start, size, evts, 0, 0, {}});
    ih.num_entries = static_cast<uint16_t>(entries.size());
  }

  // Appends a macro with these records (the end event added) at eof, which grows.
  void append_macro(int16_t appl, int16_t name, std::vector<std::vector<uint8_t>> records,
                    uint16_t vk) {
    records.push_back({EVT_END, 2});
    const auto start = static_cast<int32_t>(bytes.size());
    for (const auto &r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    fh.eof = static_cast<int32_t>(bytes.size());
    add_macro(appl, name, start, fh.eof - start, static_cast<uint16_t>(records.size()), vk);
  }

  std::vector<uint8_t> build() {
    std::memcpy(&bytes[0], &fh, sizeof fh);
    std::memcpy(&bytes[64], &ih, sizeof ih);
    std::memcpy(&bytes[96], &nh, sizeof nh);
    std::memcpy(&bytes[128], entries.data(), entries.size() * sizeof(ENTRY));
    return bytes;
  }
};

// One event record: type, length, data.
inline std::vector<uint8_t> record(uint8_t type, const void *data, size_t size) {
  std::vector<uint8_t> r(EVT_HEADER_LEN + size);
  r[0] = type;
  r[1] = static_cast<uint8_t>(size + EVT_HEADER_LEN);
  if (size) std::memcpy(&r[EVT_HEADER_LEN], data, size);
  return r;
}

}  // namespace controller_test
