/* MORIXFV, the file viewer: its exported window and dialog procedures. */
#ifndef MORIX_MORIXFV_H
#define MORIX_MORIXFV_H

#include <morix/mxtypes.h>

MORIX_EXTERN_C_BEGIN

/* Window procedure of class "fileview" (the main window). */
MORIX_API LRESULT FILE_VIEW_PROC(HWND window, uint16_t message, WPARAM wparam, LPARAM lparam);
/* Window procedure of class "macroedit" (a macro view). */
MORIX_API LRESULT MACRO_EDIT_PROC(HWND window, uint16_t message, WPARAM wparam, LPARAM lparam);
/* Dialog procedure of the three criteria dialogs. */
MORIX_API int16_t FV_PROC_SORT(HWND dialog, uint16_t message, WPARAM wparam, LPARAM lparam);

MORIX_EXTERN_C_END

#endif
