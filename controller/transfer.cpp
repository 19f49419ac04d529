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

#include "controller/live_session.h"
#include "controller/macro_body.h"
#include "controller/macro_text.h"
#include "controller/options.h"
#include "controller/printable.h"
#include "controller/recording.h"
#include "controller/session.h"

namespace morix::controller {
namespace {

const char kExportHelp[] =
    "usage: morix export FILE NAME [-o TEXTFILE]\n"
    "  Writes the macro called NAME as text: its name, key, application and options, then one "
    "line for\n"
    "  each event, as the viewer shows them, with the exact values it does not show "
    "(docs/macro-text.md).\n"
    "  -o, --output TEXTFILE  write to TEXTFILE instead of standard output\n";

const char kImportHelp[] =
    "usage: morix import FILE TEXTFILE [--name NAME] [--key KEY] [--replace]\n"
    "  Defines the macro of a text that morix export wrote (or a person edited) in the macro "
    "file FILE,\n"
    "  which is made when it does not exist. TEXTFILE - reads standard input. A text with a "
    "mistake is\n"
    "  refused with its line number, and the macro file is not touched.\n"
    "  --name NAME          the macro's name instead of the text's\n"
    "  --key KEY            its key instead of the text's: F9, Ctrl+Shift+M, {AltCtrl-G} or none\n"
    "  --replace            replace a macro of the same key or name for the same application "
    "(else\n"
    "                       such a macro is refused): the new one is defined and the old one "
    "deleted\n"
    "                       in one change, so that the file holds one of the two, never both\n";

const char kCopyHelp[] =
    "usage: morix copy FILE NAME TOFILE [--name NEWNAME] [--key KEY] [--replace]\n"
    "  Copies the macro called NAME, its events and options, into the macro file TOFILE (made "
    "when it\n"
    "  does not exist). TOFILE may be FILE itself with a --name other than NAME.\n"
    "  --name NEWNAME       the copy's name\n"
    "  --key KEY            the copy's key: F9, Ctrl+Shift+M, {AltCtrl-G} or none\n"
    "  --replace            as for morix import\n";

// Texts of macros are small; anything far larger is not one.
constexpr size_t kTextLimit = 64u << 20;

struct Options {
  Args operands;
  std::optional<std::string> output, name;
  std::optional<KEY> key;
  bool replace = false;
};

// Reads the command line with its operands; returns -1 to go on, else the exit code (help was
// printed, or wrong usage reported).
int parse(const Args &args, const char *command, const char *help,
          std::initializer_list<OptionSpec> specs, size_t operands, Options *o) {
  CommandLine line(command, help, args, specs);
  if (!line.ok() || !line.expect_operands(operands, operands)) return line.exit_code();
  for (const GivenOption &g : line.options()) {
    if (g.name == "output") o->output = g.value;
    if (g.name == "name") o->name = g.value;
    if (g.name == "replace") o->replace = true;
    if (g.name == "key") {
      KEY k{};
      if (!parse_key_name(g.value, &k))
        return line.wrong(g.written + ": unknown key \"" + printable(g.value) + "\"");
      o->key = k;
    }
  }
  o->operands = line.operands();
  return -1;
}

// The pending report of the data base under a line of context, and what it means where it needs
// saying.
void report(const char *command, const std::string &context) {
  const std::string note = report_note(current_file());
  char text[2048];
  if (MERR_TEXT(text, sizeof text) > 0)
    std::fprintf(stderr, "morix %s: %s:\n%s", command, context.c_str(), text);
  else
    std::fprintf(stderr, "morix %s: %s\n", command, context.c_str());
  if (!note.empty()) std::fprintf(stderr, "morix %s: %s\n", command, note.c_str());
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

// Begins FILE and reads macro NAME into memory; returns 0 or the exit code.
int take_macro(const char *command, const std::string &file, const std::string &name, Macro *m) {
  if (!begin_file(file, Open::Existing)) return 1;
  forget_reports();
  int unreadable = 0;
  const int16_t mdex = macro_called(name, &unreadable);
  int code = 0;
  std::string problem;
  std::vector<std::string> warnings;
  if (mdex == MDEX_NONE && unreadable > 0) {
    report(command, "cannot look for macro " + shown_name(name) + ": " +
                        std::to_string(unreadable) + " entries cannot be read");
    code = 1;
  } else if (mdex == MDEX_NONE) {
    std::fprintf(stderr, "morix %s: no macro called %s in %s\n", command, shown_name(name).c_str(),
                 file.c_str());
    code = 1;
  } else if (!read_macro(mdex, m, &problem, &warnings)) {
    if (problem.empty())
      report(command, "cannot read macro " + shown_name(name));
    else
      std::fprintf(stderr, "morix %s: macro %s cannot be taken out: %s\n", command,
                   shown_name(name).c_str(), problem.c_str());
    code = 1;
  }
  for (const std::string &w : warnings)
    std::fprintf(stderr, "morix %s: warning: %s\n", command, w.c_str());
  end_file();
  return code;
}

// Defines the macro in FILE, after the macros it replaces (with --replace) or refusing them.
int put_macro(const char *command, const std::string &file, const Macro &m, bool replace) {
  struct stat before {};
  const bool existed = stat(file.c_str(), &before) == 0;
  if (!begin_file(file, Open::CreateIfMissing)) return 1;
  forget_reports();
  std::vector<Clash> clashes;
  if (!clashing_macros(m, &clashes)) {
    report(command, "cannot look for macros of the same key or name");
    end_file();
    return 1;
  }
  auto described = [](int16_t mdex) {
    MACRO_REC r{};
    return DB_GET_MACRO(mdex, &r) ? shown_name(r.name) + ", entry " + std::to_string(mdex)
                                  : "entry " + std::to_string(mdex);
  };
  if (!clashes.empty() && !replace) {
    for (const Clash &c : clashes)
      std::fprintf(stderr, "morix %s: %u %s -- %s\n", command, c.question,
                   message_text(c.question).c_str(), described(c.mdex).c_str());
    std::fprintf(stderr, "morix %s: %s is unchanged; --replace replaces %s\n", command,
                 file.c_str(),
                 std::count_if(clashes.begin(), clashes.end(),
                               [&](const Clash &c) { return c.mdex != clashes[0].mdex; }) > 0
                     ? "those macros"
                     : "that macro");
    end_file();
    return 1;
  }
  std::vector<int16_t> old;  // each replaced macro once
  for (const Clash &c : clashes)
    if (std::find(old.begin(), old.end(), c.mdex) == old.end()) old.push_back(c.mdex);
  // One change: the new macro defined and the old ones deleted, or the file as it was.
  forget_reports();
  const int16_t mdex = define_copy(m, old);
  if (mdex == MDEX_NONE) {
    report(command, "cannot define the macro" +
                        (existed ? "; " + file + " keeps its macros as they were" : std::string()));
    end_file();
    return 1;
  }
  end_file();
  return 0;
}

bool read_all(std::FILE *in, std::string *text) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    text->append(buffer, n);
    if (text->size() > kTextLimit) {
      errno = EFBIG;
      return false;
    }
  }
  return !std::ferror(in);
}

bool same_file(const std::string &a, const std::string &b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

int cmd_export(const Args &args) {
  Options o;
  if (int code = parse(args, "export", kExportHelp, {{"output", true, 'o'}}, 2, &o); code >= 0)
    return code;
  const bool to_stdout = !o.output || *o.output == "-";
  // The text over the macro file itself would end it.
  if (!to_stdout && same_file(o.operands[0], *o.output)) {
    std::fprintf(stderr, "morix export: -o names the macro file itself\n%s\n",
                 usage_line(kExportHelp).c_str());
    return 2;
  }
  Macro m;
  if (int code = take_macro("export", o.operands[0], fit_macro_name(o.operands[1]), &m); code != 0)
    return code;
  std::string text;
  if (!macro_to_text(m, &text)) {
    std::fprintf(stderr,
                 "morix export: cannot write macro %s as text: the data base failed to name a key "
                 "or a number (out of memory?)\n",
                 shown_name(m.name).c_str());
    return 1;
  }
  std::FILE *out = to_stdout ? stdout : std::fopen(o.output->c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "morix export: cannot write %s: %s\n", o.output->c_str(),
                 std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = to_stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "morix export: cannot write %s: %s\n",
                 to_stdout ? "standard output" : o.output->c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

int cmd_import(const Args &args) {
  Options o;
  if (int code = parse(args, "import", kImportHelp,
                       {{"name", true}, {"key", true}, {"replace", false}}, 2, &o);
      code >= 0)
    return code;
  const std::string &path = o.operands[1];
  const bool from_stdin = path == "-";
  std::string text;
  std::FILE *in = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
  const bool read = in != nullptr && read_all(in, &text);
  const int error = errno;
  if (in != nullptr && !from_stdin) std::fclose(in);
  if (!read) {
    std::fprintf(stderr, "morix import: cannot read %s: %s\n",
                 from_stdin ? "standard input" : path.c_str(), std::strerror(error));
    return 1;
  }
  // All of the text is read before the macro file is touched.
  Macro m;
  TextError e;
  if (!macro_from_text(text, &m, &e)) {
    std::fprintf(stderr, "morix import: %s:%d: %s\n", from_stdin ? "standard input" : path.c_str(),
                 e.line, e.message.c_str());
    return 1;
  }
  if (o.name) m.name = fit_macro_name(*o.name);
  if (o.key) m.key = *o.key;
  return put_macro("import", o.operands[0], m, o.replace);
}

int cmd_copy(const Args &args) {
  Options o;
  if (int code = parse(args, "copy", kCopyHelp, {{"name", true}, {"key", true}, {"replace", false}},
                       3, &o);
      code >= 0)
    return code;
  const std::string name = fit_macro_name(o.operands[1]);
  const std::string new_name = o.name ? fit_macro_name(*o.name) : name;
  if (same_file(o.operands[0], o.operands[2]) && new_name == name) {
    std::fprintf(stderr,
                 "morix copy: a copy into the same file needs --name with another name\n%s\n",
                 usage_line(kCopyHelp).c_str());
    return 2;
  }
  Macro m;
  if (int code = take_macro("copy", o.operands[0], name, &m); code != 0) return code;
  m.name = new_name;
  if (o.key) m.key = *o.key;
  return put_macro("copy", o.operands[2], m, o.replace);
}

}  // namespace morix::controller
