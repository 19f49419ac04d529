// Keys as people write them on the command line and in typing scripts: "F9", "Ctrl+Shift+R", "Esc".
#pragma once

#include <morix/records.h>

#include <cstdint>
#include <string>

namespace morix::controller {

enum KeyModifier : unsigned { MOD_KEY_SHIFT = 1, MOD_KEY_CTRL = 2, MOD_KEY_ALT = 4 };

// A key with its modifiers (Ctrl, Shift, Alt joined by '+', any case); false for an unknown name.
bool parse_key(const std::string &text, uint16_t *vk, unsigned *modifiers);
// The KEY of a macro key or hotkey with those modifiers.
KEY key_of(uint16_t vk, unsigned modifiers);
// The key as the data base names it (KEY_TO_TEXT), "none" for no key.
std::string key_text(KEY key);

}  // namespace morix::controller
