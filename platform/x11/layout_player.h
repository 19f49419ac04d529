// The keyboard layout side of a playback: the layout the macro was recorded on, compiled by the
// server when it is not the one in use, the typist that plays it on this one, and the spare
// keycodes bound meanwhile (put back when the playback stops). The injector hands it every played
// key; on the recording's own layout it leaves keys to the injector, except those that no key of
// this keyboard makes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/keymap.h"
#include "platform/x11/typist.h"
#include "platform/x11/x11.h"

namespace plat::x11 {

// A layout the server compiled for a playback.
struct CompiledLayout {
  std::string keycodes, symbols;
  bool ok = false;  // false: the server could not compile it
  Keymap keymap;
};

class LayoutPlayer {
 public:
  // The XKB symbols the next playbacks' macro was recorded on; empty: a US keyboard's.
  void set_recorded(const std::string &symbols) { recorded_ = symbols; }

  // The desktop's connection and keymap, from its start to its end (nullptr).
  void attach(Display *display, const Keymap *current);
  const Keymap *current() const { return current_; }

  // A playback starts. On the recording's layout this costs nothing; on another it compiles that
  // layout once.
  void begin();
  // Plays a recorded key event through press (a keycode, down) when it needs more than the key
  // current gives its virtual key; false leaves the event to the caller. A spare keycode is bound
  // on connection, the one press sends on, so that the server takes the binding first.
  bool key(uint16_t vk, ScanCode scan, bool down, Display *connection,
           const std::function<void(unsigned, bool)> &press);
  // The playback stopped and the keys it held are up: the spare keycodes lose their symbols.
  void end();

  // Whether a MappingNotify is one of this player's own bindings, which change nothing the
  // desktop's keymap or its grabs depend on.
  bool own_mapping_change(int request, unsigned first_keycode, unsigned count) const;

  PlayReport take_report();

 private:
  void note(const Untypable &u);

  Display *display_ = nullptr;
  const Keymap *current_ = nullptr;
  // The current keymap with this program's spare keycodes empty, when the server's was read while
  // one was bound.
  std::optional<Keymap> cleaned_;
  const Keymap &current_without_own_bindings();
  std::string recorded_;
  // The last layout compiled, kept for the next playback of a macro of the same layout.
  std::optional<CompiledLayout> compiled_;
  std::optional<Typist> typist_;
  bool same_ = true;
  std::vector<unsigned> bound_;       // spare keycodes given symbols in this playback
  std::vector<unsigned> ever_bound_;  // every keycode this process has bound
  PlayReport report_;
};

LayoutPlayer &layout_player();

}  // namespace plat::x11
