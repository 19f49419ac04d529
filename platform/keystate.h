// Key state of the keyboard and mouse buttons as this process sees it.
#pragma once

#include <cstdint>

// Negative when the key is down (sign bit), bit 0 set when it is toggled on (Caps Lock and the
// like).
int16_t GetKeyState(uint16_t vk);
// Sign bit: down now; bit 0: pressed since the last query of this key.
int16_t GetAsyncKeyState(uint16_t vk);

namespace plat::keystate {

// Where the key state comes from on a real display: the server knows what its devices hold. While a
// source is installed, GetKeyState and GetAsyncKeyState ask it instead of the state kept here.
class Source {
 public:
  virtual ~Source() = default;
  virtual int16_t key_state(uint16_t vk) = 0;
  virtual int16_t async_key_state(uint16_t vk) = 0;
};
// nullptr: back to the state kept here. The caller keeps the source alive while it is installed.
void set_source(Source *source);

// Input delivery updates these; tests set them directly.
void set_down(uint16_t vk, bool down);
void set_toggled(uint16_t vk, bool on);
void set_async_down(uint16_t vk, bool down);  // device state; a press also marks "pressed since"
void release_all();
}  // namespace plat::keystate
