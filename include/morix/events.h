/* Macro event records: the framing of a macro body and the data of each event kind. */
#ifndef MORIX_EVENTS_H
#define MORIX_EVENTS_H

#include <morix/records.h>
#include <stddef.h>

/* Event types (the first byte of a record). */
#define EVT_JOURNAL 1    /* EVENTMSG, 10 bytes */
#define EVT_END 2        /* end of the body, no data */
#define EVT_KEYSTATE 3   /* KEYSTATE word, 2 bytes */
#define EVT_SP 4         /* controller's own data, not interpreted */
#define EVT_LAUNCH 5     /* LAUNCH_EVENT, 2 or more bytes */
#define EVT_MOUSE_MODE 6 /* 2 bytes, MS_* bits in byte 0 */
#define EVT_FLOW 7       /* FLOW_EVENT, 8 bytes */
#define EVT_MACRO_NAME 8 /* MACRO_NAME_EVENT, 118 bytes */
#define EVT_STRING 9     /* text operand, 0 to 126 bytes */
#define EVT_TYPE_MAX 9

/* Framing: type byte, record length byte (data + 2), data. */
#define EVT_HEADER_LEN 2
#define EVT_RECORD_MIN 2
#define EVT_RECORD_MAX 128
#define EVT_DATA_MAX 126

/* EVT_MOUSE_MODE, byte 0. */
#define MS_SCREEN_COORDS 0x01u  /* coordinates are screen coordinates (else client-relative) */
#define MS_MOVES_RECORDED 0x02u /* mouse moves were recorded */

#pragma pack(push, 1)

/* EVT_LAUNCH data: flags for the controller, then a NUL-terminated command. */
typedef struct LAUNCH_EVENT {
  uint8_t launch_flags;
  char command[EVT_DATA_MAX - 1];
} LAUNCH_EVENT;

/* EVT_FLOW data (8 bytes). */
typedef struct FLOW_EVENT {
  uint16_t control; /* condition bits 0-3, flow type bits 4-7, operand type bits 8-11 */
  uint16_t reserved;
  union {
    float real;    /* OPND_REAL */
    int32_t value; /* OPND_LONG; FLOW_LOOP_COUNT: low 16 bits are the repeat count */
    char text4[4]; /* OPND_TEXT4, NUL-padded */
    uint32_t raw;
  } operand;
} FLOW_EVENT;

/* EVT_MACRO_NAME data (118 bytes): names the target of the branch event before it. */
typedef struct MACRO_NAME_EVENT {
  int16_t mdex_hint; /* entry number of the target when the event was written */
  uint16_t flags;    /* MACRO_UNIVERSAL */
  char appl[17];
  char name[97];
} MACRO_NAME_EVENT;

#pragma pack(pop)

/* FLOW_EVENT.control taken apart and put together. */
/* clang-format off */
#define FLOW_CONDITION(control) ((control) & 0x0Fu)
#define FLOW_TYPE(control) (((control) >> 4) & 0x0Fu)
#define FLOW_OPERAND_TYPE(control) (((control) >> 8) & 0x0Fu)
#define FLOW_CONTROL(condition, flow, operand_type) \
  ((uint16_t)(((condition) & 0x0Fu) | (((flow) & 0x0Fu) << 4) | (((operand_type) & 0x0Fu) << 8)))
/* clang-format on */

/* Conditions: the clipboard text compared with the operand. */
#define COND_ALWAYS 1
#define COND_LT 2
#define COND_LE 3
#define COND_EQ 4
#define COND_GE 5
#define COND_GT 6
#define COND_NE 7

/* Flow types. */
#define FLOW_BRANCH_RETURN 0
#define FLOW_BRANCH_END 1
#define FLOW_END 2
#define FLOW_LOOP_COUNT 3
#define FLOW_LOOP_IF 4

/* Operand types (also the value kinds of STR_TO_VALUE). */
#define OPND_REAL 1
#define OPND_LONG 2
#define OPND_STRING_EVENT 3
#define OPND_TEXT4 4

#ifdef __cplusplus
static_assert(offsetof(FLOW_EVENT, operand) == 4, "FLOW_EVENT operand at 4");
static_assert(offsetof(MACRO_NAME_EVENT, appl) == 4 && offsetof(MACRO_NAME_EVENT, name) == 21,
              "MACRO_NAME_EVENT names at 4 and 21");
static_assert(offsetof(LAUNCH_EVENT, command) == 1, "LAUNCH_EVENT command at 1");
static_assert(EVT_RECORD_MAX - EVT_HEADER_LEN == EVT_DATA_MAX,
              "the largest record carries 126 data bytes");
static_assert(sizeof(FLOW_EVENT) == 8, "FLOW_EVENT is 8 bytes");
static_assert(sizeof(MACRO_NAME_EVENT) == 118, "MACRO_NAME_EVENT is 118 bytes");
static_assert(sizeof(LAUNCH_EVENT) == EVT_DATA_MAX, "LAUNCH_EVENT fills the largest record");
#endif

#endif
