// morix new, ls, show, rm, rename and set.
#include "controller/commands.h"

#include <morix/morixdb.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "controller/key_names.h"
#include "controller/listing.h"
#include "controller/macro_body.h"
#include "controller/options.h"
#include "controller/recording.h"
#include "controller/session.h"

namespace morix::controller {

bool wants_help(const Args &args) {
  for (const auto &a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

int usage(const char *text, const Args &args) {
  bool help = wants_help(args);
  std::fputs(text, help ? stdout : stderr);
  return help ? 0 : 2;
}

int cmd_new(const Args &args) {
  static const char kHelp[] =
      "usage: morix new FILE\n"
      "  Creates a new macro file with the default hotkeys; an existing FILE is left alone.\n";
  CommandLine line("new", kHelp, args, {});
  if (!line.ok() || !line.expect_operands(1, 1)) return line.exit_code();
  if (!begin_file(line.operands()[0], Open::New)) return 1;
  end_file();
  return 0;
}

int cmd_ls(const Args &args) {
  static const char kHelp[] =
      "usage: morix ls [--format text|tsv|json] FILE\n"
      "  Prints the headers and every entry of a macro file.\n"
      "  --format text        a table for people, after the three headers (the default)\n"
      "  --format tsv         one line per entry, tab-separated, under a header line of the "
      "fields\n"
      "  --format json        a JSON array of one object per entry, one entry a line\n"
      "  The fields: entry (its number), type (MACRO, HOTKEY, FREE, UNUSED, or the number of a\n"
      "  type the format does not know), start and size (MACRO and FREE), events (MACRO), and\n"
      "  for MACRO and HOTKEY entries key (as KEY_TO_TEXT writes it, empty for none), appl (the\n"
      "  application name stored), universal and name (a hotkey's name is its function). An\n"
      "  UNUSED entry has its number and type alone. In tsv a field a type does not have is\n"
      "  empty, universal is yes or no, and control characters, backslashes and bytes that are\n"
      "  not UTF-8 are written \\t, \\n, \\r, \\\\ or \\xNN; in json such fields are left out and\n"
      "  names are strings of their bytes read as Latin-1, everything but printable ASCII\n"
      "  escaped (\\u00e9 for the byte 0xE9).\n";
  CommandLine line("ls", kHelp, args, {{"format", true}});
  if (!line.ok()) return line.exit_code();
  ListFormat format = ListFormat::Text;
  for (const GivenOption &o : line.options()) {
    size_t which = 0;
    if (!line.choice(o, {"text", "tsv", "json"}, &which)) return line.exit_code();
    format = static_cast<ListFormat>(which);
  }
  if (!line.expect_operands(1, 1)) return line.exit_code();
  if (!begin_file(line.operands()[0], Open::Existing)) return 1;
  if (format == ListFormat::Text) {
    print_headers(stdout);
    std::printf("\n");
  }
  print_entries(stdout, format);
  end_file();
  return 0;
}

namespace {

// Opens FILE and finds the macro called NAME; returns its entry number, or MDEX_NONE after saying
// why (the file is then ended again).
int16_t open_named_macro(const std::string &file, const std::string &name) {
  if (!begin_file(file, Open::Existing)) return MDEX_NONE;
  const std::string fitted = fit_macro_name(name);
  int unreadable = 0;
  const int16_t m = macro_called(fitted, &unreadable);
  if (m == MDEX_NONE && unreadable > 0) {
    // A name that could not be read may be the one asked for: not "no macro called".
    report_errors("cannot look for macro \"" + printable(fitted) +
                  "\": " + std::to_string(unreadable) +
                  (unreadable == 1 ? " entry cannot" : " entries cannot") + " be read");
    end_file();
  } else if (m == MDEX_NONE) {
    std::fprintf(stderr, "morix: no macro called \"%s\"\n", printable(fitted).c_str());
    end_file();
  }
  return m;
}

// The same, with the macro's record in *rec.
int16_t open_macro_record(const std::string &file, const std::string &name, MACRO_REC *rec) {
  const int16_t m = open_named_macro(file, name);
  if (m == MDEX_NONE) return MDEX_NONE;
  if (!DB_GET_MACRO(m, rec)) {
    report_errors("cannot read the macro");
    end_file();
    return MDEX_NONE;
  }
  return m;
}

// The macro would double another of its application: refused with the data base's message.
bool refuse_double(uint16_t message, const MACRO_REC &rec, int16_t other, const char *what) {
  MERROR(static_cast<int16_t>(message));
  MERR_STRING(message == MSG_7850 ? key_text(rec.key).c_str() : rec.name);
  report_errors(std::string("the ") + what + " is taken by macro " + std::to_string(other) +
                " of the same application; nothing is changed");
  return false;
}

// No other macro of the application has the key or the name of rec; says so when one has.
bool no_double(const MACRO_REC &rec, int16_t self, bool key, bool name) {
  const uint16_t same_appl = MATCH_APPL | MATCH_ALL_TESTS;
  int16_t other = MDEX_NONE;
  if (key && rec.key.vk != 0 &&
      (other = other_macro_with(MATCH_KEY | same_appl, rec, self)) != MDEX_NONE)
    return refuse_double(MSG_7850, rec, other, "key");
  if (name && (other = other_macro_with(MATCH_NAME | same_appl, rec, self)) != MDEX_NONE)
    return refuse_double(MSG_7855, rec, other, "name");
  return true;
}

int change_macro(int16_t m, const MACRO_REC &rec, const std::string &name) {
  int rc = 0;
  if (!DB_REN_MACRO(m, &rec)) {
    report_errors("cannot change \"" + printable(name) + "\" in " + printable(current_file()),
                  file_reason(current_file(), Use::Write));
    rc = 1;
  }
  end_file();
  return rc;
}

}  // namespace

int cmd_show(const Args &args) {
  static const char kHelp[] =
      "usage: morix show FILE NAME\n"
      "  Prints the events of the macro called NAME, one a line, and then every program its\n"
      "  launch events start.\n";
  CommandLine line("show", kHelp, args, {});
  if (!line.ok() || !line.expect_operands(2, 2)) return line.exit_code();
  const int16_t m = open_named_macro(line.operands()[0], line.operands()[1]);
  if (m == MDEX_NONE) return 1;
  std::vector<std::string> launches;
  int rc = 0;
  if (!print_events(stdout, m, &launches)) {
    report_errors("cannot read the macro's events");
    rc = 1;
  } else if (launches.empty()) {
    std::printf("Launches: none\n");
  } else {
    std::printf("Launches:\n");
    for (const std::string &l : launches) std::printf("  \"%s\"\n", printable(l).c_str());
  }
  end_file();
  return rc;
}

int cmd_rm(const Args &args) {
  static const char kHelp[] =
      "usage: morix rm FILE NAME\n"
      "  Deletes the macro called NAME and rearranges the file.\n";
  CommandLine line("rm", kHelp, args, {});
  if (!line.ok() || !line.expect_operands(2, 2)) return line.exit_code();
  const int16_t m = open_named_macro(line.operands()[0], line.operands()[1]);
  if (m == MDEX_NONE) return 1;
  int rc = 0;
  if (!DB_DEL_MACRO(m, 1)) {
    report_errors("cannot delete \"" + printable(line.operands()[1]) + "\" from " +
                      printable(line.operands()[0]),
                  file_reason(line.operands()[0], Use::Write));
    rc = 1;
  }
  end_file();
  return rc;
}

int cmd_rename(const Args &args) {
  static const char kHelp[] =
      "usage: morix rename FILE NAME NEWNAME\n"
      "  Renames the macro called NAME. A name that another macro of the same application has\n"
      "  is refused (exit code 1).\n";
  CommandLine line("rename", kHelp, args, {});
  if (!line.ok() || !line.expect_operands(3, 3)) return line.exit_code();
  if (line.operands()[2].empty()) return line.wrong("NEWNAME is empty");
  MACRO_REC rec{};
  const int16_t m = open_macro_record(line.operands()[0], line.operands()[1], &rec);
  if (m == MDEX_NONE) return 1;
  const std::string name = fit_macro_name(line.operands()[2]);
  std::snprintf(rec.name, sizeof rec.name, "%s", name.c_str());
  if (!no_double(rec, m, false, true)) {
    end_file();
    return 1;
  }
  return change_macro(m, rec, line.operands()[1]);
}

int cmd_set(const Args &args) {
  static const char kHelp[] =
      "usage: morix set FILE NAME [--key KEY | --no-key] [--appl NAME | --universal]\n"
      "  Changes the macro key or the application of the macro called NAME; its events stay.\n"
      "  --key KEY            the macro key: F9, Ctrl+Shift+M, {AltCtrl-G} ... (see morix(1))\n"
      "  --no-key             no macro key: the macro plays only by name\n"
      "  --appl NAME          the application it plays in (1 to 16 characters, kept in capitals)\n"
      "  --universal          a macro for every application\n"
      "  A key or name that another macro of the same application has is refused (exit code 1).\n";
  CommandLine line("set", kHelp, args, {{"key", true}, {"no-key"}, {"appl", true}, {"universal"}});
  if (!line.ok()) return line.exit_code();
  std::optional<KEY> key;
  std::optional<std::string> appl;
  bool universal = false;
  for (const GivenOption &o : line.options()) {
    if (o.name == "key") {
      KEY k{};
      if (!line.key(o, &k)) return line.exit_code();
      key = k;
    } else if (o.name == "no-key") {
      key = KEY{};
    } else if (o.name == "appl") {
      if (o.value.empty()) return line.wrong("--appl takes a name of 1 to 16 characters");
      appl = fit_appl_name(o.value);
      for (char &c : *appl)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    } else if (o.name == "universal") {
      universal = true;
    }
  }
  if (line.has("key") && line.has("no-key"))
    return line.wrong("--key and --no-key exclude each other");
  if (appl && universal) return line.wrong("--appl and --universal exclude each other");
  if (!line.expect_operands(2, 2)) return line.exit_code();
  if (!key && !appl && !universal)
    return line.wrong("nothing to change: give --key, --no-key, --appl or --universal");
  MACRO_REC rec{};
  const int16_t m = open_macro_record(line.operands()[0], line.operands()[1], &rec);
  if (m == MDEX_NONE) return 1;
  if (key) rec.key = *key;
  if (appl) {
    std::snprintf(rec.appl, sizeof rec.appl, "%s", appl->c_str());
    rec.flags &= static_cast<uint16_t>(~MACRO_UNIVERSAL);
  } else if (universal) {
    rec.appl[0] = 0;  // as record makes them: a universal macro belongs to no application
    rec.flags |= MACRO_UNIVERSAL;
  }
  // In another application the name may be taken, too.
  if (!no_double(rec, m, true, appl || universal)) {
    end_file();
    return 1;
  }
  return change_macro(m, rec, line.operands()[1]);
}

}  // namespace morix::controller
