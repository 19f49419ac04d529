/* The action requests that MORIXWH queues for the controller program, and its notification. */
#ifndef MORIX_ACTIONS_H
#define MORIX_ACTIONS_H

/* Posted to the controller's window (wParam 0, lParam 0) whenever a request is queued. */
#define WM_ACTION_PENDING 0x0402

#define ACT_DISABLED 1
#define ACT_PLAY_ENDED 3
#define ACT_PLAY_MACRO 4
#define ACT_LAUNCH 5
#define ACT_PLAY_INTERRUPTED 6
#define ACT_DISCARD_RECORDING 7
#define ACT_RECORD 8
#define ACT_REC_SUSPENDED 10
#define ACT_AFTER_LAUNCH 13
#define ACT_OPEN 14
#define ACT_SHOW_WINDOW 15
#define ACT_TOGGLE_DEBUG 17
#define ACT_BEFORE_PLAY 18
#define ACT_TOGGLE_STATUS 19

/* Function numbers of the controller passed with ACT_OPEN. */
#define OPEN_DISABLED_NOTICE 6023
#define OPEN_MACRO_LIST 6028
#define OPEN_DEFINE_RECORDING 6030
#define OPEN_PLAYBACK_OPTIONS 6055
#define OPEN_RECORD_OPTIONS 6058
#define OPEN_CONTROL_BOX 6061

/* The controller's engine state as the keyboard hook reads it. */
#define STATE_IDLE 2
#define STATE_HOTKEYS_OFF 4
#define STATE_REC_ACTIVE 8
#define STATE_REC_HELD 9
#define STATE_REC_SUSPENDED 10

#endif
