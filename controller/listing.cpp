#include "controller/listing.h"

#include <morix/events.h>
#include <morix/mfile.h>
#include <morix/morixdb.h>

#include <cstring>
#include <string>

#include "controller/printable.h"
#include "controller/session.h"
#include "viewer/viewer.h"

namespace morix::controller {
namespace {

const char *type_name(uint8_t type) {
  switch (type) {
    case ENTRY_FREE:
      return "FREE";
    case ENTRY_HOTKEY:
      return "HOTKEY";
    case ENTRY_MACRO:
      return "MACRO";
    case ENTRY_UNUSED:
      return "UNUSED";
    default:
      return "?";
  }
}

}  // namespace

void print_headers(std::FILE *out) {
  char name[132];
  DB_GET_FNAME(name);
  MFILE_HEADER fh{};
  INDEX_HEADER ih{};
  NAME_HEADER nh{};
  DB_READ_MFILE(&fh, MFILE_FILE_HEADER_AT, sizeof fh);
  DB_READ_MFILE(&ih, MFILE_INDEX_HEADER_AT, sizeof ih);
  DB_READ_MFILE(&nh, MFILE_NAME_HEADER_AT, sizeof nh);
  std::fprintf(out, "Macro file: %s\n", printable(name).c_str());
  std::fprintf(out, "File header:  sig = %x, vers = %x, len = %u, eof = %d, free = %d\n", fh.sig,
               static_cast<unsigned>(fh.vers), fh.len, fh.eof, fh.free);
  std::fprintf(
      out, "Index header: len = %u, start = %d, size = %u, max_entries = %u, num_entries = %u\n",
      ih.len, ih.start, ih.size, ih.max_entries, ih.num_entries);
  std::fprintf(out, "Name header:  len = %u, start = %d, size = %u, next = %u\n", nh.len, nh.start,
               nh.size, nh.next);
}

void print_entries(std::FILE *out) {
  std::fprintf(out, "%5s %-7s %7s %6s %5s %-16s %-17s %s\n", "#", "Type", "Start", "Size", "Evts",
               "Appl", "Key", "Name");
  int16_t count = DB_GET_MAX_MDEX();
  for (int16_t n = 0; n < count; ++n) {
    ENTRY e{};
    if (!DB_GET_ENTRY(n, &e)) continue;
    char key[65] = "", appl[17] = "", name[97] = "";
    KEY_TO_TEXT(e.key, key, 64);
    if (e.type == ENTRY_MACRO || e.type == ENTRY_HOTKEY) {
      DB_GET_NAME((e.attr & ATTR_UNIVERSAL) ? NAME_UNIVERSAL : e.appl, appl, 16);
      DB_GET_NAME(e.name, name, 96);
    }
    std::fprintf(out, "%5d %-7s %7d %6d %5u %-16s %-17s %s\n", n, type_name(e.type), e.start,
                 e.size, e.evts, printable(appl).c_str(), key, printable(name).c_str());
  }
}

bool print_events(std::FILE *out, int16_t mdex) {
  if (!DB_GET_EVENT_START(mdex, 1)) return false;
  bool ok = true;
  for (;;) {
    int16_t count = 0;
    int16_t type = DB_GET_EVENT_TYPE(&count);
    if (type < 0) {
      ok = false;
      break;
    }
    unsigned char data[EVT_DATA_MAX] = {};
    if (type != EVT_END && DB_GET_EVENT_NEXT(data) < 0) {
      ok = false;
      break;
    }
    char text[fv::kEventTextLimit + 1];
    fv::event_text(type, count, data, text, fv::kEventTextLimit);
    // A journal event reads as key names and numbers the library makes ("KD:\\" for the
    // backslash key); the other kinds can carry names and text as the file holds them.
    const std::string shown = type == EVT_JOURNAL ? std::string(text) : printable(text);
    std::fprintf(out, "  %-40s type %d, %3d bytes:", shown.c_str(), type, count);
    for (int i = 0; i < count; ++i) std::fprintf(out, " %02x", data[i]);
    std::fprintf(out, "\n");
    if (type == EVT_END) break;
  }
  DB_GET_EVENT_STOP();
  return ok;
}

}  // namespace morix::controller
