#include "controller/key_names.h"

#include <morix/morixdb.h>
#include <strings.h>

#include <cstdlib>
#include <vector>

#include "platform/text.h"
#include "platform/vk.h"

namespace morix::controller {

namespace {

struct NamedKey {
  std::string name;
  uint16_t vk;
};

// Names the data base does not have, for people who write keys by hand.
const struct {
  const char *name;
  uint16_t vk;
} kAliases[] = {
    {"Return", VK_RETURN},    {"Escape", VK_ESCAPE},   {"Space", VK_SPACE},  {"Back", VK_BACK},
    {"Backspace", VK_BACK},   {"Left", VK_LEFT},       {"Right", VK_RIGHT},  {"Down", VK_DOWN},
    {"Delete", VK_DELETE},    {"Insert", VK_INSERT},   {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},
    {"CapsLock", VK_CAPITAL}, {"Control", VK_CONTROL},
};

// The data base's own names of keys and of the modifiers, read once from KEY_TO_TEXT so that what
// comes in is spelt as what goes out.
struct KeyNames {
  std::vector<NamedKey> named;  // from the key-name table, and the letters and digits
  std::vector<NamedKey> coded;  // keys it names by their code in hexadecimal ("91", "e5")
  std::string alt, ctrl, shift;
};

std::string text_of(KEY key) {
  char text[65] = "";
  KEY_TO_TEXT(key, text, 64);
  return text;
}

std::string unbraced(const std::string &text) {
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
    return text.substr(1, text.size() - 2);
  return text;
}

const KeyNames &key_names() {
  static const KeyNames names = [] {
    KeyNames n;
    auto known = [&](const std::string &name) {
      for (const NamedKey &k : n.named)
        if (k.name == name) return true;
      return false;
    };
    for (unsigned vk = 1; vk <= 0xFF; ++vk) {
      KEY k{};
      VK_TO_KEY(static_cast<uint16_t>(vk), &k);
      const std::string name = unbraced(text_of(k));
      if (name.empty()) continue;
      const std::string code = plat::format("%x", vk);
      const bool letter_or_digit = (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
      if (name == code && !letter_or_digit) {
        // A one-character code ("7" for 0x07) reads the same as a digit or letter key, which
        // keeps that text.
        if (name.size() > 1) n.coded.push_back({name, static_cast<uint16_t>(vk)});
      } else if (!known(name)) {
        n.named.push_back({name, static_cast<uint16_t>(vk)});
      }
    }
    // The modifier words, as they stand before the '-' of "{AltCtrlShift-A}".
    auto prefix = [](uint16_t flag) {
      KEY k{};
      VK_TO_KEY('A', &k);
      k.flags |= flag;
      const std::string inner = unbraced(text_of(k));
      const size_t dash = inner.rfind('-');
      return dash == std::string::npos ? std::string() : inner.substr(0, dash);
    };
    n.alt = prefix(KEY_ALT);
    n.ctrl = prefix(KEY_CTRL);
    n.shift = prefix(KEY_SHIFT);
    return n;
  }();
  return names;
}

bool find(const std::vector<NamedKey> &keys, const std::string &name, bool any_case, uint16_t *vk) {
  for (const NamedKey &k : keys)
    if (any_case ? strcasecmp(k.name.c_str(), name.c_str()) == 0 : k.name == name) {
      *vk = k.vk;
      return true;
    }
  return false;
}

// A key name in the data base's spelling; with braces, also the codes it prints in braces. The
// exact spelling comes first: "{f1}" is the code 0xF1, "{F1}" the function key.
bool db_key_name(const std::string &name, bool braced, uint16_t *vk) {
  const KeyNames &n = key_names();
  return find(n.named, name, false, vk) || (braced && find(n.coded, name, false, vk)) ||
         find(n.named, name, true, vk);
}

// The data base's modifier words run together ("AltCtrlShift"), each at most once.
bool db_modifiers(std::string words, unsigned *modifiers) {
  const KeyNames &n = key_names();
  const struct {
    const std::string &word;
    unsigned bit;
  } kinds[] = {{n.alt, MOD_KEY_ALT}, {n.ctrl, MOD_KEY_CTRL}, {n.shift, MOD_KEY_SHIFT}};
  *modifiers = 0;
  while (!words.empty()) {
    bool matched = false;
    for (const auto &k : kinds) {
      if (k.word.empty() || (*modifiers & k.bit) || words.size() < k.word.size() ||
          strncasecmp(words.c_str(), k.word.c_str(), k.word.size()) != 0)
        continue;
      *modifiers |= k.bit;
      words.erase(0, k.word.size());
      matched = true;
      break;
    }
    if (!matched) return false;
  }
  return *modifiers != 0;
}

// The data base's form without its braces: "F9", "CtrlShift-R", "Ctrl-#-".
bool parse_db_form(const std::string &text, bool braced, uint16_t *vk, unsigned *modifiers) {
  *modifiers = 0;
  if (db_key_name(text, braced, vk)) return true;
  for (size_t dash = text.find('-'); dash != std::string::npos; dash = text.find('-', dash + 1)) {
    if (dash == 0 || dash + 1 == text.size()) continue;
    if (db_modifiers(text.substr(0, dash), modifiers) &&
        db_key_name(text.substr(dash + 1), braced, vk))
      return true;
  }
  *modifiers = 0;
  return false;
}

bool readable_key_name(const std::string &name, uint16_t *vk) {
  for (const auto &a : kAliases)
    if (strcasecmp(name.c_str(), a.name) == 0) {
      *vk = a.vk;
      return true;
    }
  if (find(key_names().named, name, true, vk)) return true;
  // The data base names the function keys up to F16; the keyboards of today go to F24.
  if (name.size() == 3 && (name[0] == 'F' || name[0] == 'f')) {
    char *end = nullptr;
    const long n = std::strtol(name.c_str() + 1, &end, 10);
    if (*end == 0 && n >= 17 && n <= 24) {
      *vk = static_cast<uint16_t>(VK_F1 + n - 1);
      return true;
    }
  }
  return false;
}

// "Ctrl+Shift+R": modifiers joined to the key name by '+', in any case.
bool parse_readable(const std::string &text, uint16_t *vk, unsigned *modifiers) {
  *modifiers = 0;
  std::string rest = text;
  for (;;) {
    const size_t plus = rest.find('+');
    if (plus == std::string::npos || plus + 1 == rest.size()) break;
    const std::string m = rest.substr(0, plus);
    unsigned bit = 0;
    if (strcasecmp(m.c_str(), "Ctrl") == 0 || strcasecmp(m.c_str(), "Control") == 0)
      bit = MOD_KEY_CTRL;
    else if (strcasecmp(m.c_str(), "Shift") == 0)
      bit = MOD_KEY_SHIFT;
    else if (strcasecmp(m.c_str(), "Alt") == 0)
      bit = MOD_KEY_ALT;
    else
      return false;
    *modifiers |= bit;
    rest = rest.substr(plus + 1);
  }
  return readable_key_name(rest, vk);
}

}  // namespace

bool parse_key(const std::string &text, uint16_t *vk, unsigned *modifiers) {
  const std::string inner = unbraced(text);
  const bool braced = inner.size() != text.size();
  if (inner.empty()) return false;
  return parse_db_form(inner, braced, vk, modifiers) || parse_readable(inner, vk, modifiers);
}

bool parse_key(const std::string &text, KEY *key) {
  uint16_t vk = 0;
  unsigned modifiers = 0;
  if (!parse_key(text, &vk, &modifiers)) return false;
  *key = key_of(vk, modifiers);
  return true;
}

KEY key_of(uint16_t vk, unsigned modifiers) {
  KEY k{};
  VK_TO_KEY(vk, &k);
  if (modifiers & MOD_KEY_SHIFT) k.flags |= KEY_SHIFT;
  if (modifiers & MOD_KEY_CTRL) k.flags |= KEY_CTRL;
  if (modifiers & MOD_KEY_ALT) k.flags |= KEY_ALT;
  return k;
}

std::string key_text(KEY key) {
  if (key.vk == 0) return "none";
  return text_of(key);
}

}  // namespace morix::controller
