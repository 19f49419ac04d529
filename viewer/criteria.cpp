// The Select, Show and Sort dialogs: each edits one mask of the main window in place; Cancel puts
// the kept copy back.
#include <morix/morixdb.h>
#include <morix/morixfv.h>

#include "platform/window/api.h"
#include "viewer/viewer.h"

namespace fv {
namespace {

struct Box {
  int16_t id;
  uint16_t bit;
};
const Box kSelectBoxes[] = {{6132, 0x0020}, {6131, 0x0010}, {6130, 0x0800}, {6133, 0x0040}};
const Box kShowBoxes[] = {{6155, 0x0040}, {6158, 0x0080}, {6157, 0x0020}, {6156, 0x0010},
                          {6152, 0x0100}, {6151, 0x0004}, {6154, 0x0001}, {6153, 0x0002}};
const Box kSortBoxes[] = {{6134, 0x0040}, {6137, 0x0080}, {6136, 0x0020}, {6135, 0x0010},
                          {6040, 0x0004}, {6042, 0x0001}, {6041, 0x0002}};

Criteria g_kind = Criteria::Select;

uint16_t &mask_of(Criteria kind) {
  MainState &s = main_state();
  switch (kind) {
    case Criteria::Select:
      return s.select_mask;
    case Criteria::Show:
      return s.show_mask;
    case Criteria::Sort:
      break;
  }
  return s.sort_mask;
}

std::span<const Box> boxes_of(Criteria kind) {
  switch (kind) {
    case Criteria::Select:
      return kSelectBoxes;
    case Criteria::Show:
      return kShowBoxes;
    case Criteria::Sort:
      break;
  }
  return kSortBoxes;
}

const char *template_of(Criteria kind) {
  switch (kind) {
    case Criteria::Select:
      return "DLG_FV_SEL";
    case Criteria::Show:
      return "DLG_FV_SHOW";
    case Criteria::Sort:
      break;
  }
  return "DLG_FV_SORT";
}

}  // namespace

int16_t run_criteria_dialog(Criteria kind, HWND owner) {
  uint16_t kept = mask_of(kind);
  g_kind = kind;
  FARPROC proc = MakeProcInstance(FV_PROC_SORT, module());
  int16_t result = DialogBox(module(), template_of(kind), owner, proc);
  FreeProcInstance(proc);
  if (result == -1) {
    MERROR(MSG_7042);
    return 0;
  }
  if (result == 0) mask_of(kind) = kept;
  return result;
}

}  // namespace fv

using namespace fv;

extern "C" int16_t FV_PROC_SORT(HWND dialog, uint16_t message, WPARAM wparam, LPARAM lparam) {
  uint16_t &mask = mask_of(g_kind);
  switch (message) {
    case WM_INITDIALOG:
      for (const Box &b : boxes_of(g_kind))
        if (mask & b.bit) SendMessage(GetDlgItem(dialog, b.id), BM_SETCHECK, 1, 0);
      SetFocus(GetDlgItem(dialog, IDCANCEL));
      return 0;
    case WM_COMMAND:
      if (wparam == IDOK) {
        EndDialog(dialog, 1);
      } else if (wparam == IDCANCEL) {
        EndDialog(dialog, 0);
      } else if (wparam == CMD_HELP) {
        help_request(dialog, kHelpCriteria);
      } else if (HIWORD(static_cast<uint32_t>(lparam)) == 0) {
        for (const Box &b : boxes_of(g_kind)) {
          if (static_cast<int16_t>(wparam) != b.id) continue;
          bool on = (mask & b.bit) == 0;
          SendMessage(GetDlgItem(dialog, b.id), BM_SETCHECK, on ? 1 : 0, 0);
          mask = static_cast<uint16_t>(on ? (mask | b.bit) : (mask & ~b.bit));
        }
      }
      return 0;
    default:
      return 0;
  }
}
