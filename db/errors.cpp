// The error stack, its dialog DLG_ERR, the question box and the assertion reporter.
//
// One stack for every program of the user: a failure is recorded where it happens and shown later
// by whichever program owns a window. Dialogs and message boxes let go of the instance lock while
// they wait for the user, so other programs (and hooks) can go on calling in.
#include "db/errors.h"

#include <morix/morixdb.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "db/module.h"
#include "db/state.h"
#include "platform/errtext.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/window/api.h"

namespace db {
namespace {

constexpr int kTextMax = 100;  // characters of a message text
constexpr int16_t kIdIcon = 6008;
constexpr int16_t kIdMessage = 6023;
constexpr int16_t kIdDetail = 6002;
constexpr int16_t kIdMore = 6025;
constexpr uint16_t kCaption = 7770;
constexpr uint16_t kFallbackMessage = 7048;
constexpr uint16_t kAssertion = 7021;
constexpr int kScratchSize = 50;  // MASSERT's "Line %d in <file>" text

const char kFallbackText[] = "Unable to display normal error box -- memory problems likely";
const char kErrorCaption[] = "Morix Error";

// REQUIRES: the lock.
void free_details(ErrorStack &s, int below) {
  for (int i = 0; i < below && i < int(kErrorEntries); ++i) s.entries[i].detail.free();
}

// REQUIRES: the lock. The detail of an entry, or nullptr; unlock the region after use.
const char *lock_detail(ErrorEntry &e) {
  if (!e.detail.exists()) return nullptr;
  return reinterpret_cast<const char *>(e.detail.lock());
}

// Empties the stack as after a shown report. REQUIRES: the lock.
void clear_stack(ErrorStack &s) {
  free_details(s, int(kErrorEntries));
  s.count = 0;
}

// A flag shared by all programs stays held only while the process that set it lives: one that died
// with its dialog or box open must not keep every later one away.
bool held(int16_t &flag, int32_t &pid) {
  if (flag == 0) return false;
  if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
    flag = 0;
    pid = 0;
    return false;
  }
  return true;
}

void take(int16_t &flag, int32_t &pid) {
  flag = 1;
  pid = int32_t(getpid());
}

void drop(int16_t &flag, int32_t &pid) {
  flag = 0;
  pid = 0;
}

// Shown when the dialog cannot be: no memory for its text, or no dialog at all.
void fallback_box() {
  plat::instance::Released r;
  MessageBox(GetFocus(), kFallbackText, kErrorCaption, MB_OK);
}

// Appends text at *used, keeping room for the terminating zero of a buffer of size bytes.
void append(char *buffer, int size, int *used, const char *text) {
  while (*text != '\0' && *used < size - 1) buffer[(*used)++] = *text++;
  buffer[*used] = '\0';
}

}  // namespace

int message_text(int number, char *buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  const int limit = size < kTextMax + 1 ? size : kTextMax + 1;
  if (number >= 7000 && number <= 0xFFFF) {
    int n = LoadString(module(), uint16_t(number), buffer, limit);
    if (n > 0) return n;
  } else if (const char *system = plat::system_error_text(number)) {
    return int(plat::copy_text(buffer, size_t(limit), system));
  }
  return LoadString(module(), kFallbackMessage, buffer, limit);
}

}  // namespace db

extern "C" {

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
  e.detail.free();
  // Details longer than the region are cut.
  const size_t length = strnlen(text, db::kErrorDetailMax - 1);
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
  return s.count > 0 && !db::held(s.dialog_open, s.dialog_pid) ? 1 : 0;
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
    db::append(buffer, size, &used, line);
    char text[db::kErrorTextSize];
    db::message_text(e.number, text, sizeof text);
    db::append(buffer, size, &used, text);
    if (const char *detail = db::lock_detail(e)) {
      db::append(buffer, size, &used, " -- ");
      db::append(buffer, size, &used, detail);
      e.detail.unlock();
    }
    db::append(buffer, size, &used, "\n");
  }
  db::clear_stack(s);
  return int16_t(count);
}

MORIX_API int16_t MERR_PROC_ERR(HWND dialog, uint16_t message, WPARAM wparam, LPARAM lparam) {
  (void)lparam;
  db::Access a;
  db::ErrorStack &s = a->errors;
  switch (message) {
    case WM_INITDIALOG:
      if (s.system_modal) SetSysModalWindow(dialog);
      SendDlgItemMessage(dialog, db::kIdIcon, STM_SETICON, LoadIcon(0, IDI_HAND), 0);
      SetFocus(GetDlgItem(dialog, IDOK));
      s.cursor = s.count;
      // The first entry is shown by the same path as a click on "More...".
      PostMessage(dialog, WM_COMMAND, db::kIdMore, 0);
      return 0;
    case WM_COMMAND:
      if (wparam == IDOK) {
        EndDialog(dialog, 1);
        return 1;
      }
      if (wparam == db::kIdMore) {
        // Nothing older than the oldest entry (a stray click or message).
        if (s.cursor <= 0) return 1;
        --s.cursor;
        if (s.cursor == 0) {
          EnableWindow(GetDlgItem(dialog, db::kIdMore), FALSE);
          SetFocus(GetDlgItem(dialog, IDOK));
        }
        char *text = reinterpret_cast<char *>(s.text.lock());
        if (text == nullptr) {
          EndDialog(dialog, 1);
          return 0;
        }
        db::ErrorEntry &e = s.entries[s.cursor < int16_t(db::kErrorEntries) ? s.cursor : 0];
        if (db::message_text(e.number, text, db::kErrorTextSize) == 0) {
          s.text.unlock();
          EndDialog(dialog, 1);
          return 0;
        }
        SetDlgItemText(dialog, db::kIdMessage, text);
        if (const char *detail = db::lock_detail(e)) {
          SetDlgItemText(dialog, db::kIdDetail, detail);
          e.detail.unlock();
        } else {
          // The file name may be longer than the text buffer: cut it.
          char name[db::kFileNameSize];
          DB_GET_FNAME(name);
          plat::copy_text(text, db::kErrorTextSize, name);
          SetDlgItemText(dialog, db::kIdDetail, text);
        }
        s.text.unlock();
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

MORIX_API void MERR_UP(HWND owner, int16_t system_modal) {
  db::Access a;
  db::ErrorStack &s = a->errors;
  if (s.count <= 0 || db::held(s.dialog_open, s.dialog_pid)) return;
  db::take(s.dialog_open, s.dialog_pid);
  s.system_modal = system_modal;
  if (!s.text.alloc(db::kErrorTextSize, GMEM_MOVEABLE)) {
    // The entries stay for a later try; no second dialog opens while the box is up.
    db::fallback_box();
    db::drop(s.dialog_open, s.dialog_pid);
    return;
  }
  int16_t result;
  {
    plat::instance::Released r;
    result = DialogBox(db::module(), "DLG_ERR", owner, MERR_PROC_ERR);
  }
  s.text.free();
  db::clear_stack(s);
  db::drop(s.dialog_open, s.dialog_pid);
  if (result <= 0) db::fallback_box();
}

MORIX_API int16_t WARN_BOX(int16_t number, uint16_t style) {
  db::Access a;
  HGLOBAL caption = GlobalAlloc(GMEM_MOVEABLE, db::kErrorTextSize);
  HGLOBAL question = GlobalAlloc(GMEM_MOVEABLE, db::kErrorTextSize);
  char *caption_text = caption ? static_cast<char *>(GlobalLock(caption)) : nullptr;
  char *question_text = question ? static_cast<char *>(GlobalLock(question)) : nullptr;
  bool ready = caption_text != nullptr && question_text != nullptr;
  if (ready) {
    ready = LoadString(db::module(), db::kCaption, caption_text, db::kErrorTextSize) > 0 &&
            LoadString(db::module(), uint16_t(number), question_text, db::kErrorTextSize) > 0;
  }
  int16_t result = IDOK;
  if (ready) {
    plat::instance::Released r;
    result = MessageBox(GetFocus(), question_text, caption_text, style);
  } else {
    db::fallback_box();
  }
  if (caption_text) GlobalUnlock(caption);
  if (question_text) GlobalUnlock(question);
  if (caption) GlobalFree(caption);
  if (question) GlobalFree(question);
  return result;
}

MORIX_API void MASSERT(const char *file, int16_t line) {
  db::Access a;
  db::ErrorStack &s = a->errors;
  if (db::held(s.assertion_guard, s.assertion_pid)) return;
  db::take(s.assertion_guard, s.assertion_pid);
  {
    plat::instance::Released r;
    MessageBox(0, "Assertion failure!", "Morix", MB_ICONHAND);
  }
  MERR_PUSH(db::kAssertion);
  HGLOBAL scratch = GlobalAlloc(GMEM_MOVEABLE, db::kScratchSize);
  char *text = scratch ? static_cast<char *>(GlobalLock(scratch)) : nullptr;
  if (text != nullptr) {
    // SPF writes up to 180 bytes; the scratch holds 49 characters, so both parts are cut to fit.
    char formatted[180];
    morix::SpfArgs args(line);
    SPF(formatted, "Line %d in ", args.data());
    int used = 0;
    text[0] = '\0';
    db::append(text, db::kScratchSize, &used, formatted);
    db::append(text, db::kScratchSize, &used, file != nullptr ? file : "");
    MERR_STRING(text);
    GlobalUnlock(scratch);
  }
  if (scratch) GlobalFree(scratch);
  db::drop(s.assertion_guard, s.assertion_pid);
}

}  // extern "C"
