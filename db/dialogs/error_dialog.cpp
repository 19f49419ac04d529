// The error dialog DLG_ERR over the error stack (db/errors.h), newest entry first.
//
// The dialog lets go of the instance lock while it waits for the user, so other programs (and
// hooks) can go on calling in; the flag dialog_open keeps a second one from opening meanwhile.
#include "db/dialogs/error_dialog.h"

#include <morix/morixdb.h>

#include "db/dialogs/fallback_box.h"
#include "db/errors.h"
#include "db/module.h"
#include "db/state.h"
#include "platform/text.h"
#include "platform/window/api.h"

extern "C" {

MORIX_API int16_t MERR_PROC_ERR(HWND dialog, uint16_t message, WPARAM wparam, LPARAM lparam) {
  (void)lparam;
  db::Access a;
  db::ErrorStack &s = a->errors;
  switch (message) {
    case WM_INITDIALOG:
      if (s.system_modal) SetSysModalWindow(dialog);
      SendDlgItemMessage(dialog, db::kErrIdIcon, STM_SETICON, LoadIcon(0, IDI_HAND), 0);
      SetFocus(GetDlgItem(dialog, IDOK));
      s.cursor = s.count;
      // The first entry is shown by the same path as a click on "More...".
      PostMessage(dialog, WM_COMMAND, db::kErrIdMore, 0);
      return 0;
    case WM_COMMAND:
      if (wparam == IDOK) {
        EndDialog(dialog, 1);
        return 1;
      }
      if (wparam == db::kErrIdMore) {
        // Nothing older than the oldest entry (a stray click or message).
        if (s.cursor <= 0) return 1;
        --s.cursor;
        if (s.cursor == 0) {
          EnableWindow(GetDlgItem(dialog, db::kErrIdMore), FALSE);
          SetFocus(GetDlgItem(dialog, IDOK));
        }
        char *text = reinterpret_cast<char *>(s.text.lock());
        if (text == nullptr) {
          EndDialog(dialog, 1);
          return 0;
        }
        db::ErrorEntry &e = s.entries[s.cursor < int16_t(db::kErrorEntries) ? s.cursor : 0];
        if (db::message_text(e.number, text, db::kErrorTextSize) == 0) {
          s.text.unlock();
          EndDialog(dialog, 1);
          return 0;
        }
        SetDlgItemText(dialog, db::kErrIdMessage, text);
        if (const char *detail = db::lock_detail(e)) {
          SetDlgItemText(dialog, db::kErrIdDetail, detail);
          e.detail.unlock();
        } else {
          // The file name may be longer than the text buffer: cut it.
          char name[db::kFileNameSize];
          DB_GET_FNAME(name);
          plat::copy_text(text, db::kErrorTextSize, name);
          SetDlgItemText(dialog, db::kErrIdDetail, text);
        }
        s.text.unlock();
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

MORIX_API void MERR_UP(HWND owner, int16_t system_modal) {
  db::Access a;
  db::ErrorStack &s = a->errors;
  if (s.count <= 0 || db::flag_held(s.dialog_open, s.dialog_pid)) return;
  db::take_flag(s.dialog_open, s.dialog_pid);
  s.system_modal = system_modal;
  if (!s.text.alloc(db::kErrorTextSize, GMEM_MOVEABLE)) {
    // The entries stay for a later try; no second dialog opens while the box is up.
    db::fallback_box();
    db::drop_flag(s.dialog_open, s.dialog_pid);
    return;
  }
  int16_t result;
  {
    plat::instance::Released r;
    result = DialogBox(db::module(), "DLG_ERR", owner, MERR_PROC_ERR);
  }
  s.text.free();
  db::clear_stack(s);
  db::drop_flag(s.dialog_open, s.dialog_pid);
  if (result <= 0) db::fallback_box();
}

}  // extern "C"
