// WARN_BOX: a question from the string table in a message box with MORIXDB's caption.
#include <morix/morixdb.h>

#include "db/dialogs/fallback_box.h"
#include "db/module.h"
#include "db/state.h"
#include "platform/resources.h"
#include "platform/window/api.h"

namespace db {
namespace {
constexpr uint16_t kCaption = 7770;
}  // namespace
}  // namespace db

extern "C" {

MORIX_API int16_t WARN_BOX(int16_t number, uint16_t style) {
  db::Access a;
  HGLOBAL caption = GlobalAlloc(GMEM_MOVEABLE, db::kErrorTextSize);
  HGLOBAL question = GlobalAlloc(GMEM_MOVEABLE, db::kErrorTextSize);
  char *caption_text = caption ? static_cast<char *>(GlobalLock(caption)) : nullptr;
  char *question_text = question ? static_cast<char *>(GlobalLock(question)) : nullptr;
  bool ready = caption_text != nullptr && question_text != nullptr;
  if (ready) {
    // LoadString returns 0 for a string that is not there, so a missing caption or question also
    // leads to the fallback box.
    ready = LoadString(db::module(), db::kCaption, caption_text, db::kErrorTextSize) > 0 &&
            LoadString(db::module(), uint16_t(number), question_text, db::kErrorTextSize) > 0;
  }
  // This stays the answer when the question itself could not be shown.
  int16_t result = IDOK;
  if (ready) {
    // Other programs may change the shared state while the user decides; both texts lie in blocks
    // of this call, so they stay as loaded.
    plat::instance::Released r;
    result = MessageBox(GetFocus(), question_text, caption_text, style);
  } else {
    db::fallback_box();
  }
  // Either allocation or lock may have failed alone, so each block is released by its own test.
  if (caption_text) GlobalUnlock(caption);
  if (question_text) GlobalUnlock(question);
  if (caption) GlobalFree(caption);
  if (question) GlobalFree(question);
  return result;
}

}  // extern "C"
