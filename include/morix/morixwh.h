/* MORIXWH, the hooks engine: exports.
 *
 * Records input into a macro, plays macros back as input and intercepts hotkeys and macro keys,
 * through the platform's system hooks. It tells the controller program what to do through a queue of
 * action requests (morix/actions.h) and the notification WM_ACTION_PENDING.
 *
 * State: one instance in the process that installs the hooks. On this platform every hook runs in the
 * process that installed it, so the settings, the action queue, the recorder and the player are plain
 * process data of the controller program that calls CN_BEGIN. */
#ifndef MORIX_MORIXWH_H
#define MORIX_MORIXWH_H

#include <morix/actions.h>
#include <morix/mxtypes.h>
#include <morix/records.h>

MORIX_EXTERN_C_BEGIN

/* Settings, version and action queue. */
MORIX_API int16_t CN_BEGIN(void);
MORIX_API int16_t CN_REQ_ACTION(int16_t action, int16_t value);
MORIX_API int16_t CN_GET_ACTION(int16_t *action, int16_t *value);
MORIX_API HWND SET_WINDOW(HWND window);
MORIX_API HINSTANCE SET_INSTANCE(HINSTANCE instance);
MORIX_API int16_t SET_STATE(int16_t state);
MORIX_API int16_t SET_POPUP(int16_t popup);
MORIX_API int32_t WH_VERSION(void); /* 65792: 1.0x0100 */

/* Keyboard interception. KEY_HOOK and MSG_HOOK have the hook-procedure form. */
MORIX_API void HOOK_KEYS(void);
MORIX_API void UNHOOK_KEYS(void);
MORIX_API LRESULT KEY_HOOK(int16_t code, WPARAM vk, LPARAM data);
MORIX_API void MSG_HOOK(int16_t code, WPARAM wparam, LPARAM lparam);

/* Recorder. JOUR_REC's lParam points to an EVENTMSG. */
MORIX_API int16_t WRC_BEGIN(void);
MORIX_API int16_t WRC_START(int16_t relative_coords, int16_t record_moves);
MORIX_API int16_t WRC_SUSPEND(int16_t discard_combination);
MORIX_API int16_t WRC_RESUME(void);
MORIX_API int16_t WRC_STOP(void);
MORIX_API void WRC_END(void);
MORIX_API LRESULT JOUR_REC(int16_t code, WPARAM wparam, LPARAM lparam);
MORIX_API LRESULT WND_HOOK(int16_t code, WPARAM wparam, LPARAM lparam);

/* Player. PL_HOOK's lParam points to the EVENTMSG it fills; for HC_GETNEXT it returns the delay. */
MORIX_API int16_t WPL_BEGIN(void);
MORIX_API int16_t WPL_START(int16_t mdex, int16_t speed, int16_t repeat, int16_t play_moves);
MORIX_API int16_t WPL_RESUME(int16_t resume);
MORIX_API int16_t WPL_STOP(void);
MORIX_API void WPL_END(void);
MORIX_API int16_t WPL_CUR_EVENT(void *buffer); /* 128 bytes */
MORIX_API LRESULT PL_HOOK(int16_t code, WPARAM wparam, LPARAM lparam);

/* Application tracking. AP_GET_CURRENT's buffer holds 18 bytes. */
MORIX_API int16_t AP_FIX_NAME(char *path);
MORIX_API void AP_GET_CURRENT(char *buffer);
MORIX_API void PUSH_PREV_WIN(HWND window, int16_t had_focus);
MORIX_API int16_t REACT_PREV_WIN(void);


MORIX_EXTERN_C_END

#define WH_APPL_BUFFER 18
#define WH_CUR_EVENT_SIZE 128

#endif
