#include "db/state.h"

namespace db {

DbState *g_instance = nullptr;

DbState &attach_instance() {
  if (g_instance == nullptr) {
    auto a = plat::instance::attach("morixdb", sizeof(DbState), kLayoutVersion + sizeof(DbState));
    g_instance = static_cast<DbState *>(a.payload);
  }
  return *g_instance;
}

}  // namespace db
