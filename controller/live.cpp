// morix record, play and run: their command lines and help, and the desktop that carries them out.
#include "controller/live.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "controller/boxes/saved_options.h"
#include "controller/default_file.h"
#include "controller/handed_play.h"
#include "controller/live_command_line.h"
#include "controller/live_desktops.h"
#include "controller/macro_choice.h"
#include "controller/messages.h"
#include "controller/options.h"
#include "controller/recording.h"
#include "controller/run_log.h"

namespace morix::controller {

namespace {

// Finishes the sentence that say_headless begins. Both record without --text and run use it,
// because each of them then takes its typing from standard input.
const char kReadsTyping[] = "reads the typing from standard input";

// Maps the enum to the object that carries the command out, and the caller owns it. Headless
// leaves the switch by break and shares the final return, so the function returns a desktop on
// every path. With no default label, a compiler can warn when a new Desktop value has no case
// here.
std::unique_ptr<LiveDesktop> live_desktop(Desktop which) {
  switch (which) {
    case Desktop::X11:
      return x11_live_desktop();
    case Desktop::Headless:
      break;
  }
  return headless_live_desktop();
}

// Without any display the command still runs, on a desktop of its own: the person is told, or a
// command started on a machine without X would seem to do nothing.
void say_headless(const char *what) {
  // The caller's words are set in after "desktop, which", so they must be a verb phrase without a
  // full stop, such as "plays into its editor and prints what it received".
  say("no X display (DISPLAY is not set; --display names one): using the headless "
      "desktop, which %s\n",
      what);
}

}  // namespace

// Reads the command line in two stages: first into LiveArgs, which record, play and run share,
// then into the RecordCommand that a desktop accepts. The result is the exit code, either the
// command line's when nothing is to run or the one the desktop returns.
int cmd_record(const Args &args) {
  // Holds only record's own options; live_help adds the lines for --desktop, --display, -v and -q.
  // The text and the option list below are separate, so a new option has to go into both.
  static const char kHelp[] =
      "usage: morix record FILE [NAME] [OPTIONS]\n"
      "  Records the person's typing and clicking and defines it as macro NAME (default\n"
      "  \"Recorded\"). On X11 it records until Ctrl+Shift+R, the --stop-key or Ctrl+C (SIGINT),\n"
      "  leaving out the keys that ended it; on the headless desktop it types --text (else\n"
      "  standard input) into the editor. A recording kept out because its key or name is taken\n"
      "  is thrown away, and the exit code is 1.\n"
      "  --key KEY            the macro key (default F9): F9, Ctrl+Shift+M, {AltCtrl-G} ...\n"
      "  --stop-key KEY       X11: another key that ends the recording\n"
      "  --appl NAME          the application the macro plays in (default: the application that\n"
      "                       had the focus at the first recorded event)\n"
      "  --universal          a macro for every application\n"
      "  --moves              record mouse moves too (else only clicks)\n"
      "  --client | --screen  click positions relative to the active window, or to the screen\n"
      "                       (the default)\n"
      "  --text TEXT          headless: what to type, with {Ctrl+Shift+R}, {Enter}, {Wait 500}\n"
      "                       for keys and pauses\n"
      "  --replace yes|no     whether a macro of the same key or name is replaced (asked on the\n"
      "                       terminal without it; without a terminal the answer is no)\n";
  // Kept in a named string declared before line, because line is given a pointer to its
  // characters. A temporary would be gone by the time the help is printed.
  const std::string help = live_help(kHelp);
  // An entry with true takes a value and one without is a plain flag. read_live_args has one chain
  // of names for all three commands, so this list is where record's own set of options is decided.
  CommandLine line("record", help.c_str(), args,
                   {kDesktopOption,
                    kDisplayOption,
                    kVerboseOption,
                    kQuietOption,
                    {"key", true},
                    {"stop-key", true},
                    {"text", true},
                    {"replace", true},
                    {"moves"},
                    {"client"},
                    {"screen"},
                    {"appl", true},
                    {"universal"}});
  LiveArgs p;
  // The order matters: each test runs only if the ones before it passed. Asking for at least one
  // operand here is what makes positional[0] valid below, and at most two leaves room for FILE and
  // NAME.
  if (!line.ok() || !read_live_args(line, &p) || !line.expect_operands(1, 2))
    return line.exit_code();
  RecordCommand c;
  // The options are copied as a whole and the file set afterwards. FILE is an operand and not part
  // of what read_live_args stores in live, so copying second would wipe it out.
  c.live = p.live;
  c.live.file = p.positional[0];
  // Without a second operand the name keeps the default that RecordCommand gives it, "Recorded".
  if (p.positional.size() > 1) c.name = fit_macro_name(p.positional[1]);
  c.text = p.text;
  c.stop_key = p.stop_key;
  c.display = p.display;
  // True only when the headless desktop was a fallback. With DISPLAY unset and nothing else given
  // the notice appears; with --desktop headless or MORIX_DESKTOP=headless the person asked for it
  // and is told nothing.
  if (p.no_display) say_headless(c.text ? "types --text into its editor" : kReadsTyping);
  // The desktop is a temporary that lives until the end of this statement, so it is destroyed
  // after record has returned its exit code.
  return live_desktop(p.desktop)->record(c);
}

// Unlike record and run, it first offers the playback to a resident morix run, and works on a
// desktop of its own only when that returns no exit code.
int cmd_play(const Args &args) {
  static const char kHelp[] =
      "usage: morix play FILE NAME [OPTIONS]\n"
      "  Plays the macro into the application that has the focus (on the headless desktop:\n"
      "  into its editor, and prints what it received). Escape on the person's keyboard\n"
      "  interrupts it.\n"
      "  NAME                 a macro's name, or its entry number as ls prints it (#12)\n"
      "  --appl NAME          of the macros called NAME, the one for this application\n"
      "  --universal          of the macros called NAME, the universal one\n"
      "                       (a name that more than one macro has is refused, exit code 1)\n"
      "  --speed N            1 to 32767: 50 keeps the recorded pace (the default), 25 plays at\n"
      "                       a third of it, 100 and above play without waiting; or a factor\n"
      "                       of the recorded pace: 2x twice as fast, 0.5x half as fast, 150%\n"
      "  --repeat N           how often it plays, 1 to 32767 (default 1)\n"
      "  --moves              play the recorded mouse moves too\n"
      "  --interrupt resume|finish|ask  what Escape does: ask (the default) asks on the\n"
      "                       terminal, and without a terminal finishes\n"
      "  --delay SECONDS      X11: wait this long (0 to 3600) before playing, counting down, to\n"
      "                       focus the window\n"
      "  --clipboard TEXT     headless: the text on the clipboard, for the macro's conditions\n"
      "  While morix run is resident on the same instance and file, the playback is handed to\n"
      "  it: it plays the macro with these --speed, --repeat and --moves (its own answers for\n"
      "  --interrupt and --launch), and play waits for the end and reports it.\n";
  // The first piece is made a std::string because two character arrays cannot be joined with +.
  // The text ends up as play's options, the launch options, then the desktop options.
  const std::string help = live_help(std::string(kHelp) + kLaunchHelp);
  // Declared ahead of the checks because read_choice writes c.choice within the condition below.
  // The later assignments fill the other fields and must leave that one alone.
  PlayCommand c;
  CommandLine line("play", help.c_str(), args,
                   {kDesktopOption,
                    kDisplayOption,
                    kVerboseOption,
                    kQuietOption,
                    {"speed", true},
                    {"repeat", true},
                    {"moves"},
                    {"interrupt", true},
                    {"delay", true},
                    {"launch", true},
                    {"launch-wait", true},
                    {"appl", true},
                    {"universal"},
                    {"clipboard", true}});
  LiveArgs p;
  // read_choice comes last since it needs the macro operand, which expect_operands(2, 2) has made
  // sure of. Its index 1 is the same operand as positional[1] below; index 0 is the file.
  if (!line.ok() || !read_live_args(line, &p) || !line.expect_operands(2, 2) ||
      !read_choice(line, 1, &c.choice))
    return line.exit_code();
  c.live = p.live;
  c.live.file = p.positional[0];
  c.name = p.positional[1];
  c.clipboard = p.clipboard;
  c.delay_seconds = p.delay;
  c.display = p.display;
  // A resident morix run plays it, into the application that has the focus.
  if (const std::optional<int> handed = play_through_resident(c, line)) return *handed;
  // Said only after the resident session has had its chance. A playback handed over never touches
  // the headless desktop, and the notice would then be untrue.
  if (p.no_display) say_headless("plays into its editor and prints what it received");
  return live_desktop(p.desktop)->play(c);
}

// The one command of the three whose FILE may be left out. It also starts from saved options,
// where record and play start from the defaults of LiveOptions.
int cmd_run(const Args &args) {
  static const char kHelp[] =
      "usage: morix run [FILE] [OPTIONS]\n"
      "  A session with every hotkey and macro key live, on FILE (made when it does not exist)\n"
      "  or the person's default macro file (see morix path). Ctrl+Shift+R starts and ends a\n"
      "  recording, which is defined as \"Macro N\" under --key; a macro key plays its macro;\n"
      "  Escape interrupts a playback. It says on standard error what happens; when that leads\n"
      "  nowhere (/dev/null, as a desktop launcher may give it), in the log file\n"
      "  $XDG_STATE_HOME/morix/morix.log (~/.local/state/morix/morix.log). morix play hands\n"
      "  it the playbacks it is asked for while it runs.\n"
      "  On X11 it stays until Ctrl+C (SIGINT) or SIGTERM.\n"
      "  On the headless desktop it acts on each line of standard input as the line arrives:\n"
      "  the line is typed into the editor, with {Ctrl+Shift+R}, {F9}, {Esc}, {Enter} and\n"
      "  {Wait 500} for keys and pauses, and what it asked for (a recording, a playback) is\n"
      "  carried out and reported before the next line is read. At the end of the input it\n"
      "  prints what the editor received, and ends.\n"
      "  --key KEY            the key of recorded macros (default F9)\n"
      "  --appl NAME, --universal, --moves, --client, --screen, --replace yes|no  as for record\n"
      "  --speed N, --repeat N, --interrupt resume|finish|ask  as for play\n"
      "  --clipboard TEXT     headless: the text on the clipboard at the start\n";
  // Kept apart from kHelp so that the launch options can stand between the two.
  static const char kHotkeys[] =
      "  --window             open the Morix window at the start, and ask every question in a\n"
      "                       box\n"
      "  The hotkeys' boxes are windows on the desktop (the headless desktop's screen too):\n"
      "  Ctrl+Shift+W the Morix window, Ctrl+Shift+M the macro list, Ctrl+Shift+C the macro\n"
      "  control box, Ctrl+Shift+B and Ctrl+Shift+E the playback and recording options (kept\n"
      "  in the profile), Ctrl+Shift+L the status letters. Without a terminal, or with\n"
      "  --window, the end of a recording asks for its name and key in a box, and the questions\n"
      "  (launch, resume after Escape) are boxes; in a terminal the recording is defined as\n"
      "  \"Macro N\" under --key and the questions are asked there. The function numbers of the\n"
      "  hooks engine's requests: 6023 hotkeys disabled, 6028 the macro list, 6030 the end of\n"
      "  a recording, 6055 playback options, 6058 recording options, 6061 the control box.\n";
  const std::string help = live_help(std::string(kHelp) + kLaunchHelp + kHotkeys);
  CommandLine line("run", help.c_str(), args,
                   {kDesktopOption,
                    kDisplayOption,
                    kVerboseOption,
                    kQuietOption,
                    {"clipboard", true},
                    {"key", true},
                    {"appl", true},
                    {"universal"},
                    {"speed", true},
                    {"repeat", true},
                    {"moves"},
                    {"client"},
                    {"screen"},
                    {"interrupt", true},
                    {"replace", true},
                    {"launch", true},
                    {"launch-wait", true},
                    {"window"}});
  // Two writers fill p.live in turn: load_saved_options first, then read_live_args. That order is
  // what gives the command line the last word.
  LiveArgs p;
  // What the options boxes kept, unless the command line says otherwise.
  if (line.ok()) load_saved_options(&p.live);
  // read_live_args writes a live option only when it was given, so a loaded value stays where the
  // command line is silent. line.ok() is tested again because the test above only skipped the
  // loading and did not return.
  if (!line.ok() || !read_live_args(line, &p) || !line.expect_operands(0, 1))
    return line.exit_code();
  // Reached only with an accepted command line; a request for help or wrong usage has already
  // returned.
  log_messages_of_run();
  RunCommand c;
  c.window = line.has("window");
  c.live = p.live;
  if (p.positional.empty()) {
    // An empty result means there is no file to hold a session on, so the command ends with exit
    // code 1 before a desktop is made.
    const std::optional<std::string> file = prepared_default_file();
    if (!file) return 1;
    c.live.file = *file;
    // Must be asked before run, which may create the file. access returns 0 when the path exists,
    // so new_file is true for a missing default file. A missing FILE named by the person leaves it
    // false.
    c.new_file = access(file->c_str(), F_OK) != 0;
  } else {
    c.live.file = p.positional[0];
  }
  c.clipboard = p.clipboard;
  c.display = p.display;
  if (p.no_display) say_headless(kReadsTyping);
  // next_line and terminal stay unset in c, so a headless run takes its typing from standard input
  // and finds out for itself whether a terminal is watched.
  return live_desktop(p.desktop)->run(c);
}

}  // namespace morix::controller
