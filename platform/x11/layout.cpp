/*
 * Fills a Layout from the server's current keyboard, or from one the server compiles by name. Both
 * XKB routes end in take_description, which copies everything out so that Xlib's description can
 * be freed straight away; the core mapping is the fallback and builds the same mask and level
 * pairs by hand. LayoutKey::level later searches those pairs. plausible_symbols stands in front of
 * compile_layout, so a name it refuses never reaches the server.
 */
#include "platform/x11/layout.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>

namespace plat::x11 {

namespace {

constexpr size_t kLongestSymbols = 120;

std::string atom_name(Display *display, Atom atom) {
  if (atom == None) return "";
  char *name = XGetAtomName(display, atom);
  if (!name) return "";
  std::string s = name;
  XFree(name);
  return s;
}

// The description's first group, key types and modifier map, as ours.
void take_description(const XkbDescRec *xkb, Layout *layout) {
  layout->min_keycode = xkb->min_key_code;
  layout->max_keycode = xkb->max_key_code;
  if (!xkb->map) return;
  // kc is wider than a KeyCode, so the loop can step past 255 and end; an 8-bit counter would wrap
  // to 0 there.
  for (unsigned kc = xkb->min_key_code; kc <= xkb->max_key_code && kc < layout->keys.size(); ++kc) {
    LayoutKey &key = layout->keys[kc];
    const auto code = static_cast<KeyCode>(kc);
    // Taken before the skip below, so a key without symbols still keeps its modifier bits.
    if (xkb->map->modmap) key.modifiers = xkb->map->modmap[kc];
    if (xkb->names && xkb->names->keys)
      for (size_t i = 0; i < key.name.size(); ++i) key.name[i] = xkb->names->keys[kc].name[i];
    if (!xkb->map->key_sym_map || XkbKeyNumGroups(xkb, code) == 0) continue;
    const int width = XkbKeyGroupWidth(xkb, code, 0);
    for (int level = 0; level < width; ++level)
      key.syms.push_back(XkbKeySymEntry(xkb, code, level, 0));
    if (!xkb->map->types) continue;
    const XkbKeyTypeRec *type = XkbKeyKeyType(xkb, code, 0);
    key.type_mask = type->mods.mask;
    // An inactive entry names virtual modifiers that no real modifier is bound to; its mask would
    // be incomplete and could match the wrong state.
    for (int i = 0; i < type->map_count; ++i)
      if (type->map[i].active) key.levels.emplace_back(type->map[i].mods.mask, type->map[i].level);
  }
}

// Reads through XKB into a description of our own: Xlib's cached copy, which XkbKeycodeToKeysym
// consults, is only brought up to date as the client reads the notify events.
bool read_xkb(Display *display, Layout *layout) {
  XkbDescPtr xkb =
      XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
  if (!xkb) return false;
  // Names are optional: when this fails, the symbols are still read and the name strings stay
  // empty.
  if (XkbGetNames(display, XkbKeycodesNameMask | XkbSymbolsNameMask | XkbKeyNamesMask, xkb) ==
          Success &&
      xkb->names) {
    layout->keycodes = atom_name(display, xkb->names->keycodes);
    layout->symbols = atom_name(display, xkb->names->symbols);
  }
  take_description(xkb, layout);
  XkbFreeKeyboard(xkb, 0, True);
  return true;
}

// Without XKB (a server without it, or Xlib told to leave it alone by XKB_DISABLE) the core mapping
// has the keys' symbols; Shift selects the second, and Caps Lock too where the two are a letter's
// cases, as the core protocol reads them.
void read_core(Display *display, Layout *layout) {
  int min_kc = 0, max_kc = 0;
  XDisplayKeycodes(display, &min_kc, &max_kc);
  if (min_kc <= 0 || max_kc < min_kc) return;
  layout->min_keycode = static_cast<unsigned>(min_kc);
  layout->max_keycode = static_cast<unsigned>(max_kc);
  int per_key = 0;
  KeySym *syms =
      XGetKeyboardMapping(display, static_cast<KeyCode>(min_kc), max_kc - min_kc + 1, &per_key);
  if (syms) {
    for (int kc = min_kc; kc <= max_kc && kc < static_cast<int>(layout->keys.size()); ++kc) {
      LayoutKey &key = layout->keys[static_cast<size_t>(kc)];
      // Each keycode has per_key symbols in a row: with min_kc 8 and per_key 4, level 1 of keycode
      // 10 is syms[9].
      for (int level = 0; level < 2 && level < per_key; ++level)
        key.syms.push_back(syms[(kc - min_kc) * per_key + level]);
      if (key.syms.size() < 2 || key.syms[1] == NoSymbol) continue;
      KeySym lower = 0, upper = 0;
      XConvertCase(key.syms[0], &lower, &upper);
      // For a and A the two cases match the two symbols, so Lock counts; for 1 and ! XConvertCase
      // gives 1 twice, and only Shift does.
      const bool letter = lower == key.syms[0] && upper == key.syms[1] && lower != upper;
      key.type_mask = ShiftMask | (letter ? LockMask : 0u);
      key.levels.emplace_back(ShiftMask, 1);
      if (letter) key.levels.emplace_back(LockMask, 1);
    }
    XFree(syms);
  }
  if (XModifierKeymap *map = XGetModifierMapping(display)) {
    for (int mod = 0; mod < 8; ++mod)
      for (int i = 0; i < map->max_keypermod; ++i) {
        // Each modifier has a row of max_keypermod keycodes, padded with 0; a key in row 2 gets
        // bit 4, ControlMask.
        const KeyCode kc = map->modifiermap[mod * map->max_keypermod + i];
        if (kc != 0) layout->keys[kc].modifiers |= 1u << mod;
      }
    XFreeModifiermap(map);
  }
}

}  // namespace

unsigned LayoutKey::level(unsigned state) const {
  // Modifiers the type does not look at are dropped first: with type_mask 1, Shift and Control
  // together (state 5) are looked up as 1.
  const unsigned mods = state & type_mask;
  for (const auto &[m, level] : levels)
    if (m == mods) return level;
  return 0;
}

bool LayoutKey::empty() const {
  for (unsigned long s : syms)
    if (s != NoSymbol) return false;
  return true;
}

unsigned Layout::modifier_of(unsigned long keysym) const {
  unsigned mask = 0;
  for (const LayoutKey &key : keys)
    if (!key.syms.empty() && key.syms[0] == keysym) mask |= key.modifiers;
  return mask;
}

std::string layout_in_symbols(const std::string &symbols) {
  size_t start = 0;
  // For "pc+de(nodeadkeys)+inet(evdev)" the first part, "pc", is skipped; the second starts at 3,
  // ends at 17 and is cut at its bracket to "de".
  while (start <= symbols.size()) {
    size_t end = symbols.find('+', start);
    if (end == std::string::npos) end = symbols.size();
    std::string part = symbols.substr(start, end - start);
    start = end + 1;
    // The model's keys come first ("pc", "pc105"); the first part after them is group 1's layout.
    if (part.empty() || part.rfind("pc", 0) == 0) continue;
    const size_t cut = part.find_first_of("(:");
    return part.substr(0, cut);
  }
  return "";
}

bool plausible_symbols(const std::string &symbols) {
  if (symbols.empty() || symbols.size() > kLongestSymbols) return false;
  // Read as unsigned char because isalnum is undefined for negative values, which bytes above 0x7F
  // could otherwise be.
  for (unsigned char c : symbols)
    if (!std::isalnum(c) && c != '_' && c != '+' && c != '-' && c != '(' && c != ')' && c != ':' &&
        c != '.' && c != ',')
      return false;
  return true;
}

// Starts from an empty Layout because the readers append to syms and levels; in a reused one the
// old symbols would stay in front.
void read_layout(Display *display, Layout *layout) {
  *layout = Layout{};
  if (read_xkb(display, layout)) return;
  *layout = Layout{};
  read_core(display, layout);
}

bool compile_layout(Display *display, const std::string &keycodes, const std::string &symbols,
                    Layout *layout) {
  if (!plausible_symbols(keycodes) || !plausible_symbols(symbols)) return false;
  std::string types = "complete", compat = "complete";
  std::string kc = keycodes, sy = symbols;
  XkbComponentNamesRec names{};
  names.keycodes = kc.data();
  names.types = types.data();
  names.compat = compat.data();
  names.symbols = sy.data();
  // The client symbols hold the keysyms and the modifier map, the types the levels.
  const unsigned need = XkbGBN_TypesMask | XkbGBN_ClientSymbolsMask;
  // Server symbols and key names are asked for but not required. Without the types or the client
  // symbols the result is null, and the caller's layout is left as it was.
  XkbDescPtr xkb =
      XkbGetKeyboardByName(display, XkbUseCoreKbd, &names,
                           need | XkbGBN_ServerSymbolsMask | XkbGBN_KeyNamesMask, need, False);
  if (!xkb) return false;
  *layout = Layout{};
  take_description(xkb, layout);
  layout->keycodes = keycodes;
  layout->symbols = symbols;
  XkbFreeKeyboard(xkb, 0, True);
  return true;
}

}  // namespace plat::x11
