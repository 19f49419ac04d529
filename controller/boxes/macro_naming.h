// What a new macro may be called and which key it may have: a name or key that another macro (or a
// hotkey) of the file already has for the same application is taken. Read from the index entries
// one by one, so that the matched list another program of the instance may be walking stays as it
// is.
#pragma once

#include <morix/records.h>

#include <cstdint>
#include <optional>
#include <string>

namespace morix::controller {

// Where a macro is to play: one application, or every one.
struct MacroScope {
  std::string appl;  // as stored (upper case); ignored when universal
  bool universal = false;
};

// Who has the key in that scope ("the hotkey \"Record\"", "\"Old\" of NOTEPAD"), or nothing when
// it is free. A macro of except does not count (the one being changed).
std::optional<std::string> key_taken(KEY key, const MacroScope &scope, int16_t except = MDEX_NONE);
// Who has the name in that scope, or nothing.
std::optional<std::string> name_taken(const std::string &name, const MacroScope &scope,
                                      int16_t except = MDEX_NONE);
// "Macro N" for the smallest N that no macro of the file is called, in any application.
std::string free_macro_name();
// The key to suggest for a new macro: first when it is free, else F9, then the next function key
// that is free (F10 ... F24, then F1 ... F8); the null key when every one is taken.
KEY free_key(KEY first, const MacroScope &scope);

}  // namespace morix::controller
