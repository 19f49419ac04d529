/* MORIXDB, the macro data base library: exports.
 *
 * The library keeps one data instance for all programs of a user: the current macro file, its
 * headers, index and names, the event buffer and macro stack, the matched list, the key table, the
 * read cache, the error stack and the busy-cursor count. It lives in a shared-memory segment per
 * user named by the environment variable MORIX_INSTANCE ("private" keeps it inside the process).
 * Every export runs under the instance's lock. */
#ifndef MORIX_MORIXDB_H
#define MORIX_MORIXDB_H

#include <morix/events.h>
#include <morix/messages.h>
#include <morix/mxtypes.h>
#include <morix/records.h>

MORIX_EXTERN_C_BEGIN

/* Start-up and file access. */
MORIX_API int32_t DB_VERSION(void);
/* Names the macro file. A name of 132 bytes or more is refused (7857 reported, result 0) and the
 * file name becomes empty, so that no other file than the caller's is ever opened. */
MORIX_API int16_t DB_SET_FNAME(const char *name);
MORIX_API void DB_GET_FNAME(char *buffer); /* at least 132 bytes */
MORIX_API int16_t DB_ACCESS(int16_t mode); /* 0: exists; 2: exists and may be written; 0 = yes */
MORIX_API int16_t DB_BEGIN(int16_t spare1, int16_t spare2, int16_t buffer_size);
MORIX_API void DB_END(void);
MORIX_API int16_t DB_OPEN_MFILE(int16_t create, int16_t read_only); /* descriptor or -1 */
MORIX_API int16_t DB_READ_MFILE(void *buffer, int32_t offset, int16_t count);
/* Whether the instance holds a macro file (begun, not ended): 1, with the path the instance opens
 * it by (cut to size - 1 characters) and its device and inode as the program that loaded it found
 * them, for each pointer given; 0 when it holds none. */
MORIX_API int16_t DB_HELD_FILE(char *path, int16_t size, uint64_t *device, uint64_t *inode);

/* Index and name blocks. */
MORIX_API int16_t DB_GET_ENTRY(int16_t mdex, ENTRY *entry);
MORIX_API int16_t DB_GET_NAME(int16_t ref, char *buffer, int16_t max); /* buffer holds max + 1 */
MORIX_API int16_t DB_GET_MAX_MDEX(void);

/* Macro definitions. */
MORIX_API int16_t DB_DEFINE_MACRO(const MACRO_REC *record);
MORIX_API int16_t DB_DEL_MACRO(int16_t mdex, int16_t rearrange);
MORIX_API int16_t DB_REN_MACRO(int16_t mdex, const MACRO_REC *record);

/* Event streams and the macro stack. */
MORIX_API int16_t DB_PUT_EVENT_START(void);
MORIX_API int16_t DB_PUT_EVENT_NEXT(int16_t type, int16_t count, const void *data);
MORIX_API int16_t DB_PUT_EVENT_STOP(void);
MORIX_API int16_t DB_GET_EVENT_START(int16_t mdex, int16_t fresh);
MORIX_API int16_t DB_GET_EVENT_TYPE(int16_t *count);
MORIX_API int16_t DB_GET_EVENT_NEXT(void *buffer);
MORIX_API int16_t DB_GET_EVENT_RESET(void);
MORIX_API int16_t DB_GET_EVENT_STOP(void);
MORIX_API int16_t DB_MACRO_STACK_PUSH(int16_t mdex);
MORIX_API int16_t DB_MACRO_STACK_POP(void);

/* Lookup, matching and sorting. */
MORIX_API int16_t DB_MATCH(uint16_t flags, KEY key, const char *appl, const char *name);
MORIX_API int16_t DB_SORT(uint16_t keys);
MORIX_API int16_t DB_GET_MDEX_NEXT(void);
MORIX_API int16_t DB_GET_MACRO_REWIND(void);
MORIX_API int16_t DB_GET_MACRO(int16_t mdex, MACRO_REC *record);
MORIX_API int16_t DB_GET_MACRO_START(uint16_t flags, uint16_t keys, const MACRO_REC *criteria);
MORIX_API int16_t DB_GET_MACRO_NEXT(MACRO_REC *record);
MORIX_API int16_t DB_MACRO_BY_NAME(int16_t mdex, const char *appl, const char *name);

/* Keys. */
MORIX_API void KEY_NUL(KEY *key);
MORIX_API int16_t IS_KEY(KEY key);
MORIX_API int16_t IS_ZAP_KEY(KEY key);
MORIX_API int16_t KEY_CMP(KEY a, KEY b);
MORIX_API uint16_t VK_TO_CH(uint16_t vk);
MORIX_API void VK_TO_KEY(uint16_t vk, KEY *key);
MORIX_API void HKMSG_TO_KEY(uint16_t vk, uint32_t hook_data, KEYSTATE state, KEY *key);
MORIX_API void VKMSG_TO_KEY(uint16_t message, uint16_t vk, uint32_t param, KEYSTATE state,
                            KEY *key);
MORIX_API void JRNL_TO_KEY(EVENTMSG event, KEYSTATE state, KEY *key);
MORIX_API void KEYSTATE_NUL(KEYSTATE *state);
MORIX_API int16_t KEYSTATE_CMP(KEYSTATE a, KEYSTATE b);
MORIX_API void KEYSTATE_SYNC(KEYSTATE *state);
MORIX_API int16_t KEYSTATE_QUIET(void);

/* Key names. */
MORIX_API int16_t KEY_TO_TEXT(KEY key, char *buffer, int16_t limit); /* buffer holds limit + 1 */
MORIX_API int16_t HK_TO_TEXT(int16_t code, char *buffer, int16_t size);

/* Hotkeys. */
MORIX_API int16_t DB_ADD_HOTKEY(const HOTKEY_REC *record);
MORIX_API int16_t DB_DEL_HOTKEY(int16_t mdex);
MORIX_API int16_t DB_GET_HOTKEY(int16_t mdex, HOTKEY_REC *record);
MORIX_API int16_t DB_GET_HOTKEY_START(uint16_t match, uint16_t sort, const HOTKEY_REC *criteria);
MORIX_API int16_t DB_GET_HOTKEY_NEXT(HOTKEY_REC *record);
MORIX_API int16_t DB_HOTKEY(KEY key, const char *appl);

/* Error reporting and questions. */
MORIX_API int16_t MERROR(int16_t number);
MORIX_API int16_t MERR_PUSH(int16_t number);
MORIX_API void MERR_STRING(const char *text);
MORIX_API int16_t MERR_STATE(void);
MORIX_API int16_t MERR_NUMBER(void); /* the newest pending entry's number, 0 when none; kept */
MORIX_API void MERR_UP(HWND owner, int16_t system_modal);
MORIX_API int16_t MERR_PROC_ERR(HWND dialog, uint16_t message, WPARAM wparam, LPARAM lparam);
MORIX_API void MERR_BEGIN(void);
MORIX_API void MERR_END(void);
MORIX_API void MASSERT(const char *file, int16_t line);
MORIX_API int16_t WARN_BOX(int16_t number, uint16_t style);
/* For programs without a window: writes the pending report newest entry first, one line per entry
 * ("<number> <text>", then " -- <detail>" when there is one, each ended by "\n"), cut to size - 1
 * characters and always terminated; returns the number of entries and empties the stack. */
MORIX_API int16_t MERR_TEXT(char *buffer, int16_t size);

/* Text formatting and conversion. */
MORIX_API void SPF(char *output, const char *format, const void *arguments); /* output: 180 bytes */
MORIX_API int16_t STR_TO_VALUE(const char *text, int32_t *result);
MORIX_API void SPLIT_PATH(const char *path, char *drive, char *directory, char *name,
                          char *extension);
MORIX_API void MOVMEM(const void *source, void *destination, int16_t count);
MORIX_API void REPMEM(void *destination, const void *pattern, int16_t length, int16_t count);

/* Window placement, busy cursor and debug entry points. */
MORIX_API void SAVE_POSITION(HWND window, int16_t *placement, int16_t count);
MORIX_API void SET_POSITION(HWND window, const int16_t *placement, int16_t count);
MORIX_API void HOUR_GLASS(int16_t on);
MORIX_API void DBG_DUMP(void);
MORIX_API void DBG_SET(int16_t a, int16_t b, int16_t c);
MORIX_API int16_t DBG_STATE(void);
MORIX_API void DBG_STR(int32_t value);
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
