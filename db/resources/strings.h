// The string table of MORIXDB, registered once under its module handle (db/module.h).
#pragma once

#include "platform/resources.h"
#include "platform/types.h"

namespace db {
void register_strings(HINSTANCE module);
}  // namespace db
