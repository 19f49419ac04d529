#include "platform/keystate.h"

#include <array>

namespace {
struct KeyBits {
  bool down = false;
  bool toggled = false;
  bool async_down = false;
  bool pressed_since = false;
};
std::array<KeyBits, 256> g_keys;
plat::keystate::Source *g_source = nullptr;

// Either side of the keyboard counts as the key itself.
uint16_t canonical(uint16_t vk) {
  return vk & 0xFF;
}
}  // namespace

int16_t GetKeyState(uint16_t vk) {
  if (g_source) return g_source->key_state(vk);
  const KeyBits &k = g_keys[canonical(vk)];
  int16_t v = 0;
  if (k.down) v = static_cast<int16_t>(0x8000 | v);
  if (k.toggled) v = static_cast<int16_t>(v | 1);
  return v;
}

int16_t GetAsyncKeyState(uint16_t vk) {
  if (g_source) return g_source->async_key_state(vk);
  KeyBits &k = g_keys[canonical(vk)];
  int16_t v = 0;
  if (k.async_down) v = static_cast<int16_t>(0x8000);
  if (k.pressed_since) v = static_cast<int16_t>(v | 1);
  k.pressed_since = false;
  return v;
}

namespace plat::keystate {
void set_source(Source *source) {
  g_source = source;
}
void set_down(uint16_t vk, bool down) {
  g_keys[canonical(vk)].down = down;
}
void set_toggled(uint16_t vk, bool on) {
  g_keys[canonical(vk)].toggled = on;
}
void set_async_down(uint16_t vk, bool down) {
  KeyBits &k = g_keys[canonical(vk)];
  if (down && !k.async_down) k.pressed_since = true;
  k.async_down = down;
}
void release_all() {
  for (auto &k : g_keys) {
    k.down = false;
    k.async_down = false;
    k.pressed_since = false;
  }
}
}  // namespace plat::keystate
