// The user profile: an INI file of sections and keys. It is the file named by MORIX_PROFILE, else
// $XDG_CONFIG_HOME/morix/win.ini, else ~/.config/morix/win.ini; read again on every call. Writes go
// to a temporary file in the same directory, which is synced and renamed over the profile, so a
// crash while writing leaves either the old or the new file whole.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

// Copies the value (or the default when section or key is missing) into buffer, at most limit - 1
// characters; returns the number copied. Sections and keys match without regard to case.
int16_t GetProfileString(const char *section, const char *key, const char *default_text,
                         char *buffer, int16_t limit);
int16_t GetProfileInt(const char *section, const char *key, int16_t default_value);
// A null text deletes the key, a null key the whole section. FALSE when the file cannot be written.
BOOL WriteProfileString(const char *section, const char *key, const char *text);

namespace plat::profile {
std::string path();
}  // namespace plat::profile
