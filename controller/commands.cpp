// morix new, ls, show and rm.
#include "controller/commands.h"

#include <morix/morixdb.h>

#include <cstdio>

#include "controller/listing.h"
#include "controller/recording.h"
#include "controller/session.h"

namespace morix::controller {

bool wants_help(const Args &args) {
  for (const auto &a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

int usage(const char *text, const Args &args) {
  bool help = wants_help(args);
  std::fputs(text, help ? stdout : stderr);
  return help ? 0 : 2;
}

int cmd_new(const Args &args) {
  if (args.size() != 1 || wants_help(args))
    return usage("usage: morix new FILE\n  Creates a new macro file with the default hotkeys.\n",
                 args);
  if (!begin_file(args[0], Open::New)) return 1;
  end_file();
  return 0;
}

int cmd_ls(const Args &args) {
  if (args.size() != 1 || wants_help(args))
    return usage("usage: morix ls FILE\n  Prints the headers and every entry of a macro file.\n",
                 args);
  if (!begin_file(args[0], Open::Existing)) return 1;
  print_headers(stdout);
  std::printf("\n");
  print_entries(stdout);
  end_file();
  return 0;
}

namespace {

// Opens FILE, finds the macro called NAME and acts on it; returns the exit code.
int on_named_macro(const Args &args, const char *help, bool (*act)(int16_t), const char *failure) {
  if (args.size() != 2 || wants_help(args)) return usage(help, args);
  if (!begin_file(args[0], Open::Existing)) return 1;
  const std::string name = fit_macro_name(args[1]);
  int16_t m = find_macro(name);
  int rc = 0;
  if (m == MDEX_NONE) {
    std::fprintf(stderr, "morix: no macro called \"%s\"\n", printable(name).c_str());
    rc = 1;
  } else if (!act(m)) {
    report_errors(failure);
    rc = 1;
  }
  end_file();
  return rc;
}

}  // namespace

int cmd_show(const Args &args) {
  return on_named_macro(
      args, "usage: morix show FILE NAME\n  Prints the events of the macro called NAME.\n",
      [](int16_t m) { return print_events(stdout, m); }, "cannot read the macro's events");
}

int cmd_rm(const Args &args) {
  return on_named_macro(
      args, "usage: morix rm FILE NAME\n  Deletes the macro called NAME and rearranges the file.\n",
      [](int16_t m) { return DB_DEL_MACRO(m, 1) != 0; }, "cannot delete the macro");
}

}  // namespace morix::controller
