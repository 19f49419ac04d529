// Naming, beginning and ending the data base.
#include <morix/morixdb.h>

#include <cstring>

#include "db/change.h"
#include "db/create.h"
#include "db/events.h"
#include "db/hotkeys.h"
#include "db/index.h"
#include "db/mfile.h"
#include "platform/text.h"

extern "C" {

MORIX_API int32_t DB_VERSION(void) {
  return MFILE_VERSION;
}

MORIX_API int16_t DB_SET_FNAME(const char *name) {
  db::Access a;
  db::DbState &s = *a;
  s.open_by_name = 1;
  const size_t len = name == nullptr ? db::kFileNameSize : strnlen(name, db::kFileNameSize);
  if (len >= db::kFileNameSize) {
    // Never keep the previous name: a refused name must not open another file.
    s.file_name[0] = '\0';
    MERROR(MSG_7857);
    return 0;
  }
  std::memcpy(s.file_name, name, len + 1);
  return 1;
}

MORIX_API void DB_GET_FNAME(char *buffer) {
  db::Access a;
  if (buffer == nullptr) return;
  plat::copy_text(buffer, db::kFileNameSize, a->file_name);
}

MORIX_API int16_t DB_ACCESS(int16_t mode) {
  db::Access a;
  return db::file_access(mode);
}

MORIX_API int16_t DB_BEGIN(int16_t spare1, int16_t spare2, int16_t buffer_size) {
  db::Access a;
  db::DbState &s = *a;
  s.spare1 = spare1;
  s.spare2 = spare2;
  s.buffer_size = uint16_t(buffer_size);
  db::cache_clear();
  // A second DB_BEGIN replaces what the first one loaded.
  db::discard_key_table();
  s.event_buffer.unwire();
  s.event_buffer.free();

  plat::FileKind kind;
  if (!db::usable_kind(&kind)) return 0;
  db::release_other_file();
  db::Made made = db::Made::Exists;
  // Opened by the name given, what was found there says whether the file exists; else it is asked
  // by the name.
  const bool there = s.open_by_name && kind != plat::FileKind::Unreadable
                         ? kind == plat::FileKind::Regular
                         : db::file_access(0) == 0;
  if (!there) {
    made = db::create_file();
    if (made == db::Made::Failed) return 0;
  }
  if (made == db::Made::Done) {
    db::drop_reader();
  } else if (!db::under_loading_lock([] { return db::load_file() && db::load_key_table(); },
                                     true)) {
    db::drop_reader();
    return 0;
  }
  db::loaded();
  if (!s.event_buffer.alloc(uint16_t(buffer_size), GMEM_MOVEABLE)) {
    MERROR(MSG_7007);
    return 0;
  }
  s.begun = 1;
  return 1;
}

MORIX_API void DB_END(void) {
  db::Access a;
  db::DbState &s = *a;
  if (!s.begun) return;
  // Nothing pending, nothing to write: a program that only read takes no lock and syncs nothing.
  if (db::changes_pending()) {
    db::Change change;
    if (change.ready()) change.finish(db::write_pending() == 1);
  }
  db::drop_unused_recording();
  db::release_file();
  db::drop_reader();
  s.begun = 0;
  db::release_blocks();
  db::discard_key_table();
  s.event_buffer.unwire();
  s.event_buffer.free();
  db::cache_clear();
}

}  // extern "C"
