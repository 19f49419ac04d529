// morix, the reference controller program of the macro data base and the hooks engine.
#include <cstdio>
#include <cstring>
#include <string>

#include "controller/commands.h"
#include "controller/live.h"
#include "controller/session.h"

namespace {

const char kUsage[] =
    "usage: morix [COMMAND] [ARGS...]\n"
    "With no command, runs the demo (see morix demo --help).\n"
    "Commands:\n"
    "  demo [--no-view]     make, print and view a demo macro file\n"
    "  new FILE             create a new macro file with the default hotkeys\n"
    "  ls FILE              print the headers and entries of a macro file\n"
    "  show FILE NAME       print the events of a macro\n"
    "  rm FILE NAME         delete a macro\n"
    "  check FILE           check a macro file against every rule of the format\n"
    "  record FILE [NAME]   record what the person types and clicks, and define it as a macro\n"
    "  play FILE NAME       play a macro into the application that has the focus\n"
    "  run FILE             stay resident with the hotkeys and macro keys live\n"
    "record, play and run work on the X11 display, or on the headless desktop with its editor\n"
    "(--desktop x11|headless).\n"
    "Each command takes --help. Exit codes: 0 done, 1 failed, 2 wrong usage.\n";

}  // namespace

int main(int argc, char **argv) {
  using namespace morix::controller;
  Args args(argv + 1, argv + argc);
  if (args.empty()) return cmd_demo(args);
  std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Live commands share the user's instance with the viewer; the demo has an instance of its own.
  struct Entry {
    const char *name;
    int (*run)(const Args &);
    Role role;
  };
  static const Entry kCommands[] = {
      {"demo", cmd_demo, Role::Live},     {"new", cmd_new, Role::OneShot},
      {"ls", cmd_ls, Role::OneShot},      {"show", cmd_show, Role::OneShot},
      {"rm", cmd_rm, Role::OneShot},      {"check", cmd_check, Role::OneShot},
      {"record", cmd_record, Role::Live}, {"play", cmd_play, Role::Live},
      {"run", cmd_run, Role::Live}};
  for (const auto &c : kCommands) {
    if (command != c.name) continue;
    set_role(c.role);
    return c.run(args);
  }
  std::fprintf(stderr, "morix: unknown command \"%s\"\n%s", command.c_str(), kUsage);
  return 2;
}
