#include "controller/listing.h"

#include <morix/events.h>
#include <morix/mfile.h>
#include <morix/morixdb.h>

#include <cstring>
#include <string>

#include "controller/printable.h"
#include "controller/session.h"
#include "platform/text.h"
#include "viewer/event_text.h"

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

namespace {

// The fields of one entry that its type gives a meaning.
struct EntryFields {
  int16_t number = 0;
  std::string type;
  bool range = false;  // start and size
  bool events = false;
  bool names = false;  // key, application, universal and name
  ENTRY e{};
  std::string key, appl, name;
};

EntryFields fields_of(int16_t n, const ENTRY &e) {
  EntryFields f;
  f.number = n;
  f.e = e;
  f.type = type_name(e.type);
  switch (e.type) {
    case ENTRY_FREE:
      f.range = true;
      break;
    case ENTRY_MACRO:
      f.range = f.events = f.names = true;
      break;
    case ENTRY_HOTKEY:
      f.names = true;
      break;
    case ENTRY_UNUSED:
      break;  // a slot waiting to be reused: whatever else it holds is what it held before
    default:
      f.type = std::to_string(e.type);
      break;
  }
  if (f.names) {
    char key[65] = "", appl[17] = "", name[97] = "";
    KEY_TO_TEXT(e.key, key, 64);
    DB_GET_NAME(e.appl, appl, 16);
    DB_GET_NAME(e.name, name, 96);
    f.key = key;
    f.appl = appl;
    f.name = name;
  }
  return f;
}

void print_text_row(std::FILE *out, const EntryFields &f) {
  const ENTRY &e = f.e;
  if (e.type == ENTRY_UNUSED) {
    std::fprintf(out, "%5d %s\n", f.number, f.type.c_str());
    return;
  }
  if (e.type == ENTRY_FREE) {
    std::fprintf(out, "%5d %-7s %7d %6d\n", f.number, f.type.c_str(), e.start, e.size);
    return;
  }
  if (e.type != ENTRY_MACRO && e.type != ENTRY_HOTKEY) {
    // Of no type the library knows: all of it, for whoever looks into the damage.
    char key[65] = "";
    KEY_TO_TEXT(e.key, key, 64);
    std::fprintf(out, "%5d %-7s %7d %6d %5u %-16s %-17s\n", f.number, "?", e.start, e.size, e.evts,
                 "", key);
    return;
  }
  char appl[17] = "";
  if (e.attr & ATTR_UNIVERSAL)
    DB_GET_NAME(NAME_UNIVERSAL, appl, 16);
  else
    std::snprintf(appl, sizeof appl, "%s", f.appl.c_str());
  if (e.type == ENTRY_HOTKEY)
    std::fprintf(out, "%5d %-7s %7s %6s %5s %-16s %-17s %s\n", f.number, f.type.c_str(), "", "", "",
                 printable(appl).c_str(), f.key.c_str(), printable(f.name).c_str());
  else
    std::fprintf(out, "%5d %-7s %7d %6d %5u %-16s %-17s %s\n", f.number, f.type.c_str(), e.start,
                 e.size, e.evts, printable(appl).c_str(), f.key.c_str(), printable(f.name).c_str());
}

void print_tsv_row(std::FILE *out, const EntryFields &f) {
  const ENTRY &e = f.e;
  const std::string start = f.range ? std::to_string(e.start) : "";
  const std::string size = f.range ? std::to_string(e.size) : "";
  const std::string events = f.events ? std::to_string(e.evts) : "";
  const char *universal = !f.names ? "" : (e.attr & ATTR_UNIVERSAL) ? "yes" : "no";
  std::fprintf(out, "%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", f.number, f.type.c_str(), start.c_str(),
               size.c_str(), events.c_str(), printable(f.appl).c_str(), universal,
               printable(f.key).c_str(), printable(f.name).c_str());
}

std::string json_row(const EntryFields &f) {
  const ENTRY &e = f.e;
  std::string row = "{\"entry\":" + std::to_string(f.number) + ",\"type\":" + json_string(f.type);
  if (f.range)
    row += ",\"start\":" + std::to_string(e.start) + ",\"size\":" + std::to_string(e.size);
  if (f.events) row += ",\"events\":" + std::to_string(e.evts);
  if (f.names) {
    row += ",\"key\":" + json_string(f.key) + ",\"appl\":" + json_string(f.appl);
    row += std::string(",\"universal\":") + ((e.attr & ATTR_UNIVERSAL) ? "true" : "false");
    row += ",\"name\":" + json_string(f.name);
  }
  return row + "}";
}

}  // namespace

std::string json_string(std::string_view bytes) {
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += ch;
        } else {
          out += plat::format("\\u%04x", c);
        }
    }
  }
  return out + "\"";
}

void print_entries(std::FILE *out, ListFormat format) {
  if (format == ListFormat::Text)
    std::fprintf(out, "%5s %-7s %7s %6s %5s %-16s %-17s %s\n", "#", "Type", "Start", "Size", "Evts",
                 "Appl", "Key", "Name");
  else if (format == ListFormat::Tsv)
    std::fprintf(out, "entry\ttype\tstart\tsize\tevents\tappl\tuniversal\tkey\tname\n");
  else
    std::fprintf(out, "[");
  const int16_t count = DB_GET_MAX_MDEX();
  bool first = true;
  for (int16_t n = 0; n < count; ++n) {
    ENTRY e{};
    if (!DB_GET_ENTRY(n, &e)) continue;
    const EntryFields f = fields_of(n, e);
    if (format == ListFormat::Text)
      print_text_row(out, f);
    else if (format == ListFormat::Tsv)
      print_tsv_row(out, f);
    else
      std::fprintf(out, "%s\n%s", first ? "" : ",", json_row(f).c_str());
    first = false;
  }
  if (format == ListFormat::Json) std::fprintf(out, "\n]\n");
}

bool print_events(std::FILE *out, int16_t mdex, std::vector<std::string> *launches) {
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
    if (type == EVT_LAUNCH && launches && count >= 1) {
      const char *command = reinterpret_cast<const char *>(data + 1);
      launches->emplace_back(command, strnlen(command, static_cast<size_t>(count - 1)));
    }
    if (type == EVT_END) break;
  }
  DB_GET_EVENT_STOP();
  return ok;
}

bool macro_launches(int16_t mdex, std::vector<std::string> *commands) {
  if (!DB_GET_EVENT_START(mdex, 1)) return false;
  bool ok = true;
  for (;;) {
    int16_t count = 0;
    const int16_t type = DB_GET_EVENT_TYPE(&count);
    if (type < 0) {
      ok = false;
      break;
    }
    if (type == EVT_END) break;
    unsigned char data[EVT_DATA_MAX + 1] = {};
    if (DB_GET_EVENT_NEXT(data) < 0) {
      ok = false;
      break;
    }
    // The flags byte, then the command up to its zero or the end of the data.
    if (type == EVT_LAUNCH && count >= 1) {
      const char *command = reinterpret_cast<const char *>(data + 1);
      commands->emplace_back(command, strnlen(command, static_cast<size_t>(count - 1)));
    }
  }
  DB_GET_EVENT_STOP();
  return ok;
}

}  // namespace morix::controller
