#include "controller/macro_text_keys.h"

#include <morix/morixdb.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "controller/key_names.h"
#include "controller/macro_text.h"
#include "platform/text.h"

namespace morix::controller {

thread_local bool t_naming_failed = false;

namespace {

// The key's name as KEY_TO_TEXT gives it, without the braces around a long one; every code but 0
// has one.
std::string bare_name(uint16_t vk) {
  KEY k{vk, KEY_DOWN};
  char text[65] = "";
  if (KEY_TO_TEXT(k, text, 64) == 0 && vk != 0) t_naming_failed = true;
  std::string t = text;
  if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
  return t;
}

// The codes of the names KEY_TO_TEXT gives. Where two codes share a name (a hexadecimal name such
// as "7" and the digit key), the letter or digit key keeps it. Null when the data base could not
// name them all; a table made then is not kept.
const std::map<std::string, uint16_t> *names_to_codes() {
  static std::mutex building;
  static std::unique_ptr<const std::map<std::string, uint16_t>> table;
  std::lock_guard<std::mutex> hold(building);
  if (table) return table.get();
  const bool failed_before = t_naming_failed;
  t_naming_failed = false;
  auto made = std::make_unique<std::map<std::string, uint16_t>>();
  for (uint16_t vk = 0; vk <= 0xFF; ++vk) {
    const std::string name = bare_name(vk);
    const bool letter_or_digit = (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
    if (!made->count(name) || letter_or_digit) (*made)[name] = vk;
  }
  if (t_naming_failed) return nullptr;
  t_naming_failed = failed_before;
  table = std::move(made);
  return table.get();
}

// key_text, noting a key the data base could not name.
std::string named_key(KEY key) {
  const std::string name = key_text(key);
  if (key.vk != 0 && name.empty()) t_naming_failed = true;
  return name;
}

// A key in the notation of KEY_TO_TEXT: "H", "{F5}", "{AltCtrl-G}", "{Ctrl-}".
bool key_from_shown(const std::string &text, uint16_t *vk, unsigned *modifiers) {
  std::string name = text;
  *modifiers = 0;
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    name = text.substr(1, text.size() - 2);
    const size_t dash = name.find('-');
    if (dash != std::string::npos && dash > 0) {
      std::string prefix = name.substr(0, dash);
      unsigned mods = 0;
      const struct {
        const char *word;
        unsigned bit;
      } kWords[] = {{"Alt", MOD_KEY_ALT}, {"Ctrl", MOD_KEY_CTRL}, {"Shift", MOD_KEY_SHIFT}};
      for (const auto &w : kWords)
        if (prefix.rfind(w.word, 0) == 0) {
          mods |= w.bit;
          prefix = prefix.substr(std::strlen(w.word));
        }
      if (prefix.empty()) {
        *modifiers = mods;
        name = name.substr(dash + 1);
      }
    }
  }
  const auto *table = names_to_codes();
  if (table == nullptr) return false;
  const auto found = table->find(name);
  if (found == table->end()) return false;
  *vk = found->second;
  return true;
}

// Any key a person may write (parse_key's names) or that KEY_TO_TEXT shows.
bool resolve_key(const std::string &text, uint16_t *vk, unsigned *modifiers) {
  return parse_key(text, vk, modifiers) || key_from_shown(text, vk, modifiers);
}

}  // namespace

bool resolve_plain_key(const std::string &text, uint16_t *vk) {
  unsigned mods = 0;
  if (text.empty()) {
    *vk = 0;
    return true;
  }
  if (parse_key(text, vk, &mods) && mods == 0) return true;
  return key_from_shown(text, vk, &mods) && mods == 0;
}

std::string key_line(KEY key) {
  const std::string name = named_key(key);
  std::string line = "key " + name;
  uint16_t vk = 0;
  unsigned mods = 0;
  KEY named{};
  const bool resolves = name == "none" || resolve_key(name, &vk, &mods);
  if (resolves && name != "none") named = key_of(vk, mods);
  if (!resolves || named.vk != key.vk) line += plat::format(" vk=0x%04x", key.vk);
  if (!resolves || named.flags != key.flags) line += plat::format(" flags=0x%04x", key.flags);
  return line;
}

bool parse_key_line(Cursor &c, KEY *key, std::string *why) {
  c.skip_blanks();
  const std::string name(c.word());
  if (name.empty()) {
    *why = "expected a key name after \"key\"";
    return false;
  }
  Fields fields;
  std::optional<int64_t> vk, flags;
  if (!read_fields(c, &fields, why) ||
      !allow_only(fields, {"vk", "flags"}, false, "the key", why) ||
      !field_number(fields, "vk", 0, 0xFFFF, &vk, why) ||
      !field_number(fields, "flags", 0, 0xFFFF, &flags, why))
    return false;
  KEY k{};
  if (!parse_key_name(name, &k) && !(vk && flags)) {
    *why = "expected a key name (F9, Ctrl+Shift+R, {AltCtrl-G} or none) after \"key\", not " +
           shown(name);
    return false;
  }
  if (vk) k.vk = static_cast<uint16_t>(*vk);
  if (flags) k.flags = static_cast<uint16_t>(*flags);
  if ((vk || flags) && named_key(k) != name) {
    *why = "expected the key name " + named_key(k) + " for the values after it, not " +
           shown(name) + " (change both, or leave the values out)";
    return false;
  }
  *key = k;
  return true;
}

bool parse_key_name(const std::string &text, KEY *key) {
  uint16_t vk = 0;
  unsigned mods = 0;
  if (text == "none" || text == "None") {
    *key = KEY{};
    return true;
  }
  if (!resolve_key(text, &vk, &mods)) return false;
  *key = key_of(vk, mods);
  return true;
}

}  // namespace morix::controller
