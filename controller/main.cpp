// morix, the reference controller program of the macro data base and the hooks engine.
#include <morix/morixdb.h>
#include <morix/morixwh.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "controller/autostart.h"
#include "controller/commands.h"
#include "controller/default_file.h"
#include "controller/live.h"
#include "controller/messages.h"
#include "controller/options.h"
#include "controller/printable.h"
#include "controller/session.h"
#include "controller/transfer.h"
#include "morix_version.h"
#include "platform/text.h"

namespace {

using morix::controller::Args;

// The first line has a second use: usage_line() cuts it out to follow error messages, so it must
// remain a complete usage summary on its own.
const char kUsage[] =
    "usage: morix [--version] [COMMAND [ARGS...]]\n"
    "With no command, runs the demo (see morix demo --help).\n"
    "Commands:\n"
    "  demo [--no-view]     make, print and view a demo macro file\n"
    "  new FILE             create a new macro file with the default hotkeys\n"
    "  help [COMMAND]       print this help, or the help of COMMAND\n"
    "  ls FILE              list the macros of a macro file (--all, --headers, --format tsv|json)\n"
    "  show FILE NAME       print the events of a macro and the programs it launches\n"
    "  rm FILE NAME         delete a macro\n"
    "  rename FILE NAME NEWNAME  rename a macro\n"
    "  set FILE NAME [--key KEY | --no-key] [--appl NAME | --universal]\n"
    "                       change the key or the application of a macro\n"
    "  check FILE           check a macro file against every rule of the format, and list its\n"
    "                       launches\n"
    "  export FILE NAME [-o TEXTFILE]  write a macro as text\n"
    "  import FILE TEXTFILE [--name NAME] [--key KEY] [--replace]\n"
    "                       define a macro from its text (\"-\": standard input)\n"
    "  copy FILE NAME TOFILE [--name NEWNAME] [--key KEY] [--replace]\n"
    "                       copy a macro into another file\n"
    "  record FILE [NAME]   record what the person types and clicks, and define it as a macro\n"
    "  play FILE NAME       play a macro into the application that has the focus\n"
    "  run [FILE]           stay resident with the hotkeys and macro keys live\n"
    "  path                 print the default macro file (of run and morixfv without FILE)\n"
    "  autostart [on|off]   start morix run with the desktop session, or no longer\n"
    "A NAME is a macro's name or its entry number (#12); --appl NAME or --universal chooses\n"
    "among macros of one name. record, play and run work on the X11 display, or on the\n"
    "headless desktop with its editor (--desktop x11|headless); -v and -q make them say more\n"
    "or less of what happens.\n"
    "Options:\n"
    "  -V, --version        print the versions of morix and of its libraries\n"
    "  -h, --help           print this help\n"
    "Each command takes --help (or: morix help COMMAND). Exit codes: 0 done, 1 failed, 2 wrong\n"
    "usage.\n";

// A library's version word: the major number in the high word, minor and patch in the bytes of
// the low word (0x00010100 is 1.1.0).
std::string version_text(int32_t version) {
  // Unsigned, so that the shift by 16 brings in zeros. 0x00010203 prints as 1.2.3 (0x00010203).
  const auto v = static_cast<uint32_t>(version);
  return plat::format("%u.%u.%u (0x%08x)", v >> 16, (v >> 8) & 0xFFu, v & 0xFFu, v);
}

int print_version() {
  std::printf("morix %s\n", MORIX_VERSION_STRING);
  std::printf("data base %s\n", version_text(DB_VERSION()).c_str());
  std::printf("hooks engine %s\n", version_text(WH_VERSION()).c_str());
  return 0;
}

// The demo's own reading takes --no-view and --help; the rest is refused here, the same way as
// for every other command.
int demo(const Args &args) {
  // Help goes to cmd_demo before the CommandLine below is built, because CommandLine would answer
  // --help with the text it is given here, which is just the usage line.
  if (morix::controller::wants_help(args)) return morix::controller::cmd_demo(args);
  morix::controller::CommandLine line("demo", "usage: morix [demo] [--no-view]\n", args,
                                      {{"no-view"}});
  // Both failures leave their code in line: expect_operands reports through wrong(), which sets it
  // to 2.
  if (!line.ok() || !line.expect_operands(0, 0)) return line.exit_code();
  // The words are passed on as they came; line served to refuse wrong ones.
  return morix::controller::cmd_demo(args);
}

}  // namespace

// Works in three steps: morix's own options, then the choice of the command word, then the table
// that runs it with the remaining words. Whatever the command returns becomes the exit code of the
// program.
int main(int argc, char **argv) {
  using namespace morix::controller;
  // The words after the program's name.
  const Args words(argv + 1, argv + argc);
  // The options before the command are morix's own.
  size_t first = 0;
  // Stops at the first word that is not an option, so in "morix ls -V" the -V belongs to ls. A
  // lone "-" counts as a word, not an option. Counting words this way works because none of
  // morix's own options takes a separate value; the value would be taken for the command.
  while (first < words.size() && words[first].size() > 1 && words[first][0] == '-' &&
         words[first] != "--")
    ++first;
  {
    // The empty command name makes the message prefix plain "morix: ". For --help the constructor
    // prints kUsage itself and ok() turns false with exit code 0, so the line below covers both
    // help and wrong usage.
    CommandLine line("", kUsage, Args(words.begin(), words.begin() + static_cast<long>(first)),
                     {{"version", false, 'V'}});
    if (!line.ok()) return line.exit_code();
    if (line.has("version")) return print_version();
  }
  // "--" may end morix's own options; it is dropped here, so "morix --" runs the demo just as
  // "morix" does.
  if (first < words.size() && words[first] == "--") ++first;
  if (first == words.size()) {
    // This path bypasses the table below, so it sets the role that the table's demo entry would
    // have set.
    set_role(Role::Live);
    return demo({});
  }
  std::string command = words[first];
  Args args(words.begin() + static_cast<long>(first) + 1, words.end());
  // Either prints the general help and ends, or rewrites command and args and falls through to the
  // table. The named command then prints its own help, and "morix help nosuch" ends in the same
  // unknown-command message as "morix nosuch".
  if (command == "help") {
    // morix help COMMAND is morix COMMAND --help.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Checked before args is replaced below, which would silently drop the extra words.
    if (args.size() > 1) {
      say("help takes one command, not %zu words\n%s\n", args.size(), usage_line(kUsage).c_str());
      return 2;
    }
    command = args[0];
    args = {"--help"};
  }
  // Live commands share the user's instance with the viewer; the demo has an instance of its own.
  struct Entry {
    const char *name;
    int (*run)(const Args &);
    Role role;
  };
  // Each command needs an entry here to be reachable. Names must match in full: unlike long
  // options, they cannot be shortened. Role::Live marks the commands that work with the hooks
  // engine, and the entry's function receives the words after the command's name.
  static const Entry kCommands[] = {{"demo", demo, Role::Live},
                                    {"new", cmd_new, Role::OneShot},
                                    {"ls", cmd_ls, Role::OneShot},
                                    {"show", cmd_show, Role::OneShot},
                                    {"rm", cmd_rm, Role::OneShot},
                                    {"rename", cmd_rename, Role::OneShot},
                                    {"set", cmd_set, Role::OneShot},
                                    {"check", cmd_check, Role::OneShot},
                                    {"export", cmd_export, Role::OneShot},
                                    {"import", cmd_import, Role::OneShot},
                                    {"copy", cmd_copy, Role::OneShot},
                                    {"record", cmd_record, Role::Live},
                                    {"play", cmd_play, Role::Live},
                                    {"run", cmd_run, Role::Live},
                                    {"path", cmd_path, Role::OneShot},
                                    {"autostart", cmd_autostart, Role::OneShot}};
  for (const auto &c : kCommands) {
    if (command != c.name) continue;
    // Set before the command runs, so that its code finds the role already chosen.
    set_role(c.role);
    // A listing goes to its reader (a script, a pager) in few writes; nothing is written yet.
    static char listing[1 << 16];
    // setvbuf must come before the first output to stdout. The 65536-byte buffer is static because
    // stdout still uses it when it is flushed at exit, after main has returned.
    if (command == "ls") std::setvbuf(stdout, listing, _IOFBF, sizeof listing);
    return c.run(args);
  }
  // No command was recognised, so the message goes out under "morix: " and not under the name of
  // something that does not exist.
  set_command("");
  say("unknown command \"%s\"\n%s\n", printable(command).c_str(), usage_line(kUsage).c_str());
  return 2;
}
