// morix record, play and run: the command lines, and the desktop that carries them out.
#include "controller/live.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/key_names.h"
#include "controller/live_desktops.h"
#include "controller/recording.h"
#include "platform/clock.h"
#include "platform/vk.h"
#include "platform/window/headless.h"
#include "platform/x11/x11.h"

namespace morix::controller {

namespace {

enum class Desktop { Headless, X11 };

// Options shared by the three commands, and each command's own, by their getopt_long codes.
enum Option : int {
  OPT_DESKTOP = 1000,
  OPT_DISPLAY,
  OPT_KEY,
  OPT_STOP_KEY,
  OPT_TEXT,
  OPT_REPLACE,
  OPT_MOVES,
  OPT_CLIENT,
  OPT_SCREEN,
  OPT_APPL,
  OPT_UNIVERSAL,
  OPT_SPEED,
  OPT_REPEAT,
  OPT_INTERRUPT,
  OPT_DELAY,
  OPT_HELP,
};

struct Parsed {
  std::vector<std::string> positional;
  Desktop desktop = Desktop::Headless;
  std::string display;
  LiveOptions live;
  std::optional<std::string> text;
  std::optional<KEY> stop_key;
  double delay = 0;
  bool help = false;
};

// The desktop a command runs on when none is asked for: a display where there is one.
Desktop default_desktop() {
  const char *env = std::getenv("MORIX_DESKTOP");
  if (env && std::strcmp(env, "headless") == 0) return Desktop::Headless;
  if (env && std::strcmp(env, "x11") == 0) return Desktop::X11;
  const char *display = std::getenv("DISPLAY");
  return display && *display && plat::x11::available() ? Desktop::X11 : Desktop::Headless;
}

bool number_in(const char *text, long low, long high, long *out) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end != 0 || v < low || v > high) return false;
  *out = v;
  return true;
}

// Parses the command line; on wrong usage prints the reason and returns false.
bool parse(const Args &args, const char *command, const std::vector<int> &allowed, Parsed *p) {
  static const option kAll[] = {
      {"desktop", required_argument, nullptr, OPT_DESKTOP},
      {"display", required_argument, nullptr, OPT_DISPLAY},
      {"key", required_argument, nullptr, OPT_KEY},
      {"stop-key", required_argument, nullptr, OPT_STOP_KEY},
      {"text", required_argument, nullptr, OPT_TEXT},
      {"replace", required_argument, nullptr, OPT_REPLACE},
      {"moves", no_argument, nullptr, OPT_MOVES},
      {"client", no_argument, nullptr, OPT_CLIENT},
      {"screen", no_argument, nullptr, OPT_SCREEN},
      {"appl", required_argument, nullptr, OPT_APPL},
      {"universal", no_argument, nullptr, OPT_UNIVERSAL},
      {"speed", required_argument, nullptr, OPT_SPEED},
      {"repeat", required_argument, nullptr, OPT_REPEAT},
      {"interrupt", required_argument, nullptr, OPT_INTERRUPT},
      {"delay", required_argument, nullptr, OPT_DELAY},
      {"help", no_argument, nullptr, OPT_HELP},
  };
  std::vector<option> options;
  for (const option &o : kAll)
    for (int a : allowed)
      if (o.val == a || o.val == OPT_HELP || o.val == OPT_DESKTOP || o.val == OPT_DISPLAY) {
        options.push_back(o);
        break;
      }
  options.push_back({nullptr, 0, nullptr, 0});
  std::vector<std::string> words{std::string("morix ") + command};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  p->desktop = default_desktop();
  auto fail = [&](const std::string &why) {
    std::fprintf(stderr, "morix %s: %s\n", command, why.c_str());
    return false;
  };
  optind = 0;  // a fresh scan on every call
  opterr = 0;
  for (;;) {
    int index = 0;
    const int c =
        getopt_long(static_cast<int>(argv.size() - 1), argv.data(), "h", options.data(), &index);
    if (c == -1) break;
    const char *v = optarg;
    long n = 0;
    uint16_t vk;
    unsigned mods;
    switch (c) {
      case 'h':
      case OPT_HELP:
        p->help = true;
        break;
      case OPT_DESKTOP:
        if (std::strcmp(v, "x11") == 0)
          p->desktop = Desktop::X11;
        else if (std::strcmp(v, "headless") == 0)
          p->desktop = Desktop::Headless;
        else
          return fail("--desktop takes x11 or headless, not \"" + std::string(v) + "\"");
        break;
      case OPT_DISPLAY:
        p->display = v;
        break;
      case OPT_KEY:
      case OPT_STOP_KEY:
        if (!parse_key(v, &vk, &mods))
          return fail(std::string(c == OPT_KEY ? "--key" : "--stop-key") + ": unknown key \"" + v +
                      "\"");
        if (c == OPT_KEY)
          p->live.key = key_of(vk, mods);
        else
          p->stop_key = key_of(vk, mods);
        break;
      case OPT_TEXT:
        p->text = v;
        break;
      case OPT_REPLACE:
        if (std::strcmp(v, "yes") != 0 && std::strcmp(v, "no") != 0)
          return fail("--replace takes yes or no");
        p->live.replace = std::strcmp(v, "yes") == 0;
        break;
      case OPT_MOVES:
        p->live.record_moves = true;
        p->live.play_moves = true;
        break;
      case OPT_CLIENT:
        p->live.client_coords = true;
        break;
      case OPT_SCREEN:
        p->live.client_coords = false;
        break;
      case OPT_APPL:
        if (std::strlen(v) == 0) return fail("--appl takes a name of 1 to 16 characters");
        p->live.appl = fit_appl_name(v);
        for (char &ch : p->live.appl)
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        break;
      case OPT_UNIVERSAL:
        p->live.universal = true;
        break;
      case OPT_SPEED:
        if (!number_in(v, 1, 32767, &n)) return fail("--speed takes a number from 1 to 32767");
        p->live.speed = static_cast<int16_t>(n);
        break;
      case OPT_REPEAT:
        if (!number_in(v, 1, 32767, &n)) return fail("--repeat takes a number from 1 to 32767");
        p->live.repeat = static_cast<int16_t>(n);
        break;
      case OPT_INTERRUPT:
        if (std::strcmp(v, "resume") == 0)
          p->live.interrupt = Interrupt::Resume;
        else if (std::strcmp(v, "finish") == 0)
          p->live.interrupt = Interrupt::Finish;
        else if (std::strcmp(v, "ask") == 0)
          p->live.interrupt = Interrupt::Ask;
        else
          return fail("--interrupt takes resume, finish or ask");
        break;
      case OPT_DELAY: {
        char *end = nullptr;
        p->delay = std::strtod(v, &end);
        if (end == v || *end != 0 || !(p->delay >= 0 && p->delay <= 3600))
          return fail("--delay takes a number of seconds from 0 to 3600");
        break;
      }
      case '?':
      default: {
        const char *bad = argv[static_cast<size_t>(optind - 1)];
        if (optopt) return fail(std::string("option \"") + bad + "\" needs a value");
        return fail(std::string("unknown option \"") + bad + "\"");
      }
    }
  }
  for (int i = optind; i < static_cast<int>(argv.size() - 1); ++i)
    p->positional.emplace_back(argv[i]);
  if (p->desktop == Desktop::X11 && p->text)
    return fail("--text types on the headless desktop only");
  if (p->desktop == Desktop::Headless && p->stop_key)
    return fail("--stop-key works on the X11 desktop only");
  return true;
}

const char kDesktopHelp[] =
    "  --desktop x11|headless  where to run (also $MORIX_DESKTOP); the default is x11 when "
    "$DISPLAY is\n"
    "                       set, else the headless desktop with its editor of NOTEPAD\n"
    "  --display NAME       the X display instead of $DISPLAY\n";

// A command's help and the options every command has: on standard output when asked for, else on
// standard error for wrong usage.
int usage(const char *help, bool asked) {
  std::FILE *to = asked ? stdout : stderr;
  std::fputs(help, to);
  std::fputs(kDesktopHelp, to);
  return asked ? 0 : 2;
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
    std::string name = script.substr(i + 1, close - i - 1);
    i = close;
    flush();
    uint16_t vk;
    unsigned mods;
    if (name.rfind("Wait ", 0) == 0) {
      plat::clock::advance(static_cast<uint32_t>(std::atoi(name.c_str() + 5)));
    } else if (parse_key(name, &vk, &mods)) {
      unsigned keys = 0;
      if (mods & MOD_KEY_SHIFT) keys |= plat::headless::SHIFT;
      if (mods & MOD_KEY_CTRL) keys |= plat::headless::CTRL;
      if (mods & MOD_KEY_ALT) keys |= plat::headless::ALT;
      plat::headless::key(vk, keys);
    } else {
      *error = "unknown key {" + name + "}";
      return false;
    }
  }
  flush();
  return true;
}

int cmd_record(const Args &args) {
  static const char kHelp[] =
      "usage: morix record FILE [NAME] [OPTIONS]\n"
      "  Records the person's typing and clicking and defines it as macro NAME (default "
      "\"Recorded\").\n"
      "  On X11 it records until Ctrl+Shift+R, the --stop-key or Ctrl+C (SIGINT), leaving out the "
      "keys\n"
      "  that ended it; on the headless desktop it types --text (else standard input) into the "
      "editor.\n"
      "  --key KEY            the macro key (default F9): F9, Ctrl+Shift+M, Alt+F2 ...\n"
      "  --stop-key KEY       X11: another key that ends the recording\n"
      "  --appl NAME          the application the macro plays in (default: the application that "
      "had\n"
      "                       the focus at the first recorded event)\n"
      "  --universal          a macro for every application\n"
      "  --moves              record mouse moves too (else only clicks)\n"
      "  --client | --screen  click positions relative to the active window, or to the screen "
      "(default)\n"
      "  --text TEXT          headless: what to type, with {Ctrl+Shift+R}, {Enter}, {Wait 500} for "
      "keys\n"
      "  --replace yes|no     answers whether a macro of the same key or name is replaced (asked "
      "on the\n"
      "                       terminal without it; without a terminal the answer is no)\n";
  Parsed p;
  if (!parse(args, "record",
             {OPT_KEY, OPT_STOP_KEY, OPT_TEXT, OPT_REPLACE, OPT_MOVES, OPT_CLIENT, OPT_SCREEN,
              OPT_APPL, OPT_UNIVERSAL},
             &p))
    return 2;
  if (p.help) return usage(kHelp, true);
  if (p.positional.empty() || p.positional.size() > 2) return usage(kHelp, false);
  RecordCommand c;
  c.live = p.live;
  c.live.file = p.positional[0];
  if (p.positional.size() > 1) c.name = fit_macro_name(p.positional[1]);
  c.text = p.text;
  c.stop_key = p.stop_key;
  c.display = p.display;
  return p.desktop == Desktop::X11 ? record_on_x11(c) : record_on_headless(c);
}

int cmd_play(const Args &args) {
  static const char kHelp[] =
      "usage: morix play FILE NAME [OPTIONS]\n"
      "  Plays macro NAME into the application that has the focus (on the headless desktop: into "
      "its\n"
      "  editor, and prints what it received). Escape on the person's keyboard interrupts it.\n"
      "  --speed N            1 to 32767: 50 keeps the recorded pace (the default), 25 plays at a "
      "third\n"
      "                       of it, 100 and above play without waiting\n"
      "  --repeat N           how often it plays (default 1)\n"
      "  --moves              play the recorded mouse moves too\n"
      "  --interrupt resume|finish|ask  what Escape does: ask (the default) asks on the terminal, "
      "and\n"
      "                       without a terminal finishes\n"
      "  --delay SECONDS      X11: wait this long before playing, counting down, to focus the "
      "window\n";
  Parsed p;
  if (!parse(args, "play", {OPT_SPEED, OPT_REPEAT, OPT_MOVES, OPT_INTERRUPT, OPT_DELAY}, &p))
    return 2;
  if (p.help) return usage(kHelp, true);
  if (p.positional.size() != 2) return usage(kHelp, false);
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
      "  A session with every hotkey and macro key live. Ctrl+Shift+R starts and ends a recording, "
      "which\n"
      "  is defined as \"Macro N\" under --key; a macro key plays its macro; Escape interrupts a "
      "playback.\n"
      "  On X11 it stays until Ctrl+C (SIGINT) or SIGTERM and says on standard error what "
      "happens.\n"
      "  On the headless desktop each line of standard input is typed into the editor as it "
      "arrives, with\n"
      "  {Ctrl+Shift+R}, {F9}, {Esc}, {Enter} and {Wait 500} for keys and pauses, and what the "
      "editor\n"
      "  received is printed at the end.\n"
      "  --key KEY            the key of recorded macros (default F9)\n"
      "  --appl NAME, --universal, --moves, --client, --screen, --replace yes|no  as for record\n"
      "  --speed N, --repeat N, --interrupt resume|finish|ask  as for play\n"
      "  What the hotkeys open (the function numbers of the hooks engine's requests):\n"
      "    6023  hotkeys are disabled: prints the error report\n"
      "    6028  the macro list: prints the macros\n"
      "    6030  ends the recording and defines it\n"
      "    6055  the playback options box (printed only)\n"
      "    6058  the recording options box (printed only)\n"
      "    6061  the macro control box (printed only)\n";
  Parsed p;
  if (!parse(args, "run",
             {OPT_KEY, OPT_APPL, OPT_UNIVERSAL, OPT_SPEED, OPT_REPEAT, OPT_MOVES, OPT_CLIENT,
              OPT_SCREEN, OPT_INTERRUPT, OPT_REPLACE},
             &p))
    return 2;
  if (p.help) return usage(kHelp, true);
  if (p.positional.size() != 1) return usage(kHelp, false);
  RunCommand c;
  c.live = p.live;
  c.live.file = p.positional[0];
  c.display = p.display;
  return p.desktop == Desktop::X11 ? run_on_x11(c) : run_on_headless(c);
}

}  // namespace morix::controller
