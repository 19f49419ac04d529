#include "db/module.h"

#include "platform/resources.h"

namespace db {
namespace {
HINSTANCE g_module = 0;
}

HINSTANCE module() {
  if (g_module == 0) g_module = plat::RegisterModule("MORIXDB");
  return g_module;
}
}  // namespace db
