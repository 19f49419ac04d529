// Keys as people write them on the command line and in typing scripts. The same text goes in as
// comes out: what the data base prints (KEY_TO_TEXT: "G", "{F9}", "{CtrlShift-R}", "{AltCtrl-G}",
// "{#5}", "{91}") is read back to the same key, and so is the readable form with '+' ("F9",
// "Ctrl+Shift+R", "alt+f2", "Esc", "Ctrl+Space").
#pragma once

#include <morix/records.h>

#include <cstdint>
#include <string>

namespace morix::controller {

enum KeyModifier : unsigned { MOD_KEY_SHIFT = 1, MOD_KEY_CTRL = 2, MOD_KEY_ALT = 4 };

// A key with its modifiers; false for an unknown name. The data base's notation is read exactly
// as KEY_TO_TEXT writes it (case matters inside braces: "{F1}" is F1, "{f1}" the key of code
// 0xF1), braces optional for names it prints without them; the readable form joins Ctrl, Shift
// and Alt to a key name with '+', in any case, and knows a few more names for keys ("Escape",
// "Space", "Backspace", "Left", "PageUp", "F17" ...).
bool parse_key(const std::string &text, uint16_t *vk, unsigned *modifiers);
// The same as the KEY of a macro key or hotkey.
bool parse_key(const std::string &text, KEY *key);
// The KEY of a macro key or hotkey with those modifiers.
KEY key_of(uint16_t vk, unsigned modifiers);
// The key as the data base names it (KEY_TO_TEXT), "none" for no key.
std::string key_text(KEY key);

}  // namespace morix::controller
