#include "db/state.h"

namespace db {
namespace {
DbState *g_state = nullptr;

DbState &attach() {
  if (g_state == nullptr) {
    auto a = plat::instance::attach("morixdb", sizeof(DbState), kLayoutVersion + sizeof(DbState));
    g_state = static_cast<DbState *>(a.payload);
  }
  return *g_state;
}
}  // namespace

DbState &state() { return attach(); }

Access::Access() {
  attach();
  plat::instance::lock();
}

Access::~Access() { plat::instance::unlock(); }

}  // namespace db
