// MASSERT: the assertion reporter. It tells the user at once, then leaves the place of the failure
// on the error stack for the error dialog.
#include <morix/morixdb.h>

#include "db/errors.h"
#include "db/state.h"
#include "platform/window/api.h"

namespace db {
namespace {
constexpr uint16_t kAssertion = 7021;
constexpr int kScratchSize = 50;  // the "Line %d in <file>" text
}  // namespace
}  // namespace db

extern "C" {

MORIX_API void MASSERT(const char *file, int16_t line) {
  db::Access a;
  db::ErrorStack &s = a->errors;
  if (db::flag_held(s.assertion_guard, s.assertion_pid)) return;
  db::take_flag(s.assertion_guard, s.assertion_pid);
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
    db::append_text(text, db::kScratchSize, &used, formatted);
    db::append_text(text, db::kScratchSize, &used, file != nullptr ? file : "");
    MERR_STRING(text);
    GlobalUnlock(scratch);
  }
  if (scratch) GlobalFree(scratch);
  db::drop_flag(s.assertion_guard, s.assertion_pid);
}

}  // extern "C"
