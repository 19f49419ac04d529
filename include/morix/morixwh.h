/* MORIXWH, the hooks engine: exports.
 *
 * Records input into a macro, plays macros back as input and intercepts hotkeys and macro keys,
 * through the platform's system hooks. It tells the controller program what to do through a queue
 * of action requests (morix/actions.h) and the notification WM_ACTION_PENDING.
 *
 * State: one instance in the process that installs the hooks. On this platform every hook runs in
 * the process that installed it, so the settings, the action queue, the recorder and the player are
 * plain process data of the controller program that calls CN_BEGIN. Failures are reported on
 * MORIXDB's error stack (morix/morixdb.h), as its own calls made here report theirs.
 *
 * Versions. Every export arrived in Morix 1.0 (symbol version MORIXWH_1.0); one added later
 * says "Since X.Y." at the beginning of its comment. */
#ifndef MORIX_MORIXWH_H
#define MORIX_MORIXWH_H

#include <morix/actions.h>
#include <morix/mxtypes.h>
#include <morix/records.h>

MORIX_EXTERN_C_BEGIN

/* Settings, version and action queue. */
/* Loads the application names of modules that are no Windows programs (AP_FIX_NAME); called first.
 * 1, or 0 when the string table lacks them. */
MORIX_API int16_t CN_BEGIN(void);
/* Queues the request action (ACT_*) with value for the controller and posts WM_ACTION_PENDING to
 * the SET_WINDOW window. 1 (also when the same request waits already), 0 when six wait (7023). */
MORIX_API int16_t CN_REQ_ACTION(int16_t action, int16_t value);
/* Takes the oldest request into *action and *value (either may be null): 1, or 0 if none waits. */
MORIX_API int16_t CN_GET_ACTION(int16_t *action, int16_t *value);
/* Sets the controller's window, which hears WM_ACTION_PENDING and opens the clipboard for the
 * player's conditions; returns it. */
MORIX_API HWND SET_WINDOW(HWND window);
/* Sets the controller's module, whose windows never count as the current application. Returns
 * instance. */
MORIX_API HINSTANCE SET_INSTANCE(HINSTANCE instance);
/* Sets the controller's engine state (STATE_*), which the keyboard hook acts by; returns it. */
MORIX_API int16_t SET_STATE(int16_t state);
/* Nonzero while a popup of the controller is up: the keyboard hook then looks no key up. Returns
 * popup. */
MORIX_API int16_t SET_POPUP(int16_t popup);
/* The engine's version: 65792 (0x10100). */
MORIX_API int32_t WH_VERSION(void);

/* Keyboard interception. KEY_HOOK and MSG_HOOK have the hook-procedure form. */
/* Installs KEY_HOOK as the keyboard hook (once) and stops swallowing an interrupting Escape. */
MORIX_API void HOOK_KEYS(void);
/* Removes the keyboard hook. */
MORIX_API void UNHOOK_KEYS(void);
/* The keyboard hook: unless SET_POPUP or STATE_HOTKEYS_OFF keeps it out, looks each press up
 * (DB_HOTKEY for AP_GET_CURRENT) and queues the requests it calls for; 1 swallows the key, else the
 * next hook's result. MDEX_ERROR disables it for good (7067 pushed, ACT_DISABLED queued). */
MORIX_API LRESULT KEY_HOOK(int16_t code, WPARAM vk, LPARAM data);
/* Kept for older callers: no effect. */
MORIX_API void MSG_HOOK(int16_t code, WPARAM wparam, LPARAM lparam);

/* Recorder. JOUR_REC's lParam points to an EVENTMSG. */
/* Marks the recorder begun; returns 1. */
MORIX_API int16_t WRC_BEGIN(void);
/* Starts a recording (DB_PUT_EVENT_START, an EVT_MOUSE_MODE event) and installs JOUR_REC and
 * WND_HOOK: clicks relative to the active window when relative_coords, mouse moves when
 * record_moves. 1, or 0 with 7141 pushed after the reason (7005: the file cannot be written). */
MORIX_API int16_t WRC_START(int16_t relative_coords, int16_t record_moves);
/* Stops taking input (the time suspended does not count) and writes the buffered events;
 * discard_combination drops those of the key combination still held (the hotkey's). 1, or 0. */
MORIX_API int16_t WRC_SUSPEND(int16_t discard_combination);
/* Takes input again after WRC_SUSPEND; returns 1. */
MORIX_API int16_t WRC_RESUME(void);
/* Removes the hooks, writes the buffered events and ends the body (DB_PUT_EVENT_STOP, whose failure
 * is on the error stack only); the recording then waits for DB_DEFINE_MACRO. 1 (also when nothing
 * records), or 0 when the events could not be written (7081; a later WRC_STOP tries again). */
MORIX_API int16_t WRC_STOP(void);
/* Kept for older callers: no effect. */
MORIX_API void WRC_END(void);
/* The journal-record hook: while recording, takes the EVENTMSG at lparam into the recording (a
 * failure queues ACT_REC_SUSPENDED); returns the next hook's result. */
MORIX_API LRESULT JOUR_REC(int16_t code, WPARAM wparam, LPARAM lparam);
/* The call-window hook of a recording: once a system modal window has come and gone, reports 7145
 * and queues ACT_REC_SUSPENDED, once a recording; returns the next hook's result. */
MORIX_API LRESULT WND_HOOK(int16_t code, WPARAM wparam, LPARAM lparam);

/* Player. PL_HOOK's lParam points to the EVENTMSG it fills; for HC_GETNEXT it returns the delay.
 * A playback queues ACT_PLAY_ENDED at its end, and pauses with ACT_PLAY_INTERRUPTED at Escape and
 * with ACT_LAUNCH and ACT_AFTER_LAUNCH at a launch event. */
/* Clears the player's error; returns 1. */
MORIX_API int16_t WPL_BEGIN(void);
/* Plays macro mdex through PL_HOOK: speed 50 keeps the recorded pace, 25 a third of it, 100 and
 * more does not wait; repeat > 1 plays it that many times; play_moves plays the mouse moves. 1, or
 * 0 with ACT_PLAY_ENDED queued (7071: the macro's application is not the current one). */
MORIX_API int16_t WPL_START(int16_t mdex, int16_t speed, int16_t repeat, int16_t play_moves);
/* Since 1.2. As WPL_START, with the recorded delays multiplied by delay_scale millionths instead
 * of a speed: 1000000 keeps the recorded pace, 500000 plays twice as fast, 2000000 at half the
 * pace, 0 does not wait; values above 20000000 play as 20000000, below 0 as 0. */
MORIX_API int16_t WPL_START_SCALED(int16_t mdex, int32_t delay_scale, int16_t repeat,
                                   int16_t play_moves);
/* After a pause: resume nonzero goes on, 0 finishes the macro (releasing the keys it holds). 1, or
 * 0 when the player is not paused or fails. */
MORIX_API int16_t WPL_RESUME(int16_t resume);
/* Removes the playback hook and ends reading (DB_GET_EVENT_STOP): 1, or 0 when the playback ended
 * on an error (its reason on the error stack). */
MORIX_API int16_t WPL_STOP(void);
/* Removes the playback hook. */
MORIX_API void WPL_END(void);
/* Copies the data of the event read last (the LAUNCH_EVENT at ACT_LAUNCH) into buffer, which holds
 * WH_CUR_EVENT_SIZE (128) bytes; returns 1. */
MORIX_API int16_t WPL_CUR_EVENT(void *buffer);
/* The journal-playback hook: HC_GETNEXT fills the EVENTMSG at lparam and returns the delay in
 * milliseconds, HC_SKIP moves on to the next event. */
MORIX_API LRESULT PL_HOOK(int16_t code, WPARAM wparam, LPARAM lparam);

/* Application tracking. AP_GET_CURRENT's buffer holds 18 bytes. */
/* Turns a module's file name, in place, into its application name: upper case; a Linux path's base
 * name cut to 16 characters; X of "X.EXE" and "X.MOD"; for others a name CN_BEGIN loaded. Returns
 * its length. */
MORIX_API int16_t AP_FIX_NAME(char *path);
/* Lists the focus window (PUSH_PREV_WIN(0, 0)), then writes the application name of the newest
 * listed window that still exists into buffer (WH_APPL_BUFFER bytes); "None" when none does. */
MORIX_API void AP_GET_CURRENT(char *buffer);
/* Puts window (0: the focus or else the active window) first in the list of the five windows last
 * worked in, the controller's left out. With had_focus REACT_PREV_WIN focuses it, not activates. */
MORIX_API void PUSH_PREV_WIN(HWND window, int16_t had_focus);
/* Gives the newest listed window that still exists the focus back (or activates it): 1, or 0 when
 * none is left. */
MORIX_API int16_t REACT_PREV_WIN(void);

MORIX_EXTERN_C_END

/* Buffer sizes of AP_GET_CURRENT and WPL_CUR_EVENT. */
#define WH_APPL_BUFFER 18
#define WH_CUR_EVENT_SIZE 128

#endif
