/* MORIXDB, the macro data base library: exports.
 *
 * The library keeps one data instance for all programs of a user: the current macro file, its
 * headers, index and names, the event buffer and macro stack, the matched list, the key table, the
 * read cache, the error stack and the busy-cursor count. It lives in a shared-memory segment per
 * user named by the environment variable MORIX_INSTANCE ("private" keeps it inside the process).
 * Every export runs under the instance's lock, but for DB_VERSION and the key functions.
 *
 * Conventions. Entry numbers (mdex) run from 0 to DB_GET_MAX_MDEX() - 1. A failure caused by the
 * file, memory or another program leaves its reason on the error stack (MERROR starts the report,
 * the messages that sum it up are pushed after it); a wrong argument (a null pointer, an entry of
 * another type, a number out of range) fails without a report unless a comment says otherwise. A
 * change of the file is atomic: one that fails leaves the file and the instance as they were.
 * Buffers stay the caller's: no export keeps a pointer it was given.
 *
 * Versions. Every export arrived in Morix 1.1 (symbol version MORIXDB_1.1) but those whose comment
 * begins with "Since 1.2." (symbol version MORIXDB_1.2): a program that calls one of them needs the
 * library of that release or a later one. */
#ifndef MORIX_MORIXDB_H
#define MORIX_MORIXDB_H

#include <morix/events.h>
#include <morix/messages.h>
#include <morix/mxtypes.h>
#include <morix/records.h>

MORIX_EXTERN_C_BEGIN

/* Start-up and file access. */
/* The library's version, which is also the macro-file version it writes (MFILE_VERSION). */
MORIX_API int32_t DB_VERSION(void);
/* Names the macro file that the next DB_BEGIN and file access use; returns 1. A name of 132 bytes
 * or more (or null) is refused (7857 reported, result 0) and the file name becomes empty, so that
 * no other file than the caller's is ever opened. */
MORIX_API int16_t DB_SET_FNAME(const char *name);
/* Copies the file name (empty when none was given or it was refused) into buffer, which holds at
 * least 132 bytes. */
MORIX_API void DB_GET_FNAME(char *buffer);
/* Tests the named file without opening it: mode 0 whether it exists, any other mode (2) whether it
 * exists and may be written. 0 = yes, -1 = no; nothing is reported. */
MORIX_API int16_t DB_ACCESS(int16_t mode);
/* Loads the named file into the instance (made with the default Ctrl+Shift hotkeys when missing)
 * and gets an event buffer of buffer_size bytes; the spares are kept, unused. Replaces what an
 * earlier DB_BEGIN loaded. A change another program left half done is put back from its journal
 * first. 1, or 0 (a file refused: 7033, 7036 or 7075 with 7076; busy: 7862; a journal that cannot
 * be read, or put back by a program that may not write the file: 7864). 1 may leave a warning
 * pending: 7864 with a journal beside the file that was set aside or left alone. */
MORIX_API int16_t DB_BEGIN(int16_t spare1, int16_t spare2, int16_t buffer_size);
/* Writes what is pending (with nothing pending nothing is written, locked or synced), cuts off
 * the bytes of this program's recording that never became a macro, lets go of the file's lock and
 * frees the blocks, the key table and the event buffer. Nothing when the data base is not begun. */
MORIX_API void DB_END(void);
/* Opens the named file: a descriptor, which the caller closes with close(), or -1 (7065, 7005, 7039
 * or 7863, with 7066). create makes the file afresh, emptying one that exists. */
MORIX_API int16_t DB_OPEN_MFILE(int16_t create, int16_t read_only);
/* Reads count bytes at offset of the named file into buffer, through the read cache. Returns the
 * bytes read (fewer at the file's end), or -1 (7111 pushed, or the open's report). */
MORIX_API int16_t DB_READ_MFILE(void *buffer, int32_t offset, int16_t count);
/* Since 1.2. Reads the named file from its first byte, at most size bytes into buffer, as a program
 * that loads it sees it: while no change of another program is half way, and after a change that
 * was interrupted has been put back from its journal (a program that cannot write the file fails
 * with 7864 instead). *length (may be null) receives the file's length then, which may exceed
 * size. Needs no DB_BEGIN. Returns the bytes read, or -1 with the reason on the error stack. */
MORIX_API int32_t DB_READ_IMAGE(void *buffer, int32_t size, int64_t *length);
/* Since 1.2. Whether the instance holds a macro file (begun, not ended): 1, with the path the
 * instance opens it by (cut to size - 1 characters) and its device and inode as the program that
 * loaded it found them, for each pointer given; 0 when it holds none. */
MORIX_API int16_t DB_HELD_FILE(char *path, int16_t size, uint64_t *device, uint64_t *inode);

/* Index and name blocks. */
/* Copies index entry mdex into *entry: 1, or 0 (7053 when the index block cannot be reached). */
MORIX_API int16_t DB_GET_ENTRY(int16_t mdex, ENTRY *entry);
/* The text of name reference ref (ENTRY.appl or .name; NAME_NONE gives "", -2 .. -14 built-in
 * names), at most max characters and a zero, into buffer (max + 1 bytes): 1, or 0 and "". */
MORIX_API int16_t DB_GET_NAME(int16_t ref, char *buffer, int16_t max);
/* The number of index slots in use: entries 0 .. result - 1, UNUSED ones among them. */
MORIX_API int16_t DB_GET_MAX_MDEX(void);

/* Macro definitions. */
/* Makes this process's finished recording a macro with record's key, aux, MACRO_UNIVERSAL flag and
 * names (cut to 16 and 96 characters; duplicates are not checked). Returns its entry number, or
 * MDEX_NONE (7141: no recording to define; after any other failure it can be defined again). */
MORIX_API int16_t DB_DEFINE_MACRO(const MACRO_REC *record);
/* Since 1.2. DB_DEFINE_MACRO, and the macros replaced[0 .. count) deleted (without rearranging), as
 * one change: the new macro defined and every old one gone, or the file as it was. A replaced entry
 * that is no macro fails it. Returns the new entry number, or MDEX_NONE (the recording can then be
 * defined again). */
MORIX_API int16_t DB_REPLACE_MACRO(const MACRO_REC *record, const int16_t *replaced, int16_t count);
/* Deletes macro mdex (its slot becomes UNUSED, its names and body free space); rearrange nonzero
 * then merges free pieces and may move one macro down into a gap. 1, or 0. */
MORIX_API int16_t DB_DEL_MACRO(int16_t mdex, int16_t rearrange);
/* Gives macro mdex record's key, aux, MACRO_UNIVERSAL flag and names; its events stay. 1, or 0. */
MORIX_API int16_t DB_REN_MACRO(int16_t mdex, const MACRO_REC *record);

/* Event streams and the macro stack. One program at a time holds the event buffer, from a START to
 * its STOP; the calls of the others fail with 7861 meanwhile. */
/* Starts a recording beyond the file's end, dropping this process's recording not yet defined
 * (what is pending is written first), and takes the event buffer. 1, or 0 (7861 also while another
 * program's recording waits; 7007 pushed: not begun). */
MORIX_API int16_t DB_PUT_EVENT_START(void);
/* Appends an event of type with count data bytes (0 .. EVT_DATA_MAX) copied from data. 1, or 0
 * (7210 pushed when a write fails; unreported once the body holds 65535 events). */
MORIX_API int16_t DB_PUT_EVENT_NEXT(int16_t type, int16_t count, const void *data);
/* Appends EVT_END, writes what is buffered and lets go of the buffer; the recording then waits for
 * DB_DEFINE_MACRO from this process. 1, or 0 (7210: a write failed, the recording is lost; no
 * report when another program holds the buffer). */
MORIX_API int16_t DB_PUT_EVENT_STOP(void);
/* Starts reading the body of macro mdex and takes the event buffer: fresh nonzero at level 0 (which
 * drops this process's recording not yet defined), else in place of the current level. 1, or 0. */
MORIX_API int16_t DB_GET_EVENT_START(int16_t mdex, int16_t fresh);
/* The type (EVT_*) of the next event, with its data length in *count (count may be null); asked
 * again before DB_GET_EVENT_NEXT it gives the same. -1 when none can be read (7125 pushed). */
MORIX_API int16_t DB_GET_EVENT_TYPE(int16_t *count);
/* Takes the data of the event DB_GET_EVENT_TYPE gave into buffer (EVT_DATA_MAX bytes; null skips
 * it) and returns its length; 0 at EVT_END, where the stream stays; -1 (7125 pushed) on failure. */
MORIX_API int16_t DB_GET_EVENT_NEXT(void *buffer);
/* Goes back to the first event of the current level, for a repeat. 1, or 0 (7140). */
MORIX_API int16_t DB_GET_EVENT_RESET(void);
/* Ends reading and lets go of the event buffer: 1; 0, unreported, if another program holds it. */
MORIX_API int16_t DB_GET_EVENT_STOP(void);
/* Branches: reads macro mdex one level deeper and keeps the place in the current level. 1, or 0
 * (7061 at the eighth level; else as DB_GET_EVENT_START). */
MORIX_API int16_t DB_MACRO_STACK_PUSH(int16_t mdex);
/* Ends the current level and goes on in the outer one just after its branch event. Returns the
 * outer level's entry number; MDEX_NONE at level 0 or when it cannot be read (7140). */
MORIX_API int16_t DB_MACRO_STACK_POP(void);

/* Lookup, matching and sorting. The matched list is the instance's: DB_MATCH and the _START
 * functions replace it, the _NEXT functions walk it. */
/* Fills the matched list, in entry order, with the entries of the MATCH_* types asked that pass one
 * of the MATCH_* tests asked (all of them with MATCH_ALL_TESTS; no test asked: every entry of those
 * types). Returns the count, or -1 on failure. */
MORIX_API int16_t DB_MATCH(uint16_t flags, KEY key, const char *appl, const char *name);
/* Orders the matched list by the SORT_* keys: by entry number with SORT_ENTRY, else by type, start,
 * size, application, key and name in that precedence. 1, or 0 when the list cannot be reached. */
MORIX_API int16_t DB_SORT(uint16_t keys);
/* The next entry number of the matched list; MDEX_NONE after the last. */
MORIX_API int16_t DB_GET_MDEX_NEXT(void);
/* Starts the walk of the matched list again at its first entry; returns 1. */
MORIX_API int16_t DB_GET_MACRO_REWIND(void);
/* Fills record with macro mdex: mdex, key, aux, names and the MACRO_UNIVERSAL bit (the caller's
 * other flag bits are kept). 1, or 0 when mdex is no macro. */
MORIX_API int16_t DB_GET_MACRO(int16_t mdex, MACRO_REC *record);
/* DB_MATCH of macros by criteria's key and names (criteria may be null), then DB_SORT(keys) unless
 * keys is 0. Returns the count, or -1 when flags is 0, nothing matched or it failed. */
MORIX_API int16_t DB_GET_MACRO_START(uint16_t flags, uint16_t keys, const MACRO_REC *criteria);
/* The next entry of the matched list, with record (may be null) filled as DB_GET_MACRO does;
 * MDEX_NONE after the last or when the record cannot be filled. */
MORIX_API int16_t DB_GET_MACRO_NEXT(MACRO_REC *record);
/* The entry number of the macro named name for application appl (empty or null: a universal one),
 * trying mdex first; MDEX_NONE when there is none. May replace the matched list. */
MORIX_API int16_t DB_MACRO_BY_NAME(int16_t mdex, const char *appl, const char *name);

/* Keys. These keep no state and take no lock: they run inside the keyboard hook for every key. */
/* Makes *key the null key: vk 0, no flags. */
MORIX_API void KEY_NUL(KEY *key);
/* 1 when key names a key (vk not 0), else 0. */
MORIX_API int16_t IS_KEY(KEY key);
/* 1 for Ctrl+Backspace with neither Shift nor Alt, else 0. */
MORIX_API int16_t IS_ZAP_KEY(KEY key);
/* Orders keys by vk, then KEY_DOWN, Shift, Ctrl, Alt and the left, middle and right buttons (a key
 * without the flag first; KEY_STATE_KEY is not compared): < 0, 0 or > 0. */
MORIX_API int16_t KEY_CMP(KEY a, KEY b);
/* vk itself for the codes 0x30 .. 0x5A (the digit and letter keys), else 0. */
MORIX_API uint16_t VK_TO_CH(uint16_t vk);
/* Makes *key the key vk pressed, with no modifier or button. KEY_STATE_KEY is set, here and in the
 * converters below, when vk is itself a button, Shift, Ctrl or Alt. */
MORIX_API void VK_TO_KEY(uint16_t vk, KEY *key);
/* The key of a keyboard hook's call: vk, pressed unless bit 31 of hook_data is set, the modifiers
 * and buttons of state. */
MORIX_API void HKMSG_TO_KEY(uint16_t vk, uint32_t hook_data, KEYSTATE state, KEY *key);
/* The key of a key or button message (WM_KEY*, WM_SYSKEY*, WM_?BUTTONDOWN and UP) with the
 * modifiers and buttons of state; any other message gives vk 0. param is not used. */
MORIX_API void VKMSG_TO_KEY(uint16_t message, uint16_t vk, uint32_t param, KEYSTATE state,
                            KEY *key);
/* The key of a journal event, as VKMSG_TO_KEY with the vk in the low byte of paramL. */
MORIX_API void JRNL_TO_KEY(EVENTMSG event, KEYSTATE state, KEY *key);
/* Sets *state to 0: no button and no modifier held. */
MORIX_API void KEYSTATE_NUL(KEYSTATE *state);
/* 0 when the two states are the same, else their difference a - b. */
MORIX_API int16_t KEYSTATE_CMP(KEYSTATE a, KEYSTATE b);
/* Reads into *state which of the three buttons and Shift, Ctrl and Alt are down now. */
MORIX_API void KEYSTATE_SYNC(KEYSTATE *state);
/* 1 when none of the three buttons and Shift, Ctrl and Alt is down, else 0. */
MORIX_API int16_t KEYSTATE_QUIET(void);

/* Key names. */
/* Writes the name of key ("G", "{F9}", "{CtrlShift-R}"; unnamed codes in hex) cut to limit
 * characters and a zero (limit + 1 bytes); returns its length, 0 and "" when memory is short. */
MORIX_API int16_t KEY_TO_TEXT(KEY key, char *buffer, int16_t limit);
/* Writes the name of hotkey function code (HK_*; NAME_UNIVERSAL gives "Universal") into buffer of
 * size bytes; returns its length, 0 and "" for an unknown code. */
MORIX_API int16_t HK_TO_TEXT(int16_t code, char *buffer, int16_t size);

/* Hotkeys. */
/* Adds a HOTKEY entry with record's key, HOTKEY_UNIVERSAL flag, appl and function (stored as none
 * when it is no HK_* code); duplicates are not checked. 1, or 0. */
MORIX_API int16_t DB_ADD_HOTKEY(const HOTKEY_REC *record);
/* Deletes hotkey mdex: its slot becomes UNUSED, its key is unbound. 1, or 0. */
MORIX_API int16_t DB_DEL_HOTKEY(int16_t mdex);
/* Fills record with hotkey mdex: mdex, key, function (MDEX_NONE when invalid) and its name, appl
 * and the HOTKEY_UNIVERSAL bit (the caller's other flag bits are kept). 1, or 0. */
MORIX_API int16_t DB_GET_HOTKEY(int16_t mdex, HOTKEY_REC *record);
/* As DB_GET_MACRO_START, of hotkeys: the name tested is criteria's name, or its function's name
 * when that is empty. Returns the count, or -1. */
MORIX_API int16_t DB_GET_HOTKEY_START(uint16_t match, uint16_t sort, const HOTKEY_REC *criteria);
/* As DB_GET_MACRO_NEXT, filling record as DB_GET_HOTKEY does. */
MORIX_API int16_t DB_GET_HOTKEY_NEXT(HOTKEY_REC *record);
/* What key does in application appl: a macro's entry number (>= 0) or a hotkey's function code
 * (HK_*), a binding for appl before a universal one; MDEX_NONE when nothing is bound (or the data
 * base is not begun), MDEX_ERROR when the bound entry cannot be read. */
MORIX_API int16_t DB_HOTKEY(KEY key, const char *appl);

/* Error reporting and questions. The error stack holds up to five entries and is shared by every
 * program of the instance. The dialog and the boxes let go of the lock while they wait. */
/* Starts a new report: the stack holds number alone, earlier entries and details dropped. Returns
 * number. */
MORIX_API int16_t MERROR(int16_t number);
/* Adds number as the newest entry (the oldest of five goes). Returns number. */
MORIX_API int16_t MERR_PUSH(int16_t number);
/* Attaches a copy of text (cut to 511 characters) to the newest entry as its detail; nothing when
 * the stack is empty. */
MORIX_API void MERR_STRING(const char *text);
/* 1 when a report is pending and no error dialog shows it, else 0. */
MORIX_API int16_t MERR_STATE(void);
/* Since 1.2. The newest pending entry's number, 0 when none; the stack is kept. */
MORIX_API int16_t MERR_NUMBER(void);
/* Shows the pending report in the dialog DLG_ERR over owner (system modal when system_modal),
 * newest entry first (one without a detail shows the file name), then empties the stack. Nothing
 * when it is empty or a dialog is up already; a plain message box when the dialog cannot open. */
MORIX_API void MERR_UP(HWND owner, int16_t system_modal);
/* The dialog procedure of DLG_ERR, which MERR_UP runs: 1 when it handled the message. */
MORIX_API int16_t MERR_PROC_ERR(HWND dialog, uint16_t message, WPARAM wparam, LPARAM lparam);
/* Kept for older callers: no effect. */
MORIX_API void MERR_BEGIN(void);
/* Kept for older callers: no effect. */
MORIX_API void MERR_END(void);
/* Reports a failed assertion: a message box, then 7021 pushed with the detail "Line <line> in
 * <file>" (cut to 49 characters). Nothing when called again while its box is up. */
MORIX_API void MASSERT(const char *file, int16_t line);
/* Asks string number in a message box of style (MB_*) with caption 7770. Returns the button pressed
 * (IDOK, IDYES, ...), IDOK when the texts cannot be loaded; the error stack is not touched. */
MORIX_API int16_t WARN_BOX(int16_t number, uint16_t style);
/* For programs without a window: writes the pending report newest entry first, one line per entry
 * ("<number> <text>", then " -- <detail>" when there is one, each ended by "\n"), cut to size - 1
 * characters and always terminated; returns the number of entries and empties the stack. */
MORIX_API int16_t MERR_TEXT(char *buffer, int16_t size);

/* Text formatting and conversion. */
/* A small sprintf: %d and %x of 16 bits, %ld and %lx of 32, %f of a double (fixed point), any other
 * character after % as itself; arguments holds the values one after another (morix::SpfArgs).
 * Writes at most 179 characters and a zero: output holds 180 bytes. */
MORIX_API void SPF(char *output, const char *format, const void *arguments);
/* Reads text as a number (skipping spaces, commas, quotes, a leading "(" or "$", a trailing ")" or
 * "%"): OPND_LONG with the value in *result, or OPND_REAL with a float's bits. Any other text:
 * OPND_TEXT4 with up to 3 characters packed in *result, or OPND_STRING_EVENT and 0 from 4 on. */
MORIX_API int16_t STR_TO_VALUE(const char *text, int32_t *result);
/* Splits "C:\DIR\NAME.EXT" into "C:", "\DIR\", "NAME" and ".EXT"; a part missing is "". Each
 * output may be null, else holds strlen(path) + 1 bytes. */
MORIX_API void SPLIT_PATH(const char *path, char *drive, char *directory, char *name,
                          char *extension);
/* Copies count bytes from source to destination (source first); the areas may overlap. */
MORIX_API void MOVMEM(const void *source, void *destination, int16_t count);
/* Fills destination with count copies of the length bytes at pattern (length * count bytes). */
MORIX_API void REPMEM(void *destination, const void *pattern, int16_t length, int16_t count);

/* Window placement, busy cursor and debug entry points. */
/* Stores window's left and top in placement[0] and [1], and with count > 1 its right and bottom in
 * placement[2] and [3]. */
MORIX_API void SAVE_POSITION(HWND window, int16_t *placement, int16_t count);
/* Moves window to a placement SAVE_POSITION stored (count 1 keeps its size); nothing when
 * placement[0] is -1. */
MORIX_API void SET_POSITION(HWND window, const int16_t *placement, int16_t count);
/* Nonzero shows the busy cursor, 0 takes one "on" back: the cursor returns once every "on" has had
 * its "off" (extra ones are ignored). The count is the instance's. */
MORIX_API void HOUR_GLASS(int16_t on);
/* Kept for older callers, as are the four below: no effect. */
MORIX_API void DBG_DUMP(void);
/* No effect. */
MORIX_API void DBG_SET(int16_t a, int16_t b, int16_t c);
/* The debug state word, which nothing sets: 0. */
MORIX_API int16_t DBG_STATE(void);
/* No effect. */
MORIX_API void DBG_STR(int32_t value);
/* No effect; returns 0. */
MORIX_API int16_t MSG_NAME(int16_t a, int16_t b, int16_t c);

MORIX_EXTERN_C_END

/* The C++ helper needs C++17; C and older C++ programs see the exports alone. */
#if defined(__cplusplus) && __cplusplus >= 201703L
#include <cstring>
#include <type_traits>
namespace morix {
/* Builds the argument block of SPF from C++ values: int16_t/uint16_t for %d and %x,
 * int32_t/uint32_t for %ld and %lx, double for %f, laid out one after another as the formatter
 * consumes them. */
class SpfArgs {
 public:
  template <typename... T>
  explicit SpfArgs(T... values) {
    (append(values), ...);
  }
  const void *data() const { return bytes_; }

 private:
  template <typename T>
  void append(T value) {
    static_assert(std::is_arithmetic_v<T>, "SPF takes numbers");
    /* A float would be laid out as 4 bytes that %ld reads as an integer: only double for %f. */
    static_assert(
        (std::is_integral_v<T> && (sizeof(T) == 2 || sizeof(T) == 4)) || std::is_same_v<T, double>,
        "use int16_t, uint16_t, int32_t, uint32_t or double");
    if (used_ + sizeof(T) > sizeof(bytes_)) return;
    std::memcpy(bytes_ + used_, &value, sizeof(T));
    used_ += sizeof(T);
  }
  unsigned char bytes_[256] = {};
  unsigned used_ = 0;
};
}  // namespace morix
#endif

#endif
