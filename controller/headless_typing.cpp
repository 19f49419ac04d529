#include "controller/headless_typing.h"

#include <cstdint>
#include <cstdlib>

#include "controller/key_names.h"
#include "controller/printable.h"
#include "platform/clock.h"
#include "platform/vk.h"
#include "platform/window/headless.h"

namespace morix::controller {

bool type_script(const std::string &script, std::string *error) {
  std::string text;
  auto flush = [&] {
    if (!text.empty()) plat::headless::type(text);
    text.clear();
  };
  for (size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c == '\n') {
      flush();
      plat::headless::key(VK_RETURN);
      continue;
    }
    if (c != '{') {
      text.push_back(c);
      continue;
    }
    size_t close = script.find('}', i);
    if (close == std::string::npos) {
      *error = "unclosed {";
      return false;
    }
    const std::string braced = script.substr(i, close - i + 1);
    i = close;
    flush();
    uint16_t vk;
    unsigned mods;
    if (braced.rfind("{Wait ", 0) == 0) {
      const std::string ms = braced.substr(6, braced.size() - 7);
      char *end = nullptr;
      const unsigned long n = std::strtoul(ms.c_str(), &end, 10);
      if (ms.empty() || *end != 0 || ms[0] < '0' || ms[0] > '9' || n > 3600000) {
        *error = "{Wait N} takes milliseconds from 0 to 3600000, not \"" + printable(ms) + "\"";
        return false;
      }
      plat::clock::advance(static_cast<uint32_t>(n));
    } else if (parse_key(braced, &vk, &mods)) {
      unsigned keys = 0;
      if (mods & MOD_KEY_SHIFT) keys |= plat::headless::SHIFT;
      if (mods & MOD_KEY_CTRL) keys |= plat::headless::CTRL;
      if (mods & MOD_KEY_ALT) keys |= plat::headless::ALT;
      plat::headless::key(vk, keys);
    } else {
      *error = "unknown key " + printable(braced);
      return false;
    }
  }
  flush();
  return true;
}

}  // namespace morix::controller
