// MORIXDB as a module of the platform: its instance handle, under which its string table and the
// dialog DLG_ERR are registered.
#pragma once

#include "platform/types.h"

namespace db {
HINSTANCE module();
}
