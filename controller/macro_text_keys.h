// Keys in a macro text: the names KEY_TO_TEXT gives, read back to their codes, and the key line.
#pragma once

#include <morix/records.h>

#include <cstdint>
#include <string>

#include "controller/macro_text_line.h"

namespace morix::controller {

// Set when the data base could not name a key (KEY_TO_TEXT finds no memory for its texts): a text
// made or read meanwhile would say something else than it means.
extern thread_local bool t_naming_failed;

// A key without modifiers, as a key event names it.
bool resolve_plain_key(const std::string &text, uint16_t *vk);

// "key F9", with vk= and flags= where the name does not give all the bits of the key.
std::string key_line(KEY key);
// The rest of a key line, after "key".
bool parse_key_line(Cursor &c, KEY *key, std::string *why);

}  // namespace morix::controller
