/*
 * Carries the playback and recording options between LiveOptions and the profile.
 * load_saved_options() starts from the values already in the struct and replaces only those whose
 * key is there and reads properly, so the caller's defaults must be set before it is called. The
 * two save functions write the same keys in the spelling that loading expects, so a change to one
 * side needs the same change on the other.
 */
#include "controller/boxes/saved_options.h"

#include <cstdio>

#include "controller/key_names.h"
#include "controller/macro_choice.h"
#include "controller/macro_text.h"
#include "controller/options.h"
#include "platform/profile.h"

namespace morix::controller {

namespace {

const char kSection[] = "Morix";

std::optional<std::string> read(const char *key) {
  char value[256] = "";
  // A default no value has: the key is missing.
  GetProfileString(kSection, key, "\x01", value, sizeof value);
  // Keeps a missing key apart from an empty value, which matters for RecordApplication, where
  // empty has a meaning of its own.
  if (std::string(value) == "\x01") return std::nullopt;
  return std::string(value);
}

// Only the exact texts "1" and "0" count; anything else, a missing key included, gives no value
// and the option stays as it was.
std::optional<bool> read_flag(const char *key) {
  const std::optional<std::string> v = read(key);
  if (v == "1") return true;
  if (v == "0") return false;
  return std::nullopt;
}

bool write(const char *key, const std::string &value) {
  return WriteProfileString(kSection, key, value.c_str()) != 0;
}

}  // namespace

std::string speed_text(int16_t speed, const std::optional<double> &pace) {
  // A pace, when there is one, wins over the speed. %g drops needless zeros: 2.0 gives "2x", 0.5
  // gives "0.5x".
  if (!pace) return std::to_string(speed);
  char text[32];
  std::snprintf(text, sizeof text, "%gx", *pace);
  return text;
}

void load_saved_options(LiveOptions *o) {
  if (std::optional<std::string> v = read("PlaySpeed")) {
    // Parsed into copies, so that a text that does not parse cannot leave a half-changed speed and
    // pace in *o.
    int16_t speed = o->speed;
    std::optional<double> pace = o->pace;
    if (parse_speed(*v, &speed, &pace)) {
      o->speed = speed;
      o->pace = pace;
    }
  }
  if (std::optional<std::string> v = read("PlayRepeat")) {
    char *end = nullptr;
    const long n = std::strtol(v->c_str(), &end, 10);
    // The whole text must be a number that fits int16_t: "12" is taken, while "12x", "0" and
    // "40000" are left out. The empty text needs its own test, because strtol stops at its end
    // there as well.
    if (!v->empty() && *end == 0 && n >= 1 && n <= 32767) o->repeat = static_cast<int16_t>(n);
  }
  if (std::optional<bool> v = read_flag("PlayMoves")) o->play_moves = *v;
  if (std::optional<std::string> v = read("PlayEscape")) {
    // An unknown word matches none of the three and leaves the setting alone.
    if (*v == "ask") o->interrupt = Interrupt::Ask;
    if (*v == "resume") o->interrupt = Interrupt::Resume;
    if (*v == "finish") o->interrupt = Interrupt::Finish;
  }
  if (std::optional<bool> v = read_flag("RecordMoves")) o->record_moves = *v;
  if (std::optional<std::string> v = read("RecordPositions")) {
    if (*v == "client") o->client_coords = true;
    if (*v == "screen") o->client_coords = false;
  }
  // A name longer than APPL_NAME_MAX is ignored rather than cut.
  if (std::optional<std::string> v = read("RecordApplication"))
    o->appl = v->size() <= APPL_NAME_MAX ? stored_appl(*v) : o->appl;
  if (std::optional<bool> v = read_flag("RecordUniversal")) o->universal = *v;
  if (std::optional<std::string> v = read("RecordKey")) {
    KEY k{};
    // A key without a vk is refused here as it is in the recording box.
    if (parse_key_name(*v, &k) && k.vk != 0) o->key = k;
  }
}

bool save_playback_options(const LiveOptions &o) {
  const char *escape = o.interrupt == Interrupt::Ask      ? "ask"
                       : o.interrupt == Interrupt::Resume ? "resume"
                                                          : "finish";
  bool ok = write("PlaySpeed", speed_text(o.speed, o.pace));
  // write() stands before && so that it runs even after an earlier failure: each key is tried, and
  // ok ends up false if one of them failed.
  ok = write("PlayRepeat", std::to_string(o.repeat)) && ok;
  ok = write("PlayMoves", o.play_moves ? "1" : "0") && ok;
  ok = write("PlayEscape", escape) && ok;
  return ok;
}

bool save_recording_options(const LiveOptions &o) {
  bool ok = write("RecordMoves", o.record_moves ? "1" : "0");
  ok = write("RecordPositions", o.client_coords ? "client" : "screen") && ok;
  ok = write("RecordApplication", o.appl) && ok;
  ok = write("RecordUniversal", o.universal ? "1" : "0") && ok;
  ok = write("RecordKey", key_text(o.key)) && ok;
  return ok;
}

}  // namespace morix::controller
