/*
 * Turns the options of record, play and run into one LiveArgs and holds the help text that goes
 * with them. read_live_args takes a default desktop from the environment, applies the given
 * options in order, so that a later one overrides an earlier one, and checks combinations last,
 * when the desktop is settled. Once a value or a combination is refused it returns false, and the
 * caller ends with line.exit_code(). Fields whose option was not given keep what the caller put
 * there, which run relies on for its saved options.
 */
#include "controller/live_command_line.h"

#include <cstdlib>
#include <cstring>

#include "controller/macro_choice.h"
#include "controller/messages.h"
#include "platform/x11/x11.h"

namespace morix::controller {

namespace {

// The desktop a command runs on when none is asked for: a display where there is one. *chosen
// tells whether $MORIX_DESKTOP chose it.
Desktop default_desktop(bool *chosen) {
  // The values are compared exactly. Anything else, such as "X11" in capitals or an empty string,
  // counts as no choice, and $DISPLAY decides.
  const char *env = std::getenv("MORIX_DESKTOP");
  *chosen = true;
  if (env && std::strcmp(env, "headless") == 0) return Desktop::Headless;
  if (env && std::strcmp(env, "x11") == 0) return Desktop::X11;
  *chosen = false;
  const char *display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as unset. X11 also needs plat::x11::available(), which is asked only
  // when a display is named.
  return display && *display && plat::x11::available() ? Desktop::X11 : Desktop::Headless;
}

const char kDesktopHelp[] =
    "  --desktop x11|headless  where to run (also $MORIX_DESKTOP); the default is x11 when\n"
    "                       $DISPLAY is set, else the headless desktop with its editor of\n"
    "                       NOTEPAD\n"
    "  --display NAME       the X display instead of $DISPLAY\n"
    "  -v, --verbose        say more of what happens: the hooks engine's requests\n"
    "  -q, --quiet          say nothing of what happens, only warnings, errors and questions\n";

}  // namespace

// A const at namespace scope is private to its source file by default; the extern declaration in
// the header is what lets live.cpp use this one.
const char kLaunchHelp[] =
    "  --launch ask|yes|no  what a launch event of the macro does: ask (the default) asks on\n"
    "                       the terminal \"Launch ...? [y/N]\", and without a terminal refuses\n"
    "                       it and ends the playback there (exit code 1); yes starts the\n"
    "                       program; no skips it and plays on. Each launch is shown on\n"
    "                       standard error first.\n"
    "  --launch-wait SECONDS  X11: how long the playback waits after a launch for the launched\n"
    "                       program's window to show and take the focus (0 to 600, default 10)\n";

std::string live_help(const std::string &help) {
  return help + kDesktopHelp;
}

// Expects a line whose ok() holds. After a false return *p may be half filled and must not be
// used.
bool read_live_args(CommandLine &line, LiveArgs *p) {
  bool desktop_chosen = false;
  p->desktop = default_desktop(&desktop_chosen);
  bool desktop_given = false;
  set_verbosity(Verbosity::Normal);  // each command line afresh, also when one process runs several
  for (const GivenOption &o : line.options()) {
    // Receives the position of the given word in the list passed to choice, so the lists below and
    // the comparisons with which must keep the same order.
    size_t which = 0;
    long n = 0;
    if (o.name == "desktop") {
      if (!line.choice(o, {"x11", "headless"}, &which)) return false;
      p->desktop = which == 0 ? Desktop::X11 : Desktop::Headless;
      desktop_given = true;
    } else if (o.name == "display") {
      p->display = o.value;
    } else if (o.name == "key" || o.name == "stop-key") {
      // Parsed into a local first, so a refused key leaves *p as it was. For --stop-key, emplace()
      // makes the optional hold a value and returns a reference to it, which the assignment then
      // fills.
      KEY k{};
      if (!line.key(o, &k)) return false;
      (o.name == "key" ? p->live.key : p->stop_key.emplace()) = k;
    } else if (o.name == "text") {
      p->text = o.value;
    } else if (o.name == "clipboard") {
      p->clipboard = o.value;
    } else if (o.name == "verbose") {
      set_verbosity(Verbosity::Verbose);
    } else if (o.name == "quiet") {
      set_verbosity(Verbosity::Quiet);
    } else if (o.name == "replace") {
      if (!line.choice(o, {"yes", "no"}, &which)) return false;
      // The field has three states: yes, no, and unset without the option, in which case the
      // session asks when a macro is in the way.
      p->live.replace = which == 0;
    } else if (o.name == "launch") {
      if (!line.choice(o, {"yes", "no", "ask"}, &which)) return false;
      p->live.launch = which == 0 ? Launch::Yes : which == 1 ? Launch::No : Launch::Ask;
    } else if (o.name == "moves") {
      // One flag sets both directions: record needs the first, play the second, and run, which
      // does both, needs the two together.
      p->live.record_moves = true;
      p->live.play_moves = true;
    } else if (o.name == "client") {
      p->live.client_coords = true;
    } else if (o.name == "screen") {
      p->live.client_coords = false;
    } else if (o.name == "appl") {
      // Refused because an empty name already has a meaning in the session: take the application
      // that had the focus when the recording began.
      if (o.value.empty()) {
        line.wrong("--appl takes a name of 1 to 16 characters");
        return false;
      }
      p->live.appl = stored_appl(o.value);
    } else if (o.name == "universal") {
      p->live.universal = true;
    } else if (o.name == "speed") {
      if (!line.speed(o, &p->live.speed, &p->live.pace)) return false;
    } else if (o.name == "repeat") {
      if (!line.number(o, 1, 32767, &n)) return false;
      // The cast loses nothing, as the upper limit 32767 is the largest int16_t.
      p->live.repeat = static_cast<int16_t>(n);
    } else if (o.name == "interrupt") {
      if (!line.choice(o, {"resume", "finish", "ask"}, &which)) return false;
      p->live.interrupt = which == 0   ? Interrupt::Resume
                          : which == 1 ? Interrupt::Finish
                                       : Interrupt::Ask;
    } else if (o.name == "delay") {
      if (!line.seconds(o, 0, 3600, &p->delay)) return false;
    } else if (o.name == "launch-wait") {
      if (!line.seconds(o, 0, 600, &p->live.launch_wait_seconds)) return false;
    }
  }
  p->positional = line.operands();
  // A display named on the command line is an X display, wherever $DISPLAY points.
  if (line.has("display")) {
    // Only --desktop headless clashes with --display. MORIX_DESKTOP=headless leaves desktop_given
    // false, so a display on the command line overrides it.
    if (desktop_given && p->desktop == Desktop::Headless) {
      line.wrong(
          "--display names an X display; it goes with the X11 desktop, not the headless one");
      return false;
    }
    p->desktop = Desktop::X11;
    desktop_given = true;
  }
  p->no_display = p->desktop == Desktop::Headless && !desktop_given && !desktop_chosen;
  if (line.has("appl") && line.has("universal")) {
    line.wrong("--appl and --universal exclude each other");
    return false;
  }
  if (line.has("verbose") && line.has("quiet")) {
    line.wrong("--verbose and --quiet exclude each other");
    return false;
  }
  // The checks from here on come after the --display step, which may have changed the desktop.
  // With DISPLAY unset, --display :1 --text hi is refused, because the desktop is X11 by now.
  if (p->desktop == Desktop::X11 && p->clipboard) {
    line.wrong("--clipboard works on the headless desktop only");
    return false;
  }
  if (p->desktop == Desktop::X11 && p->text) {
    line.wrong("--text types on the headless desktop only");
    return false;
  }
  if (p->desktop == Desktop::Headless && p->stop_key) {
    line.wrong("--stop-key works on the X11 desktop only");
    return false;
  }
  return true;
}

}  // namespace morix::controller
