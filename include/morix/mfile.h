/* The fixed header area of a macro file (".mxm"): three header records at offsets 0, 64 and 96. */
#ifndef MORIX_MFILE_H
#define MORIX_MFILE_H

#include <morix/records.h>

#define MFILE_SIGNATURE 0x4D726978u /* stored bytes 78 69 72 4D */
#define MFILE_VERSION 0x00010100    /* the version written (DB_VERSION) */
#define MFILE_OLDEST_VERSION 0x102  /* older files are refused with 7036 */

#define MFILE_HEADER_AREA 128 /* no block, body or free piece lies below */
#define MFILE_FILE_HEADER_AT 0
#define MFILE_INDEX_HEADER_AT 64
#define MFILE_NAME_HEADER_AT 96
#define MFILE_NEW_EOF 1152 /* header area plus a 512-byte index block and a 512-byte name block */

#pragma pack(push, 1)

/* At offset 0: signature, format version, logical end and free bytes. A file whose header breaks
 * the rules is refused on opening (7033, 7036, 7075). */
typedef struct MFILE_HEADER {
  uint32_t sig;
  int32_t vers;
  uint16_t len; /* 18 */
  int32_t eof;  /* logical end of the file */
  int32_t free; /* total size of the FREE entries */
} MFILE_HEADER;

/* At offset 64: where the index block of ENTRY slots lies and how many of them are in use. */
typedef struct INDEX_HEADER {
  uint16_t len;         /* 26 */
  int32_t start;        /* file offset of the index block */
  uint16_t size;        /* its bytes */
  uint16_t entry_len;   /* 26 */
  uint16_t max_entries; /* slots the block holds */
  uint16_t num_entries; /* slots in use: DB_GET_MAX_MDEX */
  uint8_t reserved[12];
} INDEX_HEADER;

/* At offset 96: where the name block lies; names are zero-terminated texts in it, referenced by
 * their offset. */
typedef struct NAME_HEADER {
  uint16_t len;  /* 18 */
  int32_t start; /* file offset of the name block */
  uint16_t size; /* its bytes */
  uint16_t next; /* just past the last name appended at the end */
  uint8_t reserved[8];
} NAME_HEADER;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(MFILE_HEADER) == 18, "file header is 18 bytes");
static_assert(sizeof(INDEX_HEADER) == 26, "index header is 26 bytes");
static_assert(sizeof(NAME_HEADER) == 18, "name header is 18 bytes");
#endif

#endif
