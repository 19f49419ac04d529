// A stand-in for MORIXDB in the white-box tests of the hooks engine: scripted macro bodies, a
// scripted hotkey table, the recorded stream and the error stack, all open to the test.
#pragma once

#include <morix/morixdb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fake {

struct Event {
  uint8_t type;
  std::vector<uint8_t> data;
};

struct Macro {
  MACRO_REC rec{};
  std::vector<Event> body;  // ends with EVT_END
};

struct Db {
  // Errors as MERROR, MERR_PUSH and MERR_STRING leave them, oldest first.
  std::vector<int16_t> errors;
  std::string detail;
  // Recording.
  int16_t access = 0;
  bool put_started = false;
  bool put_start_fails = false;  // DB_PUT_EVENT_START reports 7056 and fails
  bool put_stopped = false;
  int put_fail_after = -1;  // DB_PUT_EVENT_NEXT fails once this many succeeded (-1: never)
  std::vector<Event> put;
  // Reading.
  std::map<int16_t, Macro> macros;
  struct Level {
    int16_t mdex;
    size_t pos;
  };
  std::vector<Level> levels;  // levels[depth]
  int16_t current_type = -1;
  bool read_started = false;
  int resets = 0;
  // Hotkeys: the result for a key, by vk and flags; -999 when absent.
  std::function<int16_t(KEY, const char *)> hotkey;
  std::vector<std::string> hotkey_appls;
};

Db &db();
void reset();

// Body builders.
Event journal(uint16_t message, uint16_t paramL, uint16_t paramH, int32_t time);
Event key_down(uint16_t vk, int32_t time);
Event key_up(uint16_t vk, int32_t time);
Event mouse_mode(bool screen, bool moves);
Event keystate(uint16_t state);
Event flow(unsigned condition, unsigned type, unsigned operand_type, uint32_t operand);
Event string(const std::string &text);
Event macro_name(int16_t hint, const char *appl, const char *name, bool universal);
Event end();
Event launch(const std::string &command);

// Adds a macro with the given body (EVT_END appended when missing).
void add_macro(int16_t mdex, const char *appl, const char *name, bool universal,
               std::vector<Event> body);

}  // namespace fake
