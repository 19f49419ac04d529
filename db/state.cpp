#include "db/state.h"

#include <morix/morixdb.h>

namespace db {

DbState *g_instance = nullptr;

DbState &attach_instance() {
  if (g_instance == nullptr) {
    auto a = plat::instance::attach("morixdb", sizeof(DbState), kLayoutVersion + sizeof(DbState));
    g_instance = static_cast<DbState *>(a.payload);
  }
  return *g_instance;
}

void report_read_failure(int16_t error) {
  Access a;
  MERROR(error);
}

}  // namespace db
