/*
 * Plays a recording made on one keyboard layout on the layout the server has now. After attach()
 * has given it a display and keymap, begin() chooses between the current layout and a compiled
 * one, key() turns each recorded key into presses and temporary keycode bindings, and end() takes
 * the bindings back. What could not be typed gathers in a report that stays across playbacks until
 * take_report() empties it.
 */
#include "platform/x11/layout_player.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

#include "platform/x11/keysym_text.h"

namespace plat::x11 {

namespace {

// An application looks a key's symbol up when it reads the event, which may be a moment after the
// playback ends: the spare keycodes keep their symbols that long before they are given back.
constexpr int kKeepBoundMs = 50;

}  // namespace

LayoutPlayer &layout_player() {
  static LayoutPlayer player;
  return player;
}

void LayoutPlayer::attach(Display *display, const Keymap *current) {
  display_ = display;
  current_ = current;
  typist_.reset();
  compiled_.reset();
  bound_.clear();
}

// Needs current_ to be set. The result is either the attached keymap or cleaned_, which the next
// call that finds stale bindings replaces.
const Keymap &LayoutPlayer::current_without_own_bindings() {
  // The server's map may have been read while a spare keycode was bound for a playback; it is
  // spare again now.
  const Layout &layout = current_->layout();
  const bool stale = std::any_of(ever_bound_.begin(), ever_bound_.end(), [&](unsigned kc) {
    return kc < layout.keys.size() && !layout.keys[kc].empty();
  });
  if (!stale) return *current_;
  Layout cleaned = layout;
  for (unsigned kc : ever_bound_)
    if (kc < cleaned.keys.size()) cleaned.keys[kc] = LayoutKey{};
  cleaned_.emplace();
  cleaned_->build(std::move(cleaned));
  return *cleaned_;
}

void LayoutPlayer::begin() {
  typist_.reset();
  same_ = true;
  if (!current_) return;
  const Keymap &here = current_without_own_bindings();
  const Layout &now = here.layout();
  const std::string wanted = recorded_.empty() ? kUsSymbols : recorded_;
  // A server that does not name its layout is taken to have the recording's.
  if (now.symbols.empty() || wanted == now.symbols) {
    typist_.emplace(here, here, 0);
    return;
  }
  // A failed compile is remembered too, so the server is not asked again until the wanted symbols
  // or the current keycodes change.
  if (!compiled_ || compiled_->symbols != wanted || compiled_->keycodes != now.keycodes) {
    compiled_.emplace();
    compiled_->keycodes = now.keycodes;
    compiled_->symbols = wanted;
    Layout layout;
    compiled_->ok = compile_layout(display_, now.keycodes, wanted, &layout);
    if (compiled_->ok) compiled_->keymap.build(layout);
  }
  if (!compiled_->ok) {
    report_.layout_problem = wanted;
    typist_.emplace(here, here, 0);
    return;
  }
  XkbStateRec state{};
  XkbGetState(display_, XkbUseCoreKbd, &state);
  typist_.emplace(compiled_->keymap, here, state.locked_mods);
  same_ = false;
}

// False leaves the key for the caller to play itself; true means it was dealt with here, even when
// it could not be typed and was only noted.
bool LayoutPlayer::key(uint16_t vk, ScanCode scan, bool down, Display *connection,
                       const std::function<void(unsigned, bool)> &press) {
  if (!typist_) return false;
  // On the same layout the typist is needed only for keys that have no keycode here.
  if (same_ && current_->keycode_for(vk, scan) != 0) return false;
  std::vector<Stroke> strokes;
  Untypable missing;
  const bool typed = typist_->key(vk, scan, down, &strokes, &missing);
  for (const Stroke &s : strokes) {
    if (s.kind == Stroke::Bind) {
      // Both levels, so that Shift held for the macro changes nothing.
      KeySym syms[2] = {s.keysym, s.keysym};
      // Sent on the caller's connection, in stroke order: the server takes one client's requests
      // in turn, so the binding precedes a press sent there after it.
      XChangeKeyboardMapping(connection, static_cast<int>(s.keycode), 2, syms, 1);
      bound_.push_back(s.keycode);
      if (std::find(ever_bound_.begin(), ever_bound_.end(), s.keycode) == ever_bound_.end())
        ever_bound_.push_back(s.keycode);
    } else {
      press(s.keycode, s.kind == Stroke::Press);
    }
  }
  if (!typed) note(missing);
  return true;
}

void LayoutPlayer::end() {
  typist_.reset();
  if (bound_.empty() || !display_) return;
  XSync(display_, False);
  // With no descriptors, poll is a plain sleep; it blocks the caller, but only after a playback
  // that bound something.
  poll(nullptr, 0, kKeepBoundMs);
  for (unsigned kc : bound_) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display_, static_cast<int>(kc), 2, none, 1);
  }
  bound_.clear();
  XFlush(display_);
}

// Looks in ever_bound_, since the notice for a keycode given back can arrive after end() has
// cleared bound_. Bindings change one keycode at a time, so a wider range is someone else's
// change.
bool LayoutPlayer::own_mapping_change(int request, unsigned first_keycode, unsigned count) const {
  return request == MappingKeyboard && count == 1 &&
         std::find(ever_bound_.begin(), ever_bound_.end(), first_keycode) != ever_bound_.end();
}

void LayoutPlayer::note(const Untypable &u) {
  Untyped n;
  n.vk = u.vk;
  if (u.keysym != NoSymbol) {
    n.text = keysym_utf8(u.keysym);
    if (const char *name = XKeysymToString(u.keysym)) n.keysym = name;
  }
  // The same failure is counted, not listed again: a key that fails three times gives one entry
  // with times 3.
  for (Untyped &seen : report_.untyped)
    if (seen.vk == n.vk && seen.keysym == n.keysym && seen.text == n.text) {
      ++seen.times;
      return;
    }
  n.times = 1;
  report_.untyped.push_back(n);
}

PlayReport LayoutPlayer::take_report() {
  PlayReport out = std::move(report_);
  // A moved-from report has unspecified contents, so it is reset for the next playback.
  report_ = PlayReport{};
  return out;
}

std::string keyboard_layout() {
  const Keymap *keymap = layout_player().current();
  return keymap ? keymap->layout().symbols : "";
}

void set_recorded_layout(const std::string &symbols) {
  layout_player().set_recorded(symbols);
}

PlayReport take_play_report() {
  return layout_player().take_report();
}

}  // namespace plat::x11
