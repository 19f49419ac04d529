// morix record, play and run: the command lines, and the desktop that carries them out.
#include "controller/live.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/key_names.h"
#include "controller/live_desktops.h"
#include "controller/options.h"
#include "controller/printable.h"
#include "controller/recording.h"
#include "platform/clock.h"
#include "platform/vk.h"
#include "platform/window/headless.h"
#include "platform/x11/x11.h"

namespace morix::controller {

namespace {

enum class Desktop { Headless, X11 };

struct Parsed {
  std::vector<std::string> positional;
  Desktop desktop = Desktop::Headless;
  std::string display;
  LiveOptions live;
  std::optional<std::string> text;
  std::optional<KEY> stop_key;
  double delay = 0;
};

// The desktop a command runs on when none is asked for: a display where there is one.
Desktop default_desktop() {
  const char *env = std::getenv("MORIX_DESKTOP");
  if (env && std::strcmp(env, "headless") == 0) return Desktop::Headless;
  if (env && std::strcmp(env, "x11") == 0) return Desktop::X11;
  const char *display = std::getenv("DISPLAY");
  return display && *display && plat::x11::available() ? Desktop::X11 : Desktop::Headless;
}

// Reads the command line into p; false when nothing is to run (help printed, or wrong usage
// reported: line.exit_code() tells).
bool parse(CommandLine &line, Parsed *p) {
  p->desktop = default_desktop();
  for (const GivenOption &o : line.options()) {
    size_t which = 0;
    long n = 0;
    if (o.name == "desktop") {
      if (!line.choice(o, {"x11", "headless"}, &which)) return false;
      p->desktop = which == 0 ? Desktop::X11 : Desktop::Headless;
    } else if (o.name == "display") {
      p->display = o.value;
    } else if (o.name == "key" || o.name == "stop-key") {
      KEY k{};
      if (!line.key(o, &k)) return false;
      (o.name == "key" ? p->live.key : p->stop_key.emplace()) = k;
    } else if (o.name == "text") {
      p->text = o.value;
    } else if (o.name == "replace") {
      if (!line.choice(o, {"yes", "no"}, &which)) return false;
      p->live.replace = which == 0;
    } else if (o.name == "launch") {
      if (!line.choice(o, {"yes", "no", "ask"}, &which)) return false;
      p->live.launch = which == 0 ? Launch::Yes : which == 1 ? Launch::No : Launch::Ask;
    } else if (o.name == "moves") {
      p->live.record_moves = true;
      p->live.play_moves = true;
    } else if (o.name == "client") {
      p->live.client_coords = true;
    } else if (o.name == "screen") {
      p->live.client_coords = false;
    } else if (o.name == "appl") {
      if (o.value.empty()) {
        line.wrong("--appl takes a name of 1 to 16 characters");
        return false;
      }
      p->live.appl = fit_appl_name(o.value);
      for (char &ch : p->live.appl)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    } else if (o.name == "universal") {
      p->live.universal = true;
    } else if (o.name == "speed") {
      if (!line.number(o, 1, 32767, &n)) return false;
      p->live.speed = static_cast<int16_t>(n);
    } else if (o.name == "repeat") {
      if (!line.number(o, 1, 32767, &n)) return false;
      p->live.repeat = static_cast<int16_t>(n);
    } else if (o.name == "interrupt") {
      if (!line.choice(o, {"resume", "finish", "ask"}, &which)) return false;
      p->live.interrupt = which == 0   ? Interrupt::Resume
                          : which == 1 ? Interrupt::Finish
                                       : Interrupt::Ask;
    } else if (o.name == "delay") {
      if (!line.seconds(o, 0, 3600, &p->delay)) return false;
    }
  }
  p->positional = line.operands();
  if (line.has("appl") && line.has("universal")) {
    line.wrong("--appl and --universal exclude each other");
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

// Every live command's own options.
const OptionSpec kDesktop{"desktop", true}, kDisplay{"display", true};

const char kDesktopHelp[] =
    "  --desktop x11|headless  where to run (also $MORIX_DESKTOP); the default is x11 when\n"
    "                       $DISPLAY is set, else the headless desktop with its editor of\n"
    "                       NOTEPAD\n"
    "  --display NAME       the X display instead of $DISPLAY\n";

// A command's help with the options every live command has.
std::string help_of(const char *help) {
  return std::string(help) + kDesktopHelp;
}

}  // namespace

bool type_script(const std::string &script, std::string *error) {
  std::string text;
  auto flush = [&] {
    if (!text.empty()) plat::headless::type(text);
    text.clear();
  };
  for (size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c == '\n') {
      flush();
      plat::headless::key(VK_RETURN);
      continue;
    }
    if (c != '{') {
      text.push_back(c);
      continue;
    }
    size_t close = script.find('}', i);
    if (close == std::string::npos) {
      *error = "unclosed {";
      return false;
    }
    const std::string braced = script.substr(i, close - i + 1);
    i = close;
    flush();
    uint16_t vk;
    unsigned mods;
    if (braced.rfind("{Wait ", 0) == 0) {
      const std::string ms = braced.substr(6, braced.size() - 7);
      char *end = nullptr;
      const unsigned long n = std::strtoul(ms.c_str(), &end, 10);
      if (ms.empty() || *end != 0 || ms[0] < '0' || ms[0] > '9' || n > 3600000) {
        *error = "{Wait N} takes milliseconds from 0 to 3600000, not \"" + printable(ms) + "\"";
        return false;
      }
      plat::clock::advance(static_cast<uint32_t>(n));
    } else if (parse_key(braced, &vk, &mods)) {
      unsigned keys = 0;
      if (mods & MOD_KEY_SHIFT) keys |= plat::headless::SHIFT;
      if (mods & MOD_KEY_CTRL) keys |= plat::headless::CTRL;
      if (mods & MOD_KEY_ALT) keys |= plat::headless::ALT;
      plat::headless::key(vk, keys);
    } else {
      *error = "unknown key " + printable(braced);
      return false;
    }
  }
  flush();
  return true;
}

int cmd_record(const Args &args) {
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
  const std::string help = help_of(kHelp);
  CommandLine line("record", help.c_str(), args,
                   {kDesktop,
                    kDisplay,
                    {"key", true},
                    {"stop-key", true},
                    {"text", true},
                    {"replace", true},
                    {"moves"},
                    {"client"},
                    {"screen"},
                    {"appl", true},
                    {"universal"}});
  Parsed p;
  if (!line.ok() || !parse(line, &p) || !line.expect_operands(1, 2)) return line.exit_code();
  RecordCommand c;
  c.live = p.live;
  c.live.file = p.positional[0];
  if (p.positional.size() > 1) c.name = fit_macro_name(p.positional[1]);
  c.text = p.text;
  c.stop_key = p.stop_key;
  c.display = p.display;
  return p.desktop == Desktop::X11 ? record_on_x11(c) : record_on_headless(c);
}

namespace {

const char kLaunchHelp[] =
    "  --launch ask|yes|no  what a launch event of the macro does: ask (the default) asks on\n"
    "                       the terminal \"Launch ...? [y/N]\", and without a terminal refuses\n"
    "                       it and ends the playback there (exit code 1); yes starts the\n"
    "                       program; no skips it and plays on. Each launch is shown on\n"
    "                       standard error first.\n";

}  // namespace

int cmd_play(const Args &args) {
  static const char kHelp[] =
      "usage: morix play FILE NAME [OPTIONS]\n"
      "  Plays macro NAME into the application that has the focus (on the headless desktop:\n"
      "  into its editor, and prints what it received). Escape on the person's keyboard\n"
      "  interrupts it.\n"
      "  --speed N            1 to 32767: 50 keeps the recorded pace (the default), 25 plays at\n"
      "                       a third of it, 100 and above play without waiting\n"
      "  --repeat N           how often it plays, 1 to 32767 (default 1)\n"
      "  --moves              play the recorded mouse moves too\n"
      "  --interrupt resume|finish|ask  what Escape does: ask (the default) asks on the\n"
      "                       terminal, and without a terminal finishes\n"
      "  --delay SECONDS      X11: wait this long (0 to 3600) before playing, counting down, to\n"
      "                       focus the window\n";
  const std::string help = help_of((std::string(kHelp) + kLaunchHelp).c_str());
  CommandLine line("play", help.c_str(), args,
                   {kDesktop,
                    kDisplay,
                    {"speed", true},
                    {"repeat", true},
                    {"moves"},
                    {"interrupt", true},
                    {"delay", true},
                    {"launch", true}});
  Parsed p;
  if (!line.ok() || !parse(line, &p) || !line.expect_operands(2, 2)) return line.exit_code();
  PlayCommand c;
  c.live = p.live;
  c.live.file = p.positional[0];
  c.name = fit_macro_name(p.positional[1]);
  c.delay_seconds = p.delay;
  c.display = p.display;
  return p.desktop == Desktop::X11 ? play_on_x11(c) : play_on_headless(c);
}

int cmd_run(const Args &args) {
  static const char kHelp[] =
      "usage: morix run FILE [OPTIONS]\n"
      "  A session with every hotkey and macro key live. Ctrl+Shift+R starts and ends a\n"
      "  recording, which is defined as \"Macro N\" under --key; a macro key plays its macro;\n"
      "  Escape interrupts a playback. It says on standard error what happens.\n"
      "  On X11 it stays until Ctrl+C (SIGINT) or SIGTERM.\n"
      "  On the headless desktop it acts on each line of standard input as the line arrives:\n"
      "  the line is typed into the editor, with {Ctrl+Shift+R}, {F9}, {Esc}, {Enter} and\n"
      "  {Wait 500} for keys and pauses, and what it asked for (a recording, a playback) is\n"
      "  carried out and reported before the next line is read. At the end of the input it\n"
      "  prints what the editor received, and ends.\n"
      "  --key KEY            the key of recorded macros (default F9)\n"
      "  --appl NAME, --universal, --moves, --client, --screen, --replace yes|no  as for record\n"
      "  --speed N, --repeat N, --interrupt resume|finish|ask  as for play\n";
  static const char kHotkeys[] =
      "  What the hotkeys open (the function numbers of the hooks engine's requests):\n"
      "    6023  hotkeys are disabled: prints the error report\n"
      "    6028  the macro list: prints the macros\n"
      "    6030  ends the recording and defines it\n"
      "    6055  the playback options box (printed only)\n"
      "    6058  the recording options box (printed only)\n"
      "    6061  the macro control box (printed only)\n";
  const std::string help = help_of((std::string(kHelp) + kLaunchHelp + kHotkeys).c_str());
  CommandLine line("run", help.c_str(), args,
                   {kDesktop,
                    kDisplay,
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
                    {"launch", true}});
  Parsed p;
  if (!line.ok() || !parse(line, &p) || !line.expect_operands(1, 1)) return line.exit_code();
  RunCommand c;
  c.live = p.live;
  c.live.file = p.positional[0];
  c.display = p.display;
  return p.desktop == Desktop::X11 ? run_on_x11(c) : run_on_headless(c);
}

}  // namespace morix::controller
