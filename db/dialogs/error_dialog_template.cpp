// The template of DLG_ERR: one entry of the error stack at a time, newest first.
#include "db/dialogs/error_dialog.h"
#include "platform/resources.h"
#include "platform/window/api.h"

namespace db {
namespace {

constexpr plat::DialogItemTemplate kErrItems[] = {
    {"static", "*", kErrIdIcon, 5, 5, 25, 25, SS_ICON},
    {"static", "", kErrIdMessage, 35, 5, 110, 24, SS_LEFT},
    {"static", "", kErrIdDetail, 5, 30, 130, 8, SS_RIGHT},
    {"button", "More...", kErrIdMore, 80, 50, 30, 15, BS_PUSHBUTTON | WS_TABSTOP},
    {"button", "OK", IDOK, 115, 50, 30, 15, BS_DEFPUSHBUTTON | WS_TABSTOP},
};

constexpr plat::DialogTemplate kErrDialog = {
    WS_POPUP | WS_BORDER | WS_CAPTION, 10, 10, 150, 70, "Morix Error", kErrItems,
};

}  // namespace

void register_dialogs(HINSTANCE module) {
  plat::RegisterResource(module, plat::ResourceKind::Dialog, "DLG_ERR", &kErrDialog);
}

}  // namespace db
