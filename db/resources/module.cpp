#include "db/module.h"

#include "db/dialogs/error_dialog.h"
#include "db/resources/strings.h"
#include "platform/resources.h"

namespace db {

HINSTANCE module() {
  // Resources are process-local: each process registers them on its first use.
  static const HINSTANCE handle = [] {
    HINSTANCE m = plat::RegisterModule("MORIXDB");
    register_strings(m);
    register_dialogs(m);
    return m;
  }();
  return handle;
}

}  // namespace db
