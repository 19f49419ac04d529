/* The action requests that MORIXWH queues for the controller program, and its notification. */
#ifndef MORIX_ACTIONS_H
#define MORIX_ACTIONS_H

/* Posted to the controller's window (wParam 0, lParam 0) by every CN_REQ_ACTION, also when the
 * full queue refused the request. */
#define WM_ACTION_PENDING 0x0402

/* The requests (CN_GET_ACTION's action) and what their value carries; 0 where nothing is said. */
#define ACT_DISABLED 1          /* the key table failed: the keyboard hook looks no key up */
#define ACT_PLAY_ENDED 3        /* the playback ended (or WPL_START failed): WPL_STOP tells how */
#define ACT_PLAY_MACRO 4        /* value: entry number of the macro whose key was pressed */
#define ACT_LAUNCH 5            /* paused at a launch: WPL_CUR_EVENT holds the LAUNCH_EVENT */
#define ACT_PLAY_INTERRUPTED 6  /* paused by Escape: WPL_RESUME goes on or finishes */
#define ACT_DISCARD_RECORDING 7 /* the discard hotkey during a recording; value 1 */
#define ACT_RECORD 8            /* start a recording, or resume the suspended one */
#define ACT_REC_SUSPENDED 10    /* the recording is suspended (hotkey, failure, system modal box) */
#define ACT_AFTER_LAUNCH 13     /* follows ACT_LAUNCH: WPL_RESUME once the launch is dealt with */
#define ACT_OPEN 14             /* value: the OPEN_* function to open */
#define ACT_SHOW_WINDOW 15      /* the popup-window hotkey */
#define ACT_TOGGLE_DEBUG 17     /* the debug hotkey */
#define ACT_BEFORE_PLAY 18      /* comes just before ACT_PLAY_MACRO; value 1 */
#define ACT_TOGGLE_STATUS 19    /* the status-letters hotkey */

/* Function numbers of the controller passed with ACT_OPEN. */
#define OPEN_DISABLED_NOTICE 6023
#define OPEN_MACRO_LIST 6028
#define OPEN_DEFINE_RECORDING 6030
#define OPEN_PLAYBACK_OPTIONS 6055
#define OPEN_RECORD_OPTIONS 6058
#define OPEN_CONTROL_BOX 6061

/* The controller's engine state (SET_STATE) as the keyboard hook reads it: no key is looked up in
 * STATE_HOTKEYS_OFF, and macro keys are ordinary input in the three recording states. */
#define STATE_IDLE 2
#define STATE_HOTKEYS_OFF 4
#define STATE_REC_ACTIVE 8
#define STATE_REC_HELD 9
#define STATE_REC_SUSPENDED 10

#endif
