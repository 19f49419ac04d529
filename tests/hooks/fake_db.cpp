// The stand-in data base. It implements exactly the calls the hooks engine makes.
#include "fake_db.h"

#include <cstdlib>
#include <cstring>

#include "platform/keystate.h"
#include "platform/vk.h"

namespace fake {

namespace {
Db g_db;

Event make(uint8_t type, const void *data, size_t n) {
  Event e{type, {}};
  e.data.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + n);
  return e;
}

const std::vector<Event> *body() {
  Db &d = g_db;
  if (d.levels.empty()) return nullptr;
  auto it = d.macros.find(d.levels.back().mdex);
  return it == d.macros.end() ? nullptr : &it->second.body;
}
}  // namespace

Db &db() {
  return g_db;
}
void reset() {
  g_db = Db{};
}

Event journal(uint16_t message, uint16_t paramL, uint16_t paramH, int32_t time) {
  EVENTMSG m{message, paramL, paramH, time};
  return make(EVT_JOURNAL, &m, sizeof m);
}
Event key_down(uint16_t vk, int32_t time) {
  return journal(0x0100, vk, 1, time);
}
Event key_up(uint16_t vk, int32_t time) {
  return journal(0x0101, vk, 1, time);
}
Event mouse_mode(bool screen, bool moves) {
  uint8_t d[2] = {static_cast<uint8_t>((screen ? 1 : 0) | (moves ? 2 : 0)), 0};
  return make(EVT_MOUSE_MODE, d, 2);
}
Event keystate(uint16_t state) {
  return make(EVT_KEYSTATE, &state, 2);
}
Event flow(unsigned condition, unsigned type, unsigned operand_type, uint32_t operand) {
  FLOW_EVENT f{};
  f.control = FLOW_CONTROL(condition, type, operand_type);
  f.operand.raw = operand;
  return make(EVT_FLOW, &f, sizeof f);
}
Event string(const std::string &text) {
  return make(EVT_STRING, text.data(), text.size());
}
Event macro_name(int16_t hint, const char *appl, const char *name, bool universal) {
  MACRO_NAME_EVENT m{};
  m.mdex_hint = hint;
  m.flags = universal ? MACRO_UNIVERSAL : 0;
  std::strncpy(m.appl, appl, sizeof m.appl - 1);
  std::strncpy(m.name, name, sizeof m.name - 1);
  return make(EVT_MACRO_NAME, &m, sizeof m);
}
Event end() {
  return Event{EVT_END, {}};
}
Event launch(const std::string &command) {
  std::vector<uint8_t> d{0};
  d.insert(d.end(), command.begin(), command.end());
  d.push_back(0);
  return Event{EVT_LAUNCH, d};
}

void add_macro(int16_t mdex, const char *appl, const char *name, bool universal,
               std::vector<Event> events) {
  Macro m;
  m.rec.mdex = mdex;
  m.rec.flags = universal ? MACRO_UNIVERSAL : 0;
  std::strncpy(m.rec.appl, appl, sizeof m.rec.appl - 1);
  std::strncpy(m.rec.name, name, sizeof m.rec.name - 1);
  if (events.empty() || events.back().type != EVT_END) events.push_back(end());
  m.body = std::move(events);
  g_db.macros[mdex] = m;
}

}  // namespace fake

using fake::g_db;

extern "C" {

int16_t MERROR(int16_t number) {
  g_db.errors.clear();
  g_db.detail.clear();
  g_db.errors.push_back(number);
  return number;
}
int16_t MERR_PUSH(int16_t number) {
  g_db.errors.push_back(number);
  return number;
}
void MERR_STRING(const char *text) {
  g_db.detail = text ? text : "";
}

int16_t DB_ACCESS(int16_t) {
  return g_db.access;
}

int16_t DB_PUT_EVENT_START(void) {
  if (g_db.put_start_fails) {
    g_db.errors.push_back(7056);
    return 0;
  }
  g_db.put_started = true;
  g_db.put.clear();
  return 1;
}
int16_t DB_PUT_EVENT_NEXT(int16_t type, int16_t count, const void *data) {
  if (g_db.put_fail_after >= 0 && static_cast<int>(g_db.put.size()) >= g_db.put_fail_after) {
    g_db.errors.push_back(7210);
    return 0;
  }
  fake::Event e{static_cast<uint8_t>(type), {}};
  if (count > 0)
    e.data.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + count);
  g_db.put.push_back(e);
  return 1;
}
int16_t DB_PUT_EVENT_STOP(void) {
  g_db.put.push_back(fake::end());
  g_db.put_stopped = true;
  return 1;
}

int16_t DB_GET_MACRO(int16_t mdex, MACRO_REC *record) {
  auto it = g_db.macros.find(mdex);
  if (it == g_db.macros.end() || !record) return 0;
  *record = it->second.rec;
  record->mdex = mdex;
  return 1;
}

int16_t DB_MACRO_BY_NAME(int16_t, const char *appl, const char *name) {
  for (auto &[n, m] : g_db.macros) {
    if (std::strcmp(m.rec.name, name) != 0) continue;
    if (appl && *appl ? std::strcmp(m.rec.appl, appl) == 0 : (m.rec.flags & MACRO_UNIVERSAL) != 0)
      return n;
  }
  return MDEX_NONE;
}

int16_t DB_GET_EVENT_START(int16_t mdex, int16_t fresh) {
  if (!g_db.macros.count(mdex)) return 0;
  if (fresh) g_db.levels.clear();
  g_db.levels.push_back({mdex, 0});
  g_db.current_type = -1;
  g_db.read_started = true;
  return 1;
}
int16_t DB_GET_EVENT_TYPE(int16_t *count) {
  const auto *b = fake::body();
  if (!b || g_db.levels.back().pos >= b->size()) {
    if (count) *count = 0;
    g_db.errors.push_back(7125);
    return -1;
  }
  const fake::Event &e = (*b)[g_db.levels.back().pos];
  g_db.current_type = e.type;
  if (count) *count = static_cast<int16_t>(e.data.size());
  return e.type;
}
int16_t DB_GET_EVENT_NEXT(void *buffer) {
  const auto *b = fake::body();
  if (!b || g_db.current_type <= 0) {
    g_db.errors.push_back(7125);
    return -1;
  }
  if (g_db.current_type == EVT_END) return 0;
  const fake::Event &e = (*b)[g_db.levels.back().pos];
  if (buffer && !e.data.empty()) std::memcpy(buffer, e.data.data(), e.data.size());
  ++g_db.levels.back().pos;
  g_db.current_type = -1;
  return static_cast<int16_t>(e.data.size());
}
int16_t DB_GET_EVENT_RESET(void) {
  if (g_db.levels.empty()) return 0;
  g_db.levels.back().pos = 0;
  g_db.current_type = -1;
  ++g_db.resets;
  return 1;
}
int16_t DB_GET_EVENT_STOP(void) {
  g_db.read_started = false;
  return 1;
}
int16_t DB_MACRO_STACK_PUSH(int16_t mdex) {
  if (g_db.levels.size() >= 8) {
    MERROR(7061);
    return 0;
  }
  if (!g_db.macros.count(mdex)) return 0;
  g_db.levels.push_back({mdex, 0});
  g_db.current_type = -1;
  return 1;
}
int16_t DB_MACRO_STACK_POP(void) {
  if (g_db.levels.size() <= 1) return MDEX_NONE;
  g_db.levels.pop_back();
  g_db.current_type = -1;
  return g_db.levels.back().mdex;
}

int16_t DB_HOTKEY(KEY key, const char *appl) {
  g_db.hotkey_appls.push_back(appl ? appl : "");
  return g_db.hotkey ? g_db.hotkey(key, appl) : MDEX_NONE;
}

void KEYSTATE_NUL(KEYSTATE *state) {
  *state = 0;
}
int16_t KEYSTATE_CMP(KEYSTATE a, KEYSTATE b) {
  return static_cast<int16_t>(a - b);
}
void KEYSTATE_SYNC(KEYSTATE *state) {
  static const uint16_t keys[] = {VK_LBUTTON, VK_MBUTTON, VK_RBUTTON,
                                  VK_SHIFT,   VK_CONTROL, VK_MENU};
  *state = 0;
  for (int i = 0; i < 6; ++i)
    if (GetKeyState(keys[i]) < 0) *state = static_cast<KEYSTATE>(*state | (1u << i));
}
void HKMSG_TO_KEY(uint16_t vk, uint32_t data, KEYSTATE state, KEY *key) {
  key->vk = vk;
  key->flags = static_cast<uint16_t>(state & 0x3F);
  if (!(data & 0x80000000u)) key->flags |= KEY_DOWN;
  if (vk == 1 || vk == 2 || vk == 4 || vk == 0x10 || vk == 0x11 || vk == 0x12)
    key->flags |= KEY_STATE_KEY;
}

// Enough of the number reader for the conditions the tests use: $ and commas, integers, reals.
int16_t STR_TO_VALUE(const char *text, int32_t *result) {
  std::string digits;
  for (const char *p = text; *p; ++p)
    if (*p != ' ' && *p != ',' && *p != '$') digits.push_back(*p);
  char *end = nullptr;
  long v = std::strtol(digits.c_str(), &end, 10);
  if (*end == 0) {
    *result = static_cast<int32_t>(v);
    return OPND_LONG;
  }
  float f = std::strtof(digits.c_str(), &end);
  if (*end == 0 && !digits.empty()) {
    std::memcpy(result, &f, 4);
    return OPND_REAL;
  }
  size_t n = std::strlen(text);
  *result = 0;
  if (n >= 4) return OPND_STRING_EVENT;
  std::memcpy(result, text, n);
  return OPND_TEXT4;
}

}  // extern "C"
