// The error dialog DLG_ERR: the ids of its controls, shared by its template
// (error_dialog_template.cpp) and its procedure (error_dialog.cpp), and the registration of the
// template under MORIXDB's module (db/module.h).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace db {
constexpr int16_t kErrIdIcon = 6008;
constexpr int16_t kErrIdMessage = 6023;
constexpr int16_t kErrIdDetail = 6002;
constexpr int16_t kErrIdMore = 6025;

void register_dialogs(HINSTANCE module);
}  // namespace db
