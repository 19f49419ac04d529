// Macro definitions: a finished recording becomes a MACRO entry; macros are deleted and renamed.
#include <morix/morixdb.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "db/change.h"
#include "db/events.h"
#include "db/hotkeys.h"
#include "db/index.h"

namespace db {
namespace {

// A caller's fixed text field, cut at its length and always terminated.
template <size_t N>
std::string field_text(const char (&field)[N], size_t max) {
  return std::string(field, strnlen(field, std::min(N, max)));
}

struct Names {
  std::string name, appl;
};

Names record_names(const MACRO_REC &record) {
  return {field_text(record.name, MACRO_NAME_MAX), field_text(record.appl, APPL_NAME_MAX)};
}

// The stored text of a name reference, byte for byte (so that it can be put back); false when the
// name block cannot be reached.
bool stored_text(int16_t ref, std::string &text) {
  text.clear();
  DbState &s = state();
  if (ref < 0 || ref >= int32_t(s.name_header.next)) return true;
  plat::Locked block(s.name_block);
  if (!block) {
    MERROR(MSG_7060);
    return false;
  }
  const uint32_t size = std::min<uint32_t>(s.name_header.size, s.name_block.size());
  for (uint32_t i = uint32_t(ref); i < size && block.get()[i] != 0; ++i)
    text.push_back(char(block.get()[i]));
  return true;
}

// Writes a released text back at its old place (release only zeroes those bytes).
void put_back_text(int16_t ref, const std::string &text) {
  DbState &s = state();
  if (ref < 0 || text.empty()) return;
  plat::Locked block(s.name_block);
  if (!block) return;
  const uint32_t size = std::min<uint32_t>(s.name_header.size, s.name_block.size());
  if (uint32_t(ref) + text.size() > size) return;
  std::memcpy(block.get() + ref, text.data(), text.size());
  s.changed[kNameBlock] = 1;
}

inline bool universal(const ENTRY &e) {
  return (e.attr & ATTR_UNIVERSAL) != 0;
}

int16_t define_macro(const MACRO_REC *record);
int16_t delete_macro(int16_t mdex, int16_t rearranging);
int16_t rename_macro(int16_t mdex, const MACRO_REC *record);

}  // namespace
}  // namespace db

extern "C" {

MORIX_API int16_t DB_DEFINE_MACRO(const MACRO_REC *record) {
  db::Access a;
  db::Change change;
  if (!change.ready()) return MDEX_NONE;
  const db::MacroLevel *recording = db::finished_recording();
  const db::MacroLevel before = recording != nullptr ? *recording : db::MacroLevel{};
  const int16_t mdex = db::define_macro(record);
  if (!change.finish(mdex != MDEX_NONE)) {
    // The change put the recording's bytes back where they were.
    if (recording != nullptr) *db::finished_recording() = before;
    return MDEX_NONE;
  }
  // Only now is the recording a macro; until then a failure leaves it to be defined again.
  db::recording_defined();
  return mdex;
}

MORIX_API int16_t DB_REPLACE_MACRO(const MACRO_REC *record, const int16_t *replaced,
                                   int16_t count) {
  db::Access a;
  if (count < 0 || (count > 0 && replaced == nullptr)) return MDEX_NONE;
  db::Change change;
  if (!change.ready()) return MDEX_NONE;
  const db::MacroLevel *recording = db::finished_recording();
  const db::MacroLevel before = recording != nullptr ? *recording : db::MacroLevel{};
  const int16_t mdex = db::define_macro(record);
  bool done = mdex != MDEX_NONE;
  for (int16_t i = 0; done && i < count; ++i)
    done = replaced[i] != mdex && db::delete_macro(replaced[i], 0) == 1;
  // One change: the new macro and the old ones gone, or the file as it was.
  if (!change.finish(done)) {
    if (recording != nullptr) *db::finished_recording() = before;
    return MDEX_NONE;
  }
  db::recording_defined();
  return mdex;
}

MORIX_API int16_t DB_DEL_MACRO(int16_t mdex, int16_t rearrange) {
  db::Access a;
  db::Change change;
  if (!change.ready()) return 0;
  return change.finish(db::delete_macro(mdex, rearrange) == 1) ? 1 : 0;
}

MORIX_API int16_t DB_REN_MACRO(int16_t mdex, const MACRO_REC *record) {
  db::Access a;
  db::Change change;
  if (!change.ready()) return 0;
  return change.finish(db::rename_macro(mdex, record) == 1) ? 1 : 0;
}

}  // extern "C"

namespace db {
namespace {

int16_t define_macro(const MACRO_REC *record) {
  if (record == nullptr) return MDEX_NONE;
  // Only a stopped recording still lying on level 0 describes bytes that may become a macro.
  MacroLevel *recording = finished_recording();
  if (recording == nullptr) {
    MERROR(MSG_7141);
    return MDEX_NONE;
  }
  if (rearrange(false) < 0) return MDEX_NONE;
  const int32_t length = recording->bytes_done;
  const int32_t place = allocate_space(length, true);
  if (place < 0) {
    MERROR(MSG_7008);
    return MDEX_NONE;
  }
  // A copy that fails half way is undone by the change, so the recording stays as it was.
  if (!move_data(place, recording->start, length)) {
    MERR_PUSH(MSG_7064);
    return MDEX_NONE;
  }
  recording->start = place;

  const Names names = record_names(*record);
  ENTRY e{};
  e.type = ENTRY_MACRO;
  e.key = record->key;
  e.aux = record->aux;
  e.attr = record->flags & MACRO_UNIVERSAL ? ATTR_UNIVERSAL : 0;
  e.name = add_name(names.name.c_str());
  if (e.name == kNameFail) return MDEX_NONE;
  e.appl = add_name(names.appl.c_str());
  if (e.appl == kNameFail) return MDEX_NONE;
  e.start = place;
  e.size = length;
  e.evts = recording->events_done;
  const int16_t mdex = add_entry(e);
  if (mdex == MDEX_NONE) return MDEX_NONE;
  if (!write_pending()) return MDEX_NONE;
  if (IS_KEY(e.key) && !add_key_record(e.key, mdex, universal(e), names.appl.c_str()))
    return MDEX_NONE;
  return mdex;
}

int16_t delete_macro(int16_t mdex, int16_t rearranging) {
  ENTRY e;
  if (!get_entry(mdex, e) || e.type != ENTRY_MACRO) return 0;
  const int32_t start = e.start, size = e.size;
  // The entry goes first: a failure then leaves the macro either whole or gone, never a macro
  // without its names and key.
  ENTRY unused = e;
  unused.type = ENTRY_UNUSED;
  if (!store_entry(mdex, unused)) return 0;
  remove_key_records(mdex);
  if (!release_name(e.appl) || !release_name(e.name)) return 0;
  if (!release_space(start, size)) return 0;
  if (rearranging != 0 && rearrange(true) < 0) return 0;
  return write_pending() ? 1 : 0;
}

// Changes everything but the events. The new names are stored before the old ones are released,
// and every failure puts the entry, its texts and its key record back as they were.
int16_t rename_macro(int16_t mdex, const MACRO_REC *record) {
  ENTRY old;
  if (record == nullptr || !get_entry(mdex, old) || old.type != ENTRY_MACRO) return 0;
  std::string old_name, old_appl;
  if (!stored_text(old.name, old_name) || !stored_text(old.appl, old_appl)) return 0;
  const Names names = record_names(*record);

  ENTRY e = old;
  e.key = record->key;
  e.aux = record->aux;
  e.attr = uint16_t((old.attr & ~ATTR_UNIVERSAL) |
                    (record->flags & MACRO_UNIVERSAL ? ATTR_UNIVERSAL : 0));
  e.name = add_name(names.name.c_str());
  e.appl = e.name == kNameFail ? kNameFail : add_name(names.appl.c_str());

  bool appl_released = false, name_released = false, keys_changed = false;
  auto undo = [&]() {
    if (keys_changed) {
      remove_key_records(mdex);
      if (IS_KEY(old.key)) add_key_record(old.key, mdex, universal(old), old_appl.c_str());
    }
    if (name_released) put_back_text(old.name, old_name);
    if (appl_released) put_back_text(old.appl, old_appl);
    store_entry(mdex, old);
    if (e.name != kNameFail) release_name(e.name);
    if (e.appl != kNameFail) release_name(e.appl);
    return int16_t(0);
  };
  if (e.name == kNameFail || e.appl == kNameFail) return undo();
  if (!store_entry(mdex, e)) return undo();
  if (!(appl_released = release_name(old.appl) == 1)) return undo();
  if (!(name_released = release_name(old.name) == 1)) return undo();
  keys_changed = true;
  remove_key_records(mdex);
  if (IS_KEY(e.key) && !add_key_record(e.key, mdex, universal(e), names.appl.c_str()))
    return undo();
  if (!write_pending()) {
    undo();
    // Part of the change may have reached the file: bring it back to the restored state.
    write_pending();
    return 0;
  }
  return 1;
}

}  // namespace
}  // namespace db
