/* list_macros: prints the entries of a macro file, the way a C program uses MORIXDB.
 *
 * Build it with pkg-config:
 *     cc -std=c99 list_macros.c $(pkg-config --cflags --libs morixdb) -o list_macros
 * or with CMake, through find_package(Morix) (CMakeLists.txt beside this file).
 *
 * Run it on a macro file, for instance one that "morix new FILE" made:
 *     ./list_macros FILE.mxm */
#include <morix/morixdb.h>
#include <stdio.h>

/* Says what failed, then what the library reported: its error stack, one line per entry, the most
 * specific cause last. MERR_TEXT empties the stack. */
static void report(const char *what) {
  char text[2048];
  fprintf(stderr, "list_macros: %s\n", what);
  if (MERR_TEXT(text, (int16_t)sizeof text) > 0) fputs(text, stderr);
}

static const char *type_name(uint8_t type) {
  switch (type) {
    case ENTRY_MACRO:
      return "MACRO";
    case ENTRY_HOTKEY:
      return "HOTKEY";
    default:
      return "?";
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: list_macros FILE\n");
    return 2;
  }

  /* The library works on one macro file at a time: name it, then begin it. */
  if (DB_SET_FNAME(argv[1]) == 0) {
    report("the file name is too long");
    return 1;
  }
  /* DB_BEGIN makes a new macro file when there is none: a program that only reads asks first. */
  if (DB_ACCESS(0) != 0) {
    fprintf(stderr, "list_macros: %s does not exist\n", argv[1]);
    return 1;
  }
  /* The last argument is the size of the event buffer; a listing reads no events. */
  if (DB_BEGIN(0, 0, 1024) == 0) {
    report("cannot open the macro file");
    return 1;
  }

  /* The index holds macros, hotkeys and free or unused entries; entry numbers run from 0. */
  int16_t count = DB_GET_MAX_MDEX();
  for (int16_t mdex = 0; mdex < count; ++mdex) {
    ENTRY entry;
    if (DB_GET_ENTRY(mdex, &entry) == 0) continue;
    if (entry.type != ENTRY_MACRO && entry.type != ENTRY_HOTKEY) continue;

    char key[65], appl[APPL_NAME_MAX + 1], name[MACRO_NAME_MAX + 1];
    KEY_TO_TEXT(entry.key, key, (int16_t)(sizeof key - 1));
    /* Names are references into the name block. A universal entry works in every application, and
     * a hotkey's "name" is its function, which DB_GET_NAME names too. */
    DB_GET_NAME((entry.attr & ATTR_UNIVERSAL) ? NAME_UNIVERSAL : entry.appl, appl, APPL_NAME_MAX);
    DB_GET_NAME(entry.name, name, MACRO_NAME_MAX);
    printf("%4d  %-6s  %-16s  %-17s  %s\n", mdex, type_name(entry.type), appl, key, name);
  }

  /* Ends the file: whatever is pending is written, and the file is let go. */
  DB_END();
  return 0;
}
