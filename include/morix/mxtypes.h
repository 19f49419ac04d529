/* Basic types shared by every Morix interface. C-compatible. */
#ifndef MORIX_MXTYPES_H
#define MORIX_MXTYPES_H

#include <stdint.h>

/* Window and module instance handles are 16-bit values of the platform layer. */
typedef uint16_t HWND;
typedef uint16_t HINSTANCE;

/* Message parameters. lParam was 32 bits wide on the platform the system was designed for; here it
 * is pointer-wide so that it can carry a pointer (a hook's event record, a dialog's list-box text).
 * Values packed into it (sizes, key data, notification codes) still use its low 32 bits. */
typedef uint16_t WPARAM;
typedef intptr_t LPARAM;
typedef int32_t LRESULT;

#ifdef __cplusplus
#define MORIX_EXTERN_C_BEGIN extern "C" {
#define MORIX_EXTERN_C_END }
#else
#define MORIX_EXTERN_C_BEGIN
#define MORIX_EXTERN_C_END
#endif

#define MORIX_API __attribute__((visibility("default")))

#endif
