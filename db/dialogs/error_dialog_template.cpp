// Dialog DLG_ERR: one entry of the error stack at a time, newest first (db/errors.cpp drives it).
#include "db/resources/strings.h"
#include "platform/window/dialog.h"

namespace db {
namespace {

constexpr plat::DialogItemTemplate kErrItems[] = {
    {"static", "*", 6008, 5, 5, 25, 25, SS_ICON},
    {"static", "", 6023, 35, 5, 110, 24, SS_LEFT},
    {"static", "", 6002, 5, 30, 130, 8, SS_RIGHT},
    {"button", "More...", 6025, 80, 50, 30, 15, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", "OK", 1, 115, 50, 30, 15, BS_DEFPUSHBUTTON | WS_TABSTOP},
};

constexpr plat::DialogTemplate kErrDialog = {
    WS_POPUP | WS_BORDER | WS_CAPTION, 10, 10, 150, 70, "Morix Error", kErrItems,
};

}  // namespace

void register_dialogs(HINSTANCE module) {
  plat::RegisterResource(module, plat::ResourceKind::Dialog, "DLG_ERR", &kErrDialog);
}

}  // namespace db
