/*
 * Answers whether a key or a name is in use in a scope, and finds free ones to suggest. The two
 * checks walk the index through first_entry(), which stops at the first entry that clashes and
 * returns its description. Nothing is remembered between calls, so each answer reflects the file
 * at that moment.
 */
#include "controller/boxes/macro_naming.h"

#include <morix/morixdb.h>

#include <cstring>
#include <set>

#include "controller/key_names.h"
#include "controller/printable.h"
#include "platform/vk.h"

namespace morix::controller {

namespace {

std::string name_of(int16_t ref) {
  char text[MACRO_NAME_MAX + 1] = "";
  DB_GET_NAME(ref, text, MACRO_NAME_MAX);
  return text;
}

// Whether an entry's application is the scope's: universal entries share one scope, the others
// one for each application.
bool same_scope(const ENTRY &e, const MacroScope &scope) {
  const bool universal = (e.attr & ATTR_UNIVERSAL) != 0;
  if (universal != scope.universal) return false;
  return universal || name_of(e.appl) == scope.appl;
}

std::string macro_called(const ENTRY &e) {
  const std::string name = "\"" + printable(name_of(e.name)) + "\"";
  if (e.attr & ATTR_UNIVERSAL) return name + " (universal)";
  return name + " of " + printable(name_of(e.appl));
}

// Entries that cannot be read are passed over and so never count as a clash.
template <typename Test>
std::optional<std::string> first_entry(Test test) {
  const int16_t count = DB_GET_MAX_MDEX();
  for (int16_t m = 0; m < count; ++m) {
    ENTRY e{};
    if (!DB_GET_ENTRY(m, &e)) continue;
    if (std::optional<std::string> who = test(m, e)) return who;
  }
  return std::nullopt;
}

}  // namespace

// The null key is never taken. Two macros clash only in the same scope: F9 may serve one macro in
// NOTEPAD, another in a second application and a universal one as well.
std::optional<std::string> key_taken(KEY key, const MacroScope &scope, int16_t except) {
  if (key.vk == 0) return std::nullopt;
  return first_entry([&](int16_t m, const ENTRY &e) -> std::optional<std::string> {
    if (m == except || e.key.vk == 0 || KEY_CMP(e.key, key) != 0) return std::nullopt;
    // A hotkey works in every application (or in its own, for the macros of that one).
    if (e.type == ENTRY_HOTKEY) {
      // A hotkey reaches further than a macro: one that is universal or names no application
      // clashes with every scope, and a universal macro clashes with every hotkey on its key.
      if ((e.attr & ATTR_UNIVERSAL) || e.appl == NAME_NONE || scope.universal ||
          name_of(e.appl) == scope.appl)
        return "the hotkey \"" + name_of(e.name) + "\"";
      return std::nullopt;
    }
    if (e.type == ENTRY_MACRO && same_scope(e, scope)) return macro_called(e);
    return std::nullopt;
  });
}

std::optional<std::string> name_taken(const std::string &name, const MacroScope &scope,
                                      int16_t except) {
  return first_entry([&](int16_t m, const ENTRY &e) -> std::optional<std::string> {
    if (m == except || e.type != ENTRY_MACRO || !same_scope(e, scope) || name_of(e.name) != name)
      return std::nullopt;
    return macro_called(e);
  });
}

std::string free_macro_name() {
  std::set<std::string> names;
  const int16_t count = DB_GET_MAX_MDEX();
  for (int16_t m = 0; m < count; ++m) {
    ENTRY e{};
    if (DB_GET_ENTRY(m, &e) && e.type == ENTRY_MACRO) names.insert(name_of(e.name));
  }
  // Ends because the set is finite. With "Macro 1" and "Macro 3" in use the result is "Macro 2".
  for (int n = 1;; ++n) {
    std::string name = "Macro " + std::to_string(n);
    if (!names.contains(name)) return name;
  }
}

KEY free_key(KEY first, const MacroScope &scope) {
  if (first.vk != 0 && !key_taken(first, scope)) return first;
  for (int i = 0; i < 24; ++i) {
    // Counts from F9 and wraps round: i = 0 gives F9, i = 15 gives F24, i = 16 gives F1 and i = 23
    // gives F8.
    const auto vk = static_cast<uint16_t>(VK_F1 + (8 + i) % 24);  // F9 first
    const KEY k = key_of(vk, 0);
    if (!key_taken(k, scope)) return k;
  }
  return KEY{};
}

}  // namespace morix::controller
