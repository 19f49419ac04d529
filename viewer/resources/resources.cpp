// MORIXFV's resources: strings, the icon, menu MENU_FVIEW, the accelerator table "MORIX" and the
// dialogs DLG_FV_SEL, DLG_FV_SHOW, DLG_FV_SORT and DLG_HELP, registered under the module "MORIXFV".
#include "platform/resources.h"

#include "platform/window/api.h"
#include "viewer/viewer.h"

namespace fv {
namespace {

using plat::AccelEntry;
using plat::DialogItemTemplate;
using plat::DialogTemplate;
using plat::MenuItemTemplate;

// HelpFile names an entry of the profile and the Pos strings are keys for placement records, not
// screen text: with one reworded, an entry already saved under the old key is no longer found.
const plat::StringResource kStrings[] = {
    {STR_HELP_FILE_KEY, "HelpFile"}, {STR_MACRO_FILE_KEY, "MacroFile"}, {STR_SECTION, "Morix"},
    {STR_POS_HELP, "PosHelp"},       {STR_POS_FLVIEW, "PosFlView"},
};

const plat::IconTemplate kIcon = {"FV", RGB(255, 255, 255), RGB(0, 0, 128)};

// The key named after \b is only a label; the key itself works through kAccelEntries, so a changed
// shortcut has to be changed in both tables.
const MenuItemTemplate kDisplayItems[] = {
    {"&Header", CMD_HEADER, 0},
    {"&Sort...\bCtrl+S", CMD_SORT, 0},
    {"S&elect...\bCtrl+E", CMD_SELECT, 0},
    {"S&how...\bCtrl+H", CMD_SHOW, 0},
    {"&Find...\bCtrl+F", CMD_FIND, 0},
    {"Find &next\bF3", CMD_FIND_NEXT, 0},
};
const MenuItemTemplate kMenuBar[] = {
    {"&Display", 0, MF_POPUP, kDisplayItems},
    {"&Examine", CMD_EXAMINE, 0},
    {"&Update\bCtrl+U", CMD_UPDATE, 0},
    {"\bCtrl+Q=Quit", CMD_QUIT, 0},  // the quit key on screen, beside the help key
    {"\bF1=Help", CMD_HELP, MF_GRAYED},
};
const plat::MenuTemplate kMenu = {kMenuBar};

// Entries with flag 0 match a character, and Ctrl with a letter gives that letter's place in the
// alphabet: E is the 5th, so 5, and S the 19th, so 19. FVIRTKEY entries match a key code instead.
// Since Backspace also sends 8, the table must stay out of use while a find text is typed, or
// taking a character back would ask for CMD_SHOW.
const AccelEntry kAccelEntries[] = {
    {FVIRTKEY, VK_F1, CMD_HELP},
    {0, 5, CMD_SELECT},   // Ctrl+E
    {0, 8, CMD_SHOW},     // Ctrl+H, and so Backspace too
    {0, 19, CMD_SORT},    // Ctrl+S
    {0, 21, CMD_UPDATE},  // Ctrl+U
    {0, 6, CMD_FIND},     // Ctrl+F ("/" too, by the window)
    {FVIRTKEY, VK_F3, CMD_FIND_NEXT},
    {FVIRTKEY | FSHIFT, VK_F3, CMD_FIND_PREVIOUS},
};
const plat::AccelTemplate kAccel = {kAccelEntries};

// BS_CHECKBOX does not toggle by itself: the dialog's procedure has to set or clear the mark on
// each click.
constexpr uint32_t kCheck = BS_CHECKBOX;
// Only the first box of a column is a tab stop and starts a group, so Tab enters the column once
// and the arrow keys move on from there.
constexpr uint32_t kFirstCheck = BS_CHECKBOX | WS_GROUP | WS_TABSTOP;
constexpr uint32_t kGroup = BS_GROUPBOX;
constexpr uint32_t kOk = BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr uint32_t kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr uint32_t kHelpButton = BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED;
constexpr uint32_t kPopup = WS_POPUP | WS_CAPTION;

// Boxes stand 12 units apart, and the frame is 14 units plus 12 for each box: four boxes give 62
// here, seven give 98 in kSortItems. An added box therefore needs a taller frame and dialog, too.
// The numbers do not follow the screen order, so a box must be addressed by its own number, not by
// its row.
const DialogItemTemplate kSelItems[] = {
    {"button", "Select types", -1, 5, 5, 70, 62, kGroup},
    {"button", "&Macro", 6132, 10, 18, 60, 10, kFirstCheck},
    {"button", "&Hotkey", 6131, 10, 30, 60, 10, kCheck},
    {"button", "&Free", 6130, 10, 42, 60, 10, kCheck},
    {"button", "&Unused", 6133, 10, 54, 60, 10, kCheck},
    {"button", "&OK", 1, 80, 10, 30, 15, kOk},
    {"button", "&Cancel", 2, 80, 30, 30, 15, kButton},
    {"button", "&Help", 6003, 80, 50, 30, 15, kHelpButton},
};
const DialogTemplate kSel = {kPopup, 10, 10, 115, 70, "Selection criteria", kSelItems};

// Buttons 1 and 2 carry the standard OK and Cancel numbers, which Enter and Escape also send.
const DialogItemTemplate kShowItems[] = {
    {"button", "Show fields", -1, 5, 5, 70, 110, kGroup},
    {"button", "&Entry number", 6155, 10, 18, 60, 10, kFirstCheck},
    {"button", "&Type", 6158, 10, 30, 60, 10, kCheck},
    {"button", "&Start addr", 6157, 10, 42, 60, 10, kCheck},
    {"button", "Si&ze", 6156, 10, 54, 60, 10, kCheck},
    {"button", "&Num. events", 6152, 10, 66, 60, 10, kCheck},
    {"button", "&Application", 6151, 10, 78, 60, 10, kCheck},
    {"button", "&Key code", 6154, 10, 90, 60, 10, kCheck},
    {"button", "&Name", 6153, 10, 102, 60, 10, kCheck},
    {"button", "&OK", 1, 80, 55, 30, 15, kOk},
    {"button", "&Cancel", 2, 80, 75, 30, 15, kButton},
    {"button", "&Help", 6003, 80, 95, 30, 15, kHelpButton},
};
const DialogTemplate kShow = {kPopup, 10, 10, 115, 120, "Show criteria", kShowItems};

// Offers the fields of kShowItems except the number of events, under different control numbers, so
// the two dialogs cannot share one mapping from box to field.
const DialogItemTemplate kSortItems[] = {
    {"button", "Sort by", -1, 5, 5, 70, 98, kGroup},
    {"button", "&Entry number", 6134, 10, 18, 60, 10, kFirstCheck},
    {"button", "&Type", 6137, 10, 30, 60, 10, kCheck},
    {"button", "&Start addr", 6136, 10, 42, 60, 10, kCheck},
    {"button", "Si&ze", 6135, 10, 54, 60, 10, kCheck},
    {"button", "&Application", 6040, 10, 66, 60, 10, kCheck},
    {"button", "&Key code", 6042, 10, 78, 60, 10, kCheck},
    {"button", "&Name", 6041, 10, 90, 60, 10, kCheck},
    {"button", "&OK", 1, 80, 40, 30, 15, kOk},
    {"button", "&Cancel", 2, 80, 60, 30, 15, kButton},
    {"button", "&Help", 6003, 80, 80, 30, 15, kHelpButton},
};
const DialogTemplate kSort = {kPopup, 10, 10, 115, 105, "Sort criteria", kSortItems};

// Topic is the default button, so Enter sends 6071 here rather than 1; LBS_NOTIFY makes the list
// report selections and double clicks to the dialog.
const DialogItemTemplate kHelpItems[] = {
    {"listbox", "", 6075, 2, 2, 250, 140, WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP},
    {"button", "&Index", 6073, 145, 145, 30, 15, kButton},
    {"button", "&Topic", 6071, 180, 145, 30, 15, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", "&Cancel", 2, 215, 145, 30, 15, kButton},
};
const DialogTemplate kHelp = {kPopup, 10, 10, 254, 163, "Morix Help", kHelpItems};

// Zero until register_resources has run to its end; both functions below use that as the sign that
// nothing is registered yet.
HINSTANCE g_module = 0;

}  // namespace

// Registers on first use, so a caller gets a module with its resources even when it did not call
// register_resources before.
HINSTANCE module() {
  if (g_module == 0) register_resources();
  return g_module;
}

// Repeated calls return at once, so main and module() may both ask without registering twice.
void register_resources() {
  if (g_module != 0) return;
  HINSTANCE m = plat::RegisterModule("MORIXFV");
  // The count comes from the array itself, so a new string needs no change here.
  plat::RegisterStrings(m, kStrings, sizeof kStrings / sizeof kStrings[0]);
  plat::RegisterResource(m, plat::ResourceKind::Icon, "MORIXFV", &kIcon);
  plat::RegisterResource(m, plat::ResourceKind::Menu, "MENU_FVIEW", &kMenu);
  plat::RegisterResource(m, plat::ResourceKind::Accelerator, "MORIX", &kAccel);
  plat::RegisterResource(m, plat::ResourceKind::Dialog, "DLG_FV_SEL", &kSel);
  plat::RegisterResource(m, plat::ResourceKind::Dialog, "DLG_FV_SHOW", &kShow);
  plat::RegisterResource(m, plat::ResourceKind::Dialog, "DLG_FV_SORT", &kSort);
  plat::RegisterResource(m, plat::ResourceKind::Dialog, "DLG_HELP", &kHelp);
  g_module = m;
}

}  // namespace fv
