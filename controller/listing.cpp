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

// Padded with blanks to width characters (a name in UTF-8 has more bytes than characters).
std::string padded(const std::string &text, size_t width) {
  size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

// The hotkeys every new file receives (Ctrl+Shift and a letter, universal), by function.
struct BuiltIn {
  uint16_t letter;
  int16_t function;
};
constexpr BuiltIn kBuiltIn[] = {
    {'I', HK_IGNORE_NEXT},      {'C', HK_CONTROL_BOX},  {'D', HK_DISCARD},
    {'B', HK_PLAYBACK_OPTIONS}, {'W', HK_POPUP_WINDOW}, {'M', HK_MACRO_LIST},
    {'E', HK_RECORD_OPTIONS},   {'R', HK_RECORD},       {'S', HK_SUSPEND},
    {'L', HK_STATUS_LETTERS},
};

bool built_in(const ENTRY &e) {
  if (e.type != ENTRY_HOTKEY || e.attr != ATTR_UNIVERSAL ||
      e.key.flags != (KEY_SHIFT | KEY_CTRL | KEY_DOWN))
    return false;
  char appl[17] = "";
  if (DB_GET_NAME(e.appl, appl, 16) != 0 && appl[0] != 0) return false;
  for (const BuiltIn &b : kBuiltIn)
    if (b.letter == e.key.vk && b.function == e.name) return true;
  return false;
}

// What ls shows without --all: the macros, and the hotkeys the person made or changed.
bool persons_own(const ENTRY &e) {
  return e.type == ENTRY_MACRO || (e.type == ENTRY_HOTKEY && !built_in(e));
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
    std::fprintf(out, "%5d %-7s %7s %6s %5s %s %-17s %s\n", f.number, f.type.c_str(), "", "", "",
                 padded(listed_name(appl), 16).c_str(), f.key.c_str(), listed_name(f.name).c_str());
  else
    std::fprintf(out, "%5d %-7s %7d %6d %5u %s %-17s %s\n", f.number, f.type.c_str(), e.start,
                 e.size, e.evts, padded(listed_name(appl), 16).c_str(), f.key.c_str(),
                 listed_name(f.name).c_str());
}

void print_tsv_row(std::FILE *out, const EntryFields &f) {
  const ENTRY &e = f.e;
  const std::string start = f.range ? std::to_string(e.start) : "";
  const std::string size = f.range ? std::to_string(e.size) : "";
  const std::string events = f.events ? std::to_string(e.evts) : "";
  const char *universal = !f.names ? "" : (e.attr & ATTR_UNIVERSAL) ? "yes" : "no";
  std::fprintf(out, "%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", f.number, f.type.c_str(), start.c_str(),
               size.c_str(), events.c_str(), listed_name(f.appl).c_str(), universal,
               listed_name(f.key).c_str(), listed_name(f.name).c_str());
}

std::string json_row(const EntryFields &f) {
  const ENTRY &e = f.e;
  std::string row = "{\"entry\":" + std::to_string(f.number) + ",\"type\":" + json_string(f.type);
  if (f.range)
    row += ",\"start\":" + std::to_string(e.start) + ",\"size\":" + std::to_string(e.size);
  if (f.events) row += ",\"events\":" + std::to_string(e.evts);
  if (f.names) {
    row += ",\"appl\":" + json_string(f.appl);
    row += std::string(",\"universal\":") + ((e.attr & ATTR_UNIVERSAL) ? "true" : "false");
    row += ",\"key\":" + json_string(f.key) + ",\"name\":" + json_string(f.name);
  }
  return row + "}";
}

}  // namespace

std::string json_string(std::string_view bytes) {
  std::string out = "\"";
  for (const char32_t c : name_characters(bytes)) {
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
          out += static_cast<char>(c);
        } else if (c > 0xFFFF) {
          // Beyond the Basic Multilingual Plane: a surrogate pair, as JSON writes it.
          const uint32_t v = static_cast<uint32_t>(c) - 0x10000;
          out += plat::format("\\u%04x\\u%04x", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
        } else {
          out += plat::format("\\u%04x", static_cast<unsigned>(c));
        }
    }
  }
  return out + "\"";
}

void print_entries(std::FILE *out, ListFormat format, bool all) {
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
    if (!all && !persons_own(e)) continue;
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

void print_launch_lines(std::FILE *out, int16_t mdex, const std::string &name,
                        const std::vector<std::string> &launches) {
  for (const std::string &l : launches)
    std::fprintf(out, "launch: macro \"%s\" (entry %d) starts \"%s\"\n", printable(name).c_str(),
                 mdex, printable(l).c_str());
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
