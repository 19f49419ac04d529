// morix export, import and copy.
#include "controller/transfer.h"

#include <morix/morixdb.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "controller/key_names.h"
#include "controller/live_session.h"
#include "controller/macro_body.h"
#include "controller/macro_choice.h"
#include "controller/macro_text.h"
#include "controller/messages.h"
#include "controller/options.h"
#include "controller/printable.h"
#include "controller/recording.h"
#include "controller/session.h"

namespace morix::controller {
namespace {

// cmd_export() appends kChoiceHelp to this text, and usage_line() takes the usage shown with an
// error from it.
const char kExportHelp[] =
    "usage: morix export FILE NAME [-o TEXTFILE] [--appl NAME | --universal]\n"
    "  Writes the macro as text: its name, key, application and options, then one line for\n"
    "  each event, as the viewer shows them, with the exact values it does not show\n"
    "  (docs/macro-text.md).\n"
    "  -o, --output TEXTFILE  write to TEXTFILE instead of standard output\n";

const char kImportHelp[] =
    "usage: morix import FILE TEXTFILE [--name NAME] [--key KEY | --no-key] [--replace]\n"
    "  Defines the macro of a text that morix export wrote (or a person wrote or edited) in the\n"
    "  macro file FILE, which is made when it does not exist. TEXTFILE - reads standard input.\n"
    "  A text with a mistake is refused with its line number, and the macro file is not\n"
    "  touched. The application name is stored in capitals, as the recorder stores it.\n"
    "  --name NAME          the macro's name instead of the text's\n"
    "  --key KEY            its key instead of the text's: F9, Ctrl+Shift+M, {AltCtrl-G} or none\n"
    "  --no-key             no key (as --key none)\n"
    "  --replace            replace a macro of the same key or name for the same application\n"
    "                       (else such a macro is refused): the new one is defined and the old\n"
    "                       one deleted in one change, so that the file holds one of the two\n";

const char kCopyHelp[] =
    "usage: morix copy FILE NAME TOFILE [--name NEWNAME] [--key KEY | --no-key] [--replace]\n"
    "  Copies the macro, its events and options, into the macro file TOFILE (made when it does\n"
    "  not exist). TOFILE may be FILE itself with a --name other than NAME; the copy then has\n"
    "  the original's key unless --key or --no-key gives it another.\n"
    "  --name NEWNAME       the copy's name\n"
    "  --key KEY            the copy's key: F9, Ctrl+Shift+M, {AltCtrl-G} or none\n"
    "  --no-key             no key for the copy\n"
    "  --replace            as for morix import; within one file it replaces only the macro\n"
    "                       called NEWNAME, never the original\n";

// Texts of macros are small; anything far larger is not one.
constexpr size_t kTextLimit = 64u << 20;

// What the command line of any of the three commands gave. An unset name or key leaves the macro's
// own in place; a key that is set but zeroed means the macro gets no key.
struct Options {
  Args operands;
  std::optional<std::string> output, name;
  std::optional<KEY> key;
  bool replace = false;
  MacroChoice choice;  // of export and copy: the macro taken
};

// Reads the command line with its operands; returns -1 to go on, else the exit code (help was
// printed, or wrong usage reported). choosing: the operand NAME and --appl/--universal choose the
// macro.
int parse(const Args &args, const char *command, const std::string &help,
          std::initializer_list<OptionSpec> specs, size_t operands, bool choosing, Options *o) {
  // A return of 0 or more ends the command, and that includes 0, so callers test for code >= 0
  // rather than for nonzero.
  CommandLine line(command, help.c_str(), args, specs);
  if (!line.ok() || !line.expect_operands(operands, operands)) return line.exit_code();
  for (const GivenOption &g : line.options()) {
    if (g.name == "output") o->output = g.value;
    if (g.name == "name") o->name = g.value;
    if (g.name == "replace") o->replace = true;
    // An engaged but empty KEY, so that "no key" differs from "no option given".
    if (g.name == "no-key") o->key = KEY{};
    if (g.name == "key") {
      KEY k{};
      if (!parse_key_name(g.value, &k))
        return line.wrong(g.written + ": unknown key \"" + printable(g.value) + "\"");
      o->key = k;
    }
  }
  // Tested after the loop, so an unknown key name is reported before this conflict.
  if (line.has("key") && line.has("no-key"))
    return line.wrong("--key and --no-key exclude each other");
  // NAME is operand 1 in both export and copy; import passes choosing as false because its macro
  // comes from the text.
  if (choosing && !read_choice(line, 1, &o->choice)) return line.exit_code();
  o->operands = line.operands();
  return -1;
}

// Drops a report the data base left behind an operation that succeeded, so that the next one's
// report is its own.
void forget_reports() {
  char text[2048];
  MERR_TEXT(text, sizeof text);
}

std::string shown_name(const std::string &name) {
  return "\"" + printable(name) + "\"";
}

// Begins FILE and reads the macro the choice names into memory, its entry number in *mdex;
// returns 0 or the exit code.
int take_macro(const std::string &file, const MacroChoice &choice, Macro *m, int16_t *mdex) {
  // Nothing was begun when this fails, so it returns directly; every later outcome runs on to
  // end_file() below.
  if (!begin_file(file, Open::Existing)) return 1;
  forget_reports();
  *mdex = chosen_macro(choice, file);
  int code = 0;
  std::string problem;
  std::vector<std::string> warnings;
  if (*mdex == MDEX_NONE) {
    code = 1;
  } else if (!read_macro(*mdex, m, &problem, &warnings)) {
    // An empty problem means that the reason lies with the data base's own reports; otherwise the
    // text explains why this macro cannot be taken.
    if (problem.empty())
      report_errors("cannot read macro " + described(choice));
    else
      say("macro %s cannot be taken out: %s\n", described(choice).c_str(), problem.c_str());
    code = 1;
  }
  // Warnings are printed whether or not the read succeeded, and they do not change the exit code.
  for (const std::string &w : warnings) say("warning: %s\n", w.c_str());
  // The file is ended before the caller goes on, so cmd_copy() can begin the target file next,
  // even when it is the same one. *mdex outlives this and serves there to recognise the source.
  end_file();
  return code;
}

// The refusal of one clash, the data base's message below it.
void say_clash(const Macro &m, const Clash &c, bool is_source) {
  // A clash is about either the key or the name; MSG_7850 marks the key, and any other question is
  // worded as a name clash.
  const bool key = c.question == MSG_7850;
  const std::string what = key ? "the key " + key_text(m.key) : "the name " + shown_name(m.name);
  say("%s is taken by %s%s\n", what.c_str(), macro_phrase(c.mdex).c_str(),
      is_source ? ", the macro copied" : "");
  say("%u %s -- %s\n", c.question, message_text(c.question).c_str(),
      key ? key_text(m.key).c_str() : printable(m.name).c_str());
}

// Defines the macro in FILE, after the macros it replaces (with --replace) or refusing them.
// source: the macro copied, when FILE is the file it comes from; it is never replaced, and only
// the macro of the copy's name is.
int put_macro(const std::string &file, const Macro &m, bool replace, int16_t source) {
  // Looked up before begin_file(), which may create the file; afterwards it would be there in
  // either case.
  struct stat before {};
  const bool existed = stat(file.c_str(), &before) == 0;
  if (!begin_file(file, Open::CreateIfMissing)) return 1;
  forget_reports();
  std::vector<Clash> clashes;
  if (!clashing_macros(m, &clashes)) {
    report_errors("cannot look for macros of the same key or name");
    end_file();
    return 1;
  }
  // source is an entry number only for a copy within one file; import and a copy to another file
  // pass MDEX_NONE.
  const bool within = source != MDEX_NONE;
  // One macro can appear in the list twice, for its key and for its name. Searching the whole list
  // lets its key clash pass too when it also has the copy's name.
  auto named_as_copy = [&](int16_t mdex) {
    return std::any_of(clashes.begin(), clashes.end(),
                       [&](const Clash &c) { return c.mdex == mdex && c.question == MSG_7855; });
  };
  // Within one file only the macro of the new name may go; elsewhere any that clashes.
  auto may_go = [&](const Clash &c) {
    return c.mdex != source && (!within || named_as_copy(c.mdex));
  };
  // Without --replace any clash blocks; with it, only one that may not go does. With no clashes
  // nothing blocks, and the macro is simply defined.
  const bool blocked = std::any_of(clashes.begin(), clashes.end(),
                                   [&](const Clash &c) { return !replace || !may_go(c); });
  if (blocked) {
    std::vector<int16_t> replaceable;
    bool key_advice = false;  // only within one file: elsewhere every clash may go
    // Goes through all clashes before refusing, so that the person sees them together. Copying A
    // as B within one file without --replace, where B exists and C has the key: C sets key_advice,
    // B goes into replaceable, and the final line gives both hints.
    for (const Clash &c : clashes) {
      say_clash(m, c, c.mdex == source);
      if (!may_go(c))
        key_advice = true;
      else if (std::find(replaceable.begin(), replaceable.end(), c.mdex) == replaceable.end())
        replaceable.push_back(c.mdex);
    }
    std::string advice;
    if (key_advice) advice = "; --key KEY or --no-key gives the copy a key of its own";
    // With --replace already given this hint would be no help, so only the key advice can remain.
    if (!replace && !replaceable.empty())
      advice += std::string("; --replace replaces ") +
                (replaceable.size() > 1 ? "those macros" : "that macro");
    say("%s is unchanged%s\n", printable(file).c_str(), advice.c_str());
    end_file();
    return 1;
  }
  // Here the list is empty, or --replace was given and every macro in it may go. Duplicates are
  // dropped so that define_copy() gets each number once.
  std::vector<int16_t> old;  // each replaced macro once
  for (const Clash &c : clashes)
    if (std::find(old.begin(), old.end(), c.mdex) == old.end()) old.push_back(c.mdex);
  // One change: the new macro defined and the old ones deleted, or the file as it was.
  forget_reports();
  const int16_t mdex = define_copy(m, old);
  if (mdex == MDEX_NONE) {
    report_errors("cannot define the macro in " + printable(file));
    // Said only of a file that was there before; a file just created had no macros to keep.
    if (existed) say("%s keeps its macros as they were\n", printable(file).c_str());
    end_file();
    return 1;
  }
  end_file();
  return 0;
}

// Appends the rest of the stream to *text. On failure errno holds the reason for the caller's
// message, which is why the size limit sets EFBIG itself.
bool read_all(std::FILE *in, std::string *text) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    text->append(buffer, n);
    // Checked after each append, so the text can pass the limit by at most one buffer before the
    // read stops; exactly 64 MiB is still accepted.
    if (text->size() > kTextLimit) {
      errno = EFBIG;
      return false;
    }
  }
  // fread() returns 0 both at the end and on an error; only ferror() tells them apart.
  return !std::ferror(in);
}

// Compares device and inode, so two spellings of a path, a symbolic link or a hard link count as
// the same file. False when either path cannot be looked up, as with a target that does not exist
// yet.
bool same_file(const std::string &a, const std::string &b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

// Takes the macro into memory, builds the whole text and only then opens the output. Opening with
// "wb" empties an existing file, so this order keeps its old content when the macro cannot be read
// or turned into text.
int cmd_export(const Args &args) {
  Options o;
  const std::string help = std::string(kExportHelp) + kChoiceHelp;
  if (int code = parse(args, "export", help, {{"output", true, 'o'}, {"appl", true}, {"universal"}},
                       2, true, &o);
      code >= 0)
    return code;
  const bool to_stdout = !o.output || *o.output == "-";
  // The text over the macro file itself would end it.
  if (!to_stdout && same_file(o.operands[0], *o.output)) {
    say("-o names the macro file itself\n%s\n", usage_line(kExportHelp).c_str());
    return 2;
  }
  Macro m;
  int16_t mdex = MDEX_NONE;
  if (int code = take_macro(o.operands[0], o.choice, &m, &mdex); code != 0) return code;
  std::string text;
  if (!macro_to_text(m, &text)) {
    say("cannot write macro %s as text: the data base failed to name a key or a number (out of "
        "memory?)\n",
        shown_name(m.name).c_str());
    return 1;
  }
  std::FILE *out = to_stdout ? stdout : std::fopen(o.output->c_str(), "wb");
  if (out == nullptr) {
    say("cannot write %s: %s\n", printable(*o.output).c_str(), std::strerror(errno));
    return 1;
  }
  // Output is buffered, so a full disk may show only when it is flushed or closed. Both results
  // count, and a file is closed even after a short write; standard output is flushed but left
  // open.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = to_stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
  if (!written || !closed) {
    say("cannot write %s: %s\n", to_stdout ? "standard output" : printable(*o.output).c_str(),
        std::strerror(errno));
    return 1;
  }
  return 0;
}

// Reads and parses the whole text, lets the options override what it says, then hands the macro to
// put_macro().
int cmd_import(const Args &args) {
  Options o;
  if (int code =
          parse(args, "import", kImportHelp,
                {{"name", true}, {"key", true}, {"no-key"}, {"replace", false}}, 2, false, &o);
      code >= 0)
    return code;
  const std::string &path = o.operands[1];
  const bool from_stdin = path == "-";
  const std::string shown_path = from_stdin ? "standard input" : printable(path);
  std::string text;
  std::FILE *in = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  const bool read = in != nullptr && read_all(in, &text);
  // Saved at once, because the fclose() below may change errno before the message is made.
  const int error = errno;
  if (in != nullptr && !from_stdin) std::fclose(in);
  if (!read) {
    say("cannot read %s: %s\n", shown_path.c_str(), std::strerror(error));
    return 1;
  }
  // All of the text is read before the macro file is touched.
  Macro m;
  TextError e;
  if (!macro_from_text(text, &m, &e)) {
    say("%s:%d: %s\n", shown_path.c_str(), e.line, e.message.c_str());
    return 1;
  }
  // The options are applied before put_macro() looks for clashes, so the final name and key are
  // the ones compared.
  if (o.name) m.name = fit_macro_name(*o.name);
  if (o.key) m.key = *o.key;
  // As the recorder stores them: the data base compares application names exactly.
  m.appl = stored_appl(m.appl);
  // The macro has no source entry, so with --replace any clashing macro may go.
  return put_macro(o.operands[0], m, o.replace, MDEX_NONE);
}

// Runs in two separate steps, take_macro() on FILE and put_macro() on TOFILE, with the macro held
// in memory between them. Within one file the copy must get another name, which is checked both
// before and after the macro is read.
int cmd_copy(const Args &args) {
  Options o;
  const std::string help = std::string(kCopyHelp) + kChoiceHelp;
  if (int code = parse(args, "copy", help,
                       {{"name", true},
                        {"key", true},
                        {"no-key"},
                        {"replace", false},
                        {"appl", true},
                        {"universal"}},
                       3, true, &o);
      code >= 0)
    return code;
  const bool within = same_file(o.operands[0], o.operands[2]);
  // Fitted first, so that the comparisons below use the name as it would be stored, not as it was
  // typed.
  const std::optional<std::string> new_name =
      o.name ? std::optional<std::string>(fit_macro_name(*o.name)) : std::nullopt;
  // Catches a missing or unchanged name before any file is begun. When the choice has an entry,
  // its name cannot settle this, and the check waits until the macro is read.
  if (within && (!new_name || (!o.choice.entry && *new_name == o.choice.name))) {
    say("a copy into the same file needs --name with another name\n%s\n",
        usage_line(kCopyHelp).c_str());
    return 2;
  }
  Macro m;
  int16_t source = MDEX_NONE;
  if (int code = take_macro(o.operands[0], o.choice, &m, &source); code != 0) return code;
  // Compares with the name the macro really has. new_name is set here whenever within is true,
  // since the check above returned otherwise. It must come before m.name is overwritten.
  if (within && *new_name == m.name) {
    say("a copy into the same file needs --name with another name than \"%s\"\n%s\n",
        printable(m.name).c_str(), usage_line(kCopyHelp).c_str());
    return 2;
  }
  if (new_name) m.name = *new_name;
  if (o.key) m.key = *o.key;
  m.appl = stored_appl(m.appl);
  // An entry number means something only in its own file; passed for another file, it would shield
  // an unrelated macro from --replace.
  return put_macro(o.operands[2], m, o.replace, within ? source : MDEX_NONE);
}

}  // namespace morix::controller
