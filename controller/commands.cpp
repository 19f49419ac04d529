// morix new, ls, show, rm, rename and set.
#include "controller/commands.h"

#include <morix/morixdb.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "controller/key_names.h"
#include "controller/listing.h"
#include "controller/macro_body.h"
#include "controller/macro_choice.h"
#include "controller/messages.h"
#include "controller/options.h"
#include "controller/printable.h"
#include "controller/recording.h"
#include "controller/session.h"

namespace morix::controller {

// Command bodies that each do one bracketed piece of work on a macro file: CommandLine settles
// help and usage errors first, begin_file opens the file, data base calls act on it, and end_file
// closes it on each path after a successful begin. Commands for one macro reach it through
// open_chosen_macro, which returns an entry number with the file still begun, or MDEX_NONE with
// nothing left to end. rename and set edit a copy of the macro's record, test it with no_double,
// then hand it to change_macro, which writes it and ends the file. wants_help stands apart and
// scans raw arguments.
bool wants_help(const Args &args) {
  for (const auto &a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

int cmd_new(const Args &args) {
  static const char kHelp[] =
      "usage: morix new FILE\n"
      "  Creates a new macro file with the default hotkeys; an existing FILE is left alone.\n";
  CommandLine line("new", kHelp, args, {});
  if (!line.ok() || !line.expect_operands(1, 1)) return line.exit_code();
  // Beginning with Open::New does all the work, the default hotkeys included; nothing is added
  // before end_file. A failed begin leaves nothing to end.
  if (!begin_file(line.operands()[0], Open::New)) return 1;
  end_file();
  return 0;
}

int cmd_ls(const Args &args) {
  static const char kHelp[] =
      "usage: morix ls [--format text|tsv|json] [--all] [--headers] FILE\n"
      "  Prints the macros of a macro file and the hotkeys the person made or changed.\n"
      "  --all                every entry: also the ten hotkeys every new file has, the free\n"
      "                       space and the unused slots\n"
      "  --headers            the file's three headers first (with --format text)\n"
      "  --format text        a table for people (the default)\n"
      "  --format tsv         one line per entry, tab-separated, under a header line of the\n"
      "                       fields\n"
      "  --format json        a JSON array of one object per entry, one entry a line\n"
      "  The fields, in this order: entry (its number, which commands take as #N), type (MACRO,\n"
      "  HOTKEY, FREE, UNUSED, or the number of a type the format does not know), start and size\n"
      "  (MACRO and FREE), events (MACRO), and for MACRO and HOTKEY entries appl (the application\n"
      "  name stored), universal, key (as KEY_TO_TEXT writes it, empty for none) and name (a\n"
      "  hotkey's name is its function). An UNUSED entry has its number and type alone. Names\n"
      "  are read as UTF-8 where they are valid UTF-8, else as Latin-1. In tsv a field a type\n"
      "  does not have is empty, universal is yes or no, and control characters and backslashes\n"
      "  are written \\t, \\n, \\r, \\\\ or \\xNN; in json such fields are left out and every\n"
      "  character but printable ASCII is escaped (\\u00e9).\n";
  CommandLine line("ls", kHelp, args, {{"format", true}, {"all"}, {"headers"}});
  if (!line.ok()) return line.exit_code();
  ListFormat format = ListFormat::Text;
  for (const GivenOption &o : line.options()) {
    size_t which = 0;
    // Only format carries a value to parse here; all and headers are asked for with has() below.
    if (o.name != "format") continue;
    if (!line.choice(o, {"text", "tsv", "json"}, &which)) return line.exit_code();
    // The position in the list of words becomes the enumerator, so the words must stay in the
    // order of ListFormat: tsv is at position 1.
    format = static_cast<ListFormat>(which);
  }
  // Tested after the loop, so the order on the command line does not matter: --headers before or
  // after --format json is refused alike.
  if (line.has("headers") && format != ListFormat::Text)
    return line.wrong("--headers goes with --format text");
  if (!line.expect_operands(1, 1)) return line.exit_code();
  if (!begin_file(line.operands()[0], Open::Existing)) return 1;
  if (line.has("headers")) {
    print_headers(stdout);
    std::printf("\n");
  }
  print_entries(stdout, format, line.has("all"));
  end_file();
  return 0;
}

namespace {

// Opens FILE and finds the macro the choice names; returns its entry number, or MDEX_NONE after
// saying why (the file is then ended again).
int16_t open_chosen_macro(const std::string &file, const MacroChoice &choice) {
  if (!begin_file(file, Open::Existing)) return MDEX_NONE;
  const int16_t m = chosen_macro(choice, file);
  // Callers end the file only when they get an entry number, so a choice that finds nothing has to
  // end it here, or it would stay begun.
  if (m == MDEX_NONE) end_file();
  return m;
}

// The same, with the macro's record in *rec.
int16_t open_macro_record(const std::string &file, const MacroChoice &choice, MACRO_REC *rec) {
  const int16_t m = open_chosen_macro(file, choice);
  // open_chosen_macro has left no file begun in this case, unlike the failed read below, which
  // must end the file itself.
  if (m == MDEX_NONE) return MDEX_NONE;
  if (!DB_GET_MACRO(m, rec)) {
    report_errors("cannot read the macro");
    end_file();
    return MDEX_NONE;
  }
  return m;
}

// The macro would double another of its application: refused, the data base's message below.
bool refuse_double(uint16_t message, const MACRO_REC &rec, int16_t other) {
  // MSG_7850 is the clash of keys; the other message passed here is the clash of names. The result
  // is always false, so no_double can return the refusal directly.
  const std::string what = message == MSG_7850 ? "the key " + key_text(rec.key)
                                               : "the name \"" + printable(rec.name) + "\"";
  const std::string taken_by = macro_phrase(other);
  MERROR(static_cast<int16_t>(message));
  // The text from key_text is a temporary that lasts only to the end of this statement, so its
  // pointer is good for this call alone.
  MERR_STRING(message == MSG_7850 ? key_text(rec.key).c_str() : rec.name);
  report_below(what + " is taken by " + taken_by + "; nothing is changed");
  return false;
}

// No other macro of the application has the key or the name of rec; says so when one has.
bool no_double(const MACRO_REC &rec, int16_t self, bool key, bool name) {
  // Both searches include the application, so the same key or name in two different applications
  // is no clash.
  const uint16_t same_appl = MATCH_APPL | MATCH_ALL_TESTS;
  int16_t other = MDEX_NONE;
  // A record with vk 0 has no key and skips this search; otherwise keyless macros would count as
  // doubles of each other. The key goes first: when both key and name are taken, only the key is
  // reported.
  if (key && rec.key.vk != 0 &&
      (other = other_macro_with(MATCH_KEY | same_appl, rec, self)) != MDEX_NONE)
    return refuse_double(MSG_7850, rec, other);
  if (name && (other = other_macro_with(MATCH_NAME | same_appl, rec, self)) != MDEX_NONE)
    return refuse_double(MSG_7855, rec, other);
  return true;
}

// Needs the file begun and m taken from it, and ends the file whether or not the write succeeds,
// so callers must not end it again. The whole record is written, which is why set can use this for
// the key and the application as well as rename for the name.
int change_macro(int16_t m, const MACRO_REC &rec, const MacroChoice &choice) {
  int rc = 0;
  if (!DB_REN_MACRO(m, &rec)) {
    report_errors("cannot change " + described(choice) + " in " + printable(current_file()),
                  file_reason(current_file(), Use::Write));
    rc = 1;
  }
  end_file();
  return rc;
}

}  // namespace

int cmd_show(const Args &args) {
  const std::string help = std::string(
                               "usage: morix show FILE NAME [--appl NAME | --universal]\n"
                               "  Prints the events of the macro, one a line, and then "
                               "every program its launch\n"
                               "  events start.\n") +
                           kChoiceHelp;
  CommandLine line("show", help.c_str(), args, {{"appl", true}, {"universal"}});
  MacroChoice choice;
  // The order matters: read_choice looks at operand 1, the NAME, so expect_operands must have
  // found two operands first.
  if (!line.ok() || !line.expect_operands(2, 2) || !read_choice(line, 1, &choice))
    return line.exit_code();
  const int16_t m = open_chosen_macro(line.operands()[0], choice);
  if (m == MDEX_NONE) return 1;
  std::vector<std::string> launches;
  int rc = 0;
  MACRO_REC rec{};
  // print_events collects the launches while it prints, so one pass over the events serves both
  // lists. A failed read prints no launch summary, since "launches: none" could then be untrue.
  if (!DB_GET_MACRO(m, &rec) || !print_events(stdout, m, &launches)) {
    report_errors("cannot read the macro's events");
    rc = 1;
  } else {
    print_launch_lines(stdout, m, rec.name, launches);
    if (launches.empty()) std::printf("launches: none\n");
  }
  end_file();
  return rc;
}

int cmd_rm(const Args &args) {
  const std::string help = std::string(
                               "usage: morix rm FILE NAME [--appl NAME | --universal]\n"
                               "  Deletes the macro and rearranges the file.\n") +
                           kChoiceHelp;
  CommandLine line("rm", help.c_str(), args, {{"appl", true}, {"universal"}});
  MacroChoice choice;
  if (!line.ok() || !line.expect_operands(2, 2) || !read_choice(line, 1, &choice))
    return line.exit_code();
  const std::string &file = line.operands()[0];
  const int16_t m = open_chosen_macro(file, choice);
  if (m == MDEX_NONE) return 1;
  int rc = 0;
  if (!DB_DEL_MACRO(m, 1)) {
    // The message describes the macro by the choice the person typed, so no record has to be read
    // before deleting.
    report_errors("cannot delete " + described(choice) + " from " + printable(file),
                  file_reason(file, Use::Write));
    rc = 1;
  }
  end_file();
  return rc;
}

int cmd_rename(const Args &args) {
  const std::string help =
      std::string(
          "usage: morix rename FILE NAME NEWNAME [--appl NAME | --universal]\n"
          "  Renames the macro. A name that another macro of the same application has is\n"
          "  refused (exit code 1).\n") +
      kChoiceHelp;
  CommandLine line("rename", help.c_str(), args, {{"appl", true}, {"universal"}});
  MacroChoice choice;
  if (!line.ok() || !line.expect_operands(3, 3)) return line.exit_code();
  // Refused before the file is begun; the check for three operands above makes index 2 valid.
  if (line.operands()[2].empty()) return line.wrong("NEWNAME is empty");
  if (!read_choice(line, 1, &choice)) return line.exit_code();
  MACRO_REC rec{};
  const int16_t m = open_macro_record(line.operands()[0], choice, &rec);
  if (m == MDEX_NONE) return 1;
  // The name is fitted before no_double runs, so the comparison uses the name that would be stored
  // and not the one typed.
  const std::string name = fit_macro_name(line.operands()[2]);
  std::snprintf(rec.name, sizeof rec.name, "%s", name.c_str());
  // Only the name is tested, because the key and the application stay as they were.
  if (!no_double(rec, m, false, true)) {
    end_file();
    return 1;
  }
  return change_macro(m, rec, choice);
}

int cmd_set(const Args &args) {
  const std::string help =
      std::string(
          "usage: morix set FILE NAME [--key KEY | --no-key] [--appl NAME | --universal]\n"
          "  Changes the macro key or the application of the macro; its events stay.\n"
          "  --key KEY            the macro key: F9, Ctrl+Shift+M, {AltCtrl-G} ... (see morix(1))\n"
          "  --no-key             no macro key: the macro plays only by name\n"
          "  --appl NAME          the application it plays in (1 to 16 characters, kept in "
          "capitals)\n"
          "  --universal          a macro for every application\n"
          "  A key or name that another macro of the same application has is refused (exit code "
          "1).\n") +
      kSetChoiceHelp;
  CommandLine line("set", help.c_str(), args,
                   {{"key", true},
                    {"no-key"},
                    {"appl", true},
                    {"universal"},
                    {"of-appl", true},
                    {"of-universal"}});
  if (!line.ok()) return line.exit_code();
  // An empty optional means the key was not mentioned, while --no-key stores a zero KEY in it. The
  // two must stay distinct: the first keeps the macro's key, the second removes it.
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
      appl = stored_appl(o.value);
    } else if (o.name == "universal") {
      universal = true;
    }
  }
  // Both options write to the same variable, so after the loop only has() can tell that both were
  // given.
  if (line.has("key") && line.has("no-key"))
    return line.wrong("--key and --no-key exclude each other");
  if (appl && universal) return line.wrong("--appl and --universal exclude each other");
  if (!line.expect_operands(2, 2)) return line.exit_code();
  // The --of- options do not count as a change; they only pick the macro.
  if (!key && !appl && !universal)
    return line.wrong("nothing to change: give --key, --no-key, --appl or --universal");
  MacroChoice choice;
  // Here --appl and --universal give the new application, so read_choice is told to take the
  // present one from options of other names.
  choice.appl_option = "--of-appl";
  choice.universal_option = "--of-universal";
  if (!read_choice(line, 1, &choice)) return line.exit_code();
  MACRO_REC rec{};
  const int16_t m = open_macro_record(line.operands()[0], choice, &rec);
  if (m == MDEX_NONE) return 1;
  // rec holds the stored record, so whatever was not asked for is written back unchanged.
  if (key) rec.key = *key;
  if (appl) {
    std::snprintf(rec.appl, sizeof rec.appl, "%s", appl->c_str());
    // The name and the flag change together; a universal macro given an application would
    // otherwise still be marked universal.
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
  return change_macro(m, rec, choice);
}

}  // namespace morix::controller
