// The error stack: one for every program of the user. A failure is recorded where it happens and
// shown later by whichever program owns a window, through the dialogs of db/dialogs/.
#include "db/errors.h"

#include <morix/morixdb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "db/module.h"
#include "db/state.h"
#include "platform/errtext.h"
#include "platform/os.h"
#include "platform/resources.h"
#include "platform/text.h"

namespace db {
namespace {

constexpr int kTextMax = 100;  // characters of a message text
constexpr uint16_t kFallbackMessage = 7048;

// REQUIRES: the lock.
void free_details(ErrorStack &s, int below) {
  // The second bound keeps a count larger than the table from running past its end.
  for (int i = 0; i < below && i < int(kErrorEntries); ++i) s.entries[i].detail.free();
}

}  // namespace

// Unlock only after a result that is not nullptr.
const char *lock_detail(ErrorEntry &e) {
  if (!e.detail.exists()) return nullptr;
  return reinterpret_cast<const char *>(e.detail.lock());
}

// The numbers stay in their slots; a count of 0 is what makes them unreachable.
void clear_stack(ErrorStack &s) {
  free_details(s, int(kErrorEntries));
  s.count = 0;
}

void drop_number(ErrorStack &s, int16_t number) {
  int count = std::clamp<int>(s.count, 0, int(kErrorEntries));
  // After a removal i stays put, because the next entry has slid into its place. Dropping 5 from
  // 7, 5, 5 removes index 1 twice and leaves 7.
  for (int i = 0; i < count;) {
    if (s.entries[i].number != number) {
      ++i;
      continue;
    }
    s.entries[i].detail.free();
    // The entries move as raw bytes, so ownership of each detail moves with its header. The
    // vacated last slot must then forget its header, or two entries would own one block.
    std::memmove(static_cast<void *>(&s.entries[i]), &s.entries[i + 1],
                 sizeof(ErrorEntry) * size_t(count - i - 1));
    --count;
    s.entries[count].number = 0;
    s.entries[count].detail.header = plat::BlockHeader{};
  }
  s.count = int16_t(count);
}

bool flag_held(int16_t &flag, int32_t &pid) {
  if (flag == 0) return false;
  // Only ESRCH, no such process, proves the holder gone. Any other outcome, or a pid that is not
  // positive, leaves the flag held.
  if (pid > 0 && plat::os().alive(pid_t(pid)) != 0 && errno == ESRCH) {
    flag = 0;
    pid = 0;
    return false;
  }
  return true;
}

// Does not test the flag: callers ask flag_held first, under the same hold of the lock.
void take_flag(int16_t &flag, int32_t &pid) {
  flag = 1;
  pid = int32_t(plat::os().self());
}

void drop_flag(int16_t &flag, int32_t &pid) {
  flag = 0;
  pid = 0;
}

// Needs size of at least 1 and *used below size; text that does not fit is cut without notice.
void append_text(char *buffer, int size, int *used, const char *text) {
  while (*text != '\0' && *used < size - 1) buffer[(*used)++] = *text++;
  buffer[*used] = '\0';
}

int message_text(int number, char *buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  // Counts the terminating zero: a size of 50 gives 50, a size of 300 gives 101.
  const int limit = size < kTextMax + 1 ? size : kTextMax + 1;
  if (number >= 7000 && number <= 0xFFFF) {
    int n = LoadString(module(), uint16_t(number), buffer, limit);
    if (n > 0) return n;
  } else if (const char *system = plat::system_error_text(number)) {
    return int(plat::copy_text(buffer, size_t(limit), system));
  }
  // Reached by a number of 7000 or more without a string and by a smaller one without a system
  // text.
  return LoadString(module(), kFallbackMessage, buffer, limit);
}

}  // namespace db

extern "C" {

// Starts a new report: whatever was pending is dropped and this number becomes the oldest entry.
// MERR_PUSH then adds context above it.
MORIX_API int16_t MERROR(int16_t number) {
  db::Access a;
  db::ErrorStack &s = a->errors;
  db::free_details(s, int(db::kErrorEntries));
  s.entries[0].number = number;
  s.count = 1;
  return number;
}

MORIX_API int16_t MERR_PUSH(int16_t number) {
  db::Access a;
  db::ErrorStack &s = a->errors;
  if (s.count < 0) s.count = 0;
  if (s.count >= int16_t(db::kErrorEntries)) {
    // Full: the oldest entry goes, with its detail.
    s.entries[0].detail.free();
    std::memmove(static_cast<void *>(&s.entries[0]), &s.entries[1],
                 sizeof(db::ErrorEntry) * (db::kErrorEntries - 1));
    // After the move this header duplicates the one a slot below. It is reset, not freed, so that
    // the free further down cannot release a detail the other entry now owns.
    s.entries[db::kErrorEntries - 1].detail.header = plat::BlockHeader{};
    s.count = int16_t(db::kErrorEntries - 1);
  }
  s.entries[s.count].number = number;
  s.entries[s.count].detail.free();
  ++s.count;
  return number;
}

MORIX_API void MERR_STRING(const char *text) {
  db::Access a;
  db::ErrorStack &s = a->errors;
  if (s.count < 1 || s.count > int16_t(db::kErrorEntries) || text == nullptr) return;
  db::ErrorEntry &e = s.entries[s.count - 1];
  // A second text for the same entry replaces the first.
  e.detail.free();
  // Details longer than the region are cut.
  const size_t length = strnlen(text, db::kErrorDetailMax - 1);
  // Without memory the entry keeps its number and merely has no detail.
  if (!e.detail.alloc(uint32_t(length + 1), GMEM_MOVEABLE)) return;
  uint8_t *p = e.detail.lock();
  if (p == nullptr) {
    e.detail.free();
    return;
  }
  std::memcpy(p, text, length);
  p[length] = '\0';
  e.detail.unlock();
}

MORIX_API int16_t MERR_STATE(void) {
  db::Access a;
  db::ErrorStack &s = a->errors;
  // Reads 0 while a dialog is already showing the stack; flag_held also clears a flag left by a
  // dead process.
  return s.count > 0 && !db::flag_held(s.dialog_open, s.dialog_pid) ? 1 : 0;
}

MORIX_API int16_t MERR_NUMBER(void) {
  db::Access a;
  const db::ErrorStack &s = a->errors;
  if (s.count <= 0 || s.count > int16_t(db::kErrorEntries)) return 0;
  return s.entries[s.count - 1].number;
}

MORIX_API void MERR_BEGIN(void) {
  db::Access a;
}

MORIX_API void MERR_END(void) {
  db::Access a;
}

// Hands over the report as text, newest entry first, one line each: number, message and, if there
// is one, " -- " with the detail. Returns the number of entries, not of characters, and empties
// the stack even when the buffer is null or too small.
MORIX_API int16_t MERR_TEXT(char *buffer, int16_t size) {
  db::Access a;
  db::ErrorStack &s = a->errors;
  int count = s.count;
  if (count < 0) count = 0;
  if (count > int(db::kErrorEntries)) count = int(db::kErrorEntries);
  int used = 0;
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  for (int i = count - 1; i >= 0; --i) {
    if (buffer == nullptr || size <= 0) break;
    db::ErrorEntry &e = s.entries[i];
    char line[16];
    std::snprintf(line, sizeof line, "%d ", e.number);
    db::append_text(buffer, size, &used, line);
    char text[db::kErrorTextSize];
    db::message_text(e.number, text, sizeof text);
    db::append_text(buffer, size, &used, text);
    if (const char *detail = db::lock_detail(e)) {
      db::append_text(buffer, size, &used, " -- ");
      db::append_text(buffer, size, &used, detail);
      e.detail.unlock();
    }
    db::append_text(buffer, size, &used, "\n");
  }
  db::clear_stack(s);
  return int16_t(count);
}

}  // extern "C"
