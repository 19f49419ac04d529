/*
 * Reports through a message box whose texts are constants, so it needs neither the string table
 * nor an allocated buffer.
 */
#include "db/dialogs/fallback_box.h"

#include "db/state.h"
#include "platform/window/api.h"

namespace db {
namespace {
const char kFallbackText[] = "Unable to display normal error box -- memory problems likely";
const char kErrorCaption[] = "Morix Error";
}  // namespace

void fallback_box() {
  plat::instance::Released r;
  MessageBox(GetFocus(), kFallbackText, kErrorCaption, MB_OK);
}

}  // namespace db
