#include "controller/key_names.h"

#include <morix/morixdb.h>
#include <strings.h>

#include <cstdlib>

#include "platform/vk.h"

namespace morix::controller {

namespace {

struct NamedKey {
  const char *name;
  uint16_t vk;
};
const NamedKey kKeys[] = {
    {"Enter", VK_RETURN},  {"Return", VK_RETURN}, {"Tab", VK_TAB},      {"Esc", VK_ESCAPE},
    {"Escape", VK_ESCAPE}, {"Space", VK_SPACE},   {"Back", VK_BACK},    {"Backspace", VK_BACK},
    {"Left", VK_LEFT},     {"Right", VK_RIGHT},   {"Up", VK_UP},        {"Down", VK_DOWN},
    {"Home", VK_HOME},     {"End", VK_END},       {"Del", VK_DELETE},   {"Delete", VK_DELETE},
    {"Ins", VK_INSERT},    {"Insert", VK_INSERT}, {"PgUp", VK_PRIOR},   {"PgDn", VK_NEXT},
    {"Pause", VK_PAUSE},   {"Shift", VK_SHIFT},   {"Ctrl", VK_CONTROL}, {"Alt", VK_MENU},
};

bool key_of_name(const std::string &name, uint16_t *vk) {
  for (const NamedKey &k : kKeys)
    if (strcasecmp(name.c_str(), k.name) == 0) {
      *vk = k.vk;
      return true;
    }
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    char *end = nullptr;
    long n = std::strtol(name.c_str() + 1, &end, 10);
    if (*end == 0 && n >= 1 && n <= 24) {
      *vk = static_cast<uint16_t>(VK_F1 + n - 1);
      return true;
    }
  }
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      *vk = static_cast<uint16_t>(c);
      return true;
    }
  }
  return false;
}

}  // namespace

bool parse_key(const std::string &text, uint16_t *vk, unsigned *modifiers) {
  *modifiers = 0;
  std::string rest = text;
  for (;;) {
    size_t plus = rest.find('+');
    if (plus == std::string::npos || plus + 1 == rest.size()) break;
    std::string m = rest.substr(0, plus);
    if (strcasecmp(m.c_str(), "Ctrl") == 0)
      *modifiers |= MOD_KEY_CTRL;
    else if (strcasecmp(m.c_str(), "Shift") == 0)
      *modifiers |= MOD_KEY_SHIFT;
    else if (strcasecmp(m.c_str(), "Alt") == 0)
      *modifiers |= MOD_KEY_ALT;
    else
      return false;
    rest = rest.substr(plus + 1);
  }
  return key_of_name(rest, vk);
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
  char text[65] = "";
  KEY_TO_TEXT(key, text, 64);
  return text;
}

}  // namespace morix::controller
