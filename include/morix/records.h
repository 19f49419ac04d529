/* Records that cross the deliverables: keys, index entries, macro and hotkey records, journal
 * events. All are packed, little-endian, and byte-for-byte the layouts stored in the macro file. */
#ifndef MORIX_RECORDS_H
#define MORIX_RECORDS_H

#include <morix/mxtypes.h>

#pragma pack(push, 1)

/* A key: virtual-key code plus the state of buttons and modifiers when it was seen. */
typedef struct KEY {
  uint16_t vk;    /* virtual-key code; 0 = no key */
  uint16_t flags; /* KEY_* bits below */
} KEY;

#define KEY_LBUTTON 0x0001u
#define KEY_MBUTTON 0x0002u
#define KEY_RBUTTON 0x0004u
#define KEY_SHIFT 0x0008u
#define KEY_CTRL 0x0010u
#define KEY_ALT 0x0020u
#define KEY_DOWN 0x0040u
#define KEY_STATE_KEY 0x0080u /* vk is itself a button, Shift, Ctrl or Alt */

/* Snapshot of the three mouse buttons and Shift, Ctrl, Alt: bits 0-5 as in KEY flags. */
typedef uint16_t KEYSTATE;

/* Index entry of the macro file: 26 bytes, the same in the file and in memory. */
typedef struct ENTRY {
  uint8_t type;  /* ENTRY_FREE .. ENTRY_UNUSED */
  KEY key;       /* macro key or hotkey; null in FREE entries */
  int16_t appl;  /* name reference of the application name */
  int16_t name;  /* name reference of the macro name; HOTKEY: function code or -1 */
  int32_t start; /* file offset of the body or free piece; 0 for HOTKEY */
  int32_t size;  /* bytes at start; 0 for HOTKEY */
  uint16_t evts; /* MACRO: number of events */
  uint8_t aux;   /* MACRO: controller's byte, no meaning to the library */
  uint16_t attr; /* ATTR_UNIVERSAL; bit 1 kept as given */
  uint8_t reserved[4];
} ENTRY;

#define ENTRY_FREE 1
#define ENTRY_HOTKEY 2
#define ENTRY_MACRO 3
#define ENTRY_UNUSED 4

#define ATTR_UNIVERSAL 0x0001u
#define ATTR_KEPT_BITS 0x0003u

/* Name references: >= 0 offset into the name block; these are the built-in ones. */
#define NAME_NONE (-1)
#define NAME_UNIVERSAL (-2)

/* A macro as callers describe it (123 bytes). */
typedef struct MACRO_REC {
  int16_t mdex;   /* entry number, filled in by DB_GET_MACRO */
  KEY key;        /* macro key; vk 0 = none */
  uint8_t aux;    /* kept with the macro for the controller */
  uint16_t flags; /* MACRO_UNIVERSAL; other bits belong to the caller */
  char appl[17];  /* application name, at most 16 characters */
  char name[97];  /* macro name, at most 96 characters */
} MACRO_REC;

#define MACRO_UNIVERSAL 0x0001u
#define APPL_NAME_MAX 16
#define MACRO_NAME_MAX 96

/* A hotkey as callers describe it (124 bytes). */
typedef struct HOTKEY_REC {
  int16_t mdex; /* entry number (output) */
  KEY key;
  int16_t function; /* hotkey function code HK_*; -999 on output when invalid */
  uint16_t flags;   /* HOTKEY_UNIVERSAL; other bits belong to the caller */
  char appl[17];
  char name[97]; /* output: the function's name; input to DB_GET_HOTKEY_START: text to match */
} HOTKEY_REC;

#define HOTKEY_UNIVERSAL 0x0001u

/* The journal-hook event message: one recorded keyboard or mouse input message (10 bytes). */
typedef struct EVENTMSG {
  uint16_t message; /* input message number */
  uint16_t paramL;  /* keys: vk | scan << 8; mouse: x */
  uint16_t paramH;  /* keys: repeat count; mouse: y */
  int32_t time;     /* milliseconds since the first recorded event */
} EVENTMSG;

#pragma pack(pop)

/* Entry-number results. */
#define MDEX_NONE (-999)  /* no such entry, nothing bound, or the end of a list */
#define MDEX_ERROR (-997) /* DB_HOTKEY: the entry bound to the key cannot be read */

/* Hotkey function codes: HOTKEY_REC.function and DB_HOTKEY's result for a hotkey. */
#define HK_POPUP_WINDOW (-3)
#define HK_RECORD (-4)
#define HK_OVERRIDE (-5)
#define HK_SUSPEND (-6)
#define HK_IGNORE_NEXT (-7)
#define HK_DEBUG (-8)
#define HK_MACRO_LIST (-9)
#define HK_CONTROL_BOX (-10)
#define HK_DISCARD (-11)
#define HK_PLAYBACK_OPTIONS (-12)
#define HK_RECORD_OPTIONS (-13)
#define HK_STATUS_LETTERS (-14)

/* DB_MATCH flags: the entry types to take (HOTKEYS, MACROS, UNUSED, FREE), and the tests of which
 * one must pass (KEY, NAME or NAME_PREFIX, APPL, UNIVERSAL), or all with MATCH_ALL_TESTS. */
#define MATCH_KEY 0x001u
#define MATCH_NAME 0x002u
#define MATCH_APPL 0x004u
#define MATCH_NAME_PREFIX 0x008u
#define MATCH_HOTKEYS 0x010u
#define MATCH_MACROS 0x020u
#define MATCH_UNUSED 0x040u
#define MATCH_ALL_TESTS 0x080u
#define MATCH_UNIVERSAL 0x100u
#define MATCH_FREE 0x800u

/* DB_SORT keys (also the viewer's column bits); with SORT_ENTRY the order is the entry number's. */
#define SORT_KEY 0x001u
#define SORT_NAME 0x002u
#define SORT_APPL 0x004u
#define SORT_SIZE 0x010u
#define SORT_START 0x020u
#define SORT_ENTRY 0x040u
#define SORT_TYPE 0x080u

#ifdef __cplusplus
static_assert(sizeof(KEY) == 4, "KEY is 4 bytes");
static_assert(sizeof(ENTRY) == 26, "ENTRY is 26 bytes");
static_assert(sizeof(MACRO_REC) == 123, "MACRO_REC is 123 bytes");
static_assert(sizeof(HOTKEY_REC) == 124, "HOTKEY_REC is 124 bytes");
static_assert(sizeof(EVENTMSG) == 10, "EVENTMSG is 10 bytes");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian in memory");
#else
_Static_assert(sizeof(KEY) == 4, "KEY is 4 bytes");
_Static_assert(sizeof(ENTRY) == 26, "ENTRY is 26 bytes");
_Static_assert(sizeof(MACRO_REC) == 123, "MACRO_REC is 123 bytes");
_Static_assert(sizeof(HOTKEY_REC) == 124, "HOTKEY_REC is 124 bytes");
_Static_assert(sizeof(EVENTMSG) == 10, "EVENTMSG is 10 bytes");
#endif

#endif
