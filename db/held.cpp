// Which macro file the instance holds: programs that share the instance tell by it whether their
// file is the one held.
#include <morix/morixdb.h>

#include "db/mfile.h"
#include "db/state.h"
#include "platform/text.h"

extern "C" {

MORIX_API int16_t DB_HELD_FILE(char *path, int16_t size, uint64_t *device, uint64_t *inode) {
  db::Access a;
  const db::DbState &s = *a;
  // DB_BEGIN makes the event buffer last, and a failed DB_BEGIN and DB_END free it.
  if (!s.begun || !s.event_buffer.exists()) return 0;
  if (path != nullptr && size > 0) plat::copy_text(path, size_t(size), db::file_path());
  if (device != nullptr) *device = s.change.seen.device;
  if (inode != nullptr) *inode = s.change.seen.inode;
  return 1;
}

}  // extern "C"
