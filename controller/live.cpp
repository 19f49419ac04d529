// morix record, play and run on the headless desktop.
#include "controller/live.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include <morix/morixdb.h>
#include <morix/morixwh.h>

#include "controller/session.h"
#include "platform/clock.h"
#include "platform/input/desktop.h"
#include "platform/messages.h"
#include "platform/resources.h"
#include "platform/vk.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"

extern char **environ;

namespace morix::controller {

namespace {

struct NamedKey {
  const char *name;
  uint16_t vk;
};
const NamedKey kKeys[] = {{"Enter", VK_RETURN}, {"Tab", VK_TAB},     {"Esc", VK_ESCAPE},  {"Space", VK_SPACE},
                          {"Back", VK_BACK},    {"Left", VK_LEFT},   {"Right", VK_RIGHT}, {"Up", VK_UP},
                          {"Down", VK_DOWN},    {"Home", VK_HOME},   {"End", VK_END},     {"Del", VK_DELETE}};

bool key_of_name(const std::string &name, uint16_t *vk) {
  for (const NamedKey &k : kKeys)
    if (name == k.name) {
      *vk = k.vk;
      return true;
    }
  if (name.size() >= 2 && name[0] == 'F') {
    int n = std::atoi(name.c_str() + 1);
    if (n >= 1 && n <= 12) {
      *vk = static_cast<uint16_t>(VK_F1 + n - 1);
      return true;
    }
  }
  if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    *vk = static_cast<uint16_t>(name[0]);
    return true;
  }
  return false;
}

// Ctrl+Shift+R: modifiers and a key.
bool parse_combination(const std::string &text, uint16_t *vk, unsigned *mods) {
  *mods = 0;
  std::string rest = text;
  for (;;) {
    size_t plus = rest.find('+');
    if (plus == std::string::npos || plus + 1 == rest.size()) break;
    std::string m = rest.substr(0, plus);
    if (m == "Ctrl") *mods |= plat::headless::CTRL;
    else if (m == "Shift") *mods |= plat::headless::SHIFT;
    else if (m == "Alt") *mods |= plat::headless::ALT;
    else return false;
    rest = rest.substr(plus + 1);
  }
  return key_of_name(rest, vk);
}

// The text of one of MORIXDB's numbered messages.
std::string message_text(uint16_t number) {
  char text[101] = "";
  LoadString(plat::FindModule("MORIXDB"), number, text, sizeof text);
  return text;
}

// Asks on the terminal; without one, the answer is the default.
bool ask(const std::string &question, bool otherwise) {
  FILE *tty = std::fopen("/dev/tty", "r+");
  if (tty == nullptr) return otherwise;
  std::fprintf(tty, "%s [%s] ", question.c_str(), otherwise ? "Y/n" : "y/N");
  std::fflush(tty);
  char answer[16] = "";
  bool yes = otherwise;
  if (std::fgets(answer, sizeof answer, tty) != nullptr) {
    if (answer[0] == 'y' || answer[0] == 'Y') yes = true;
    else if (answer[0] == 'n' || answer[0] == 'N') yes = false;
  }
  std::fclose(tty);
  return yes;
}

// A macro other than the new one that has this key or this name, or MDEX_NONE.
int16_t macro_with(uint16_t flags, const MACRO_REC &rec) {
  if (DB_GET_MACRO_START(flags, 0, &rec) <= 0) return MDEX_NONE;
  return DB_GET_MACRO_NEXT(nullptr);
}

// The controller program's session on the desktop.
class Live {
 public:
  static Live *current;

  // Answers given on the command line; a question without one is asked on the terminal, and
  // without a terminal the answer is no.
  std::optional<bool> replace_, resume_;
  bool kept_ = false;  // the user kept an existing macro instead of defining the recording

  bool start(const std::string &path, Open how, uint16_t key, int16_t speed) {
    if (!begin_file(path, how)) return false;
    begun_ = true;
    key_ = key;
    speed_ = speed;
    plat::desktop::reset(120, 40);
    current = this;
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "MorixLive";
    self_ = plat::desktop::add_application("C:\\MORIX\\MORIX.EXE");
    wc.hInstance = self_;
    RegisterClass(&wc);
    window_ = CreateWindow("MorixLive", "Morix", WS_POPUP, 0, 0, 10, 1, 0, 0, self_, nullptr);
    if (!CN_BEGIN()) std::fprintf(stderr, "morix: the hooks engine's names are missing\n");
    SET_WINDOW(window_);
    SET_INSTANCE(self_);
    WRC_BEGIN();
    WPL_BEGIN();
    HOOK_KEYS();
    SET_STATE(STATE_IDLE);
    HINSTANCE notepad = plat::desktop::add_application("C:\\WINDOWS\\NOTEPAD.EXE");
    editor_ = plat::desktop::add_editor(notepad, 2, 2, 100, 30);
    return true;
  }

  ~Live() {
    if (recording_) WRC_STOP();
    UNHOOK_KEYS();
    WPL_END();
    for (pid_t p : launched_) waitpid(p, nullptr, 0);
    if (begun_) end_file();
    current = nullptr;
  }

  void pump() { plat::desktop::pump(); }

  bool start_recording() {
    if (!WRC_START(0, 0)) {
      report_errors("cannot record");
      return false;
    }
    recording_ = true;
    SET_STATE(STATE_REC_ACTIVE);
    return true;
  }

  // Closes the recording and defines it; MDEX_NONE when that failed or nothing was recording.
  int16_t define_recording(const std::string &name, uint16_t vk) {
    if (!recording_) return MDEX_NONE;
    if (!WRC_STOP()) {
      report_errors("cannot finish the recording");
      return MDEX_NONE;
    }
    recording_ = false;
    SET_STATE(STATE_IDLE);
    MACRO_REC rec{};
    rec.key = KEY{vk, static_cast<uint16_t>(KEY_DOWN | (vk == VK_SHIFT || vk == VK_CONTROL ? KEY_STATE_KEY : 0))};
    std::snprintf(rec.appl, sizeof rec.appl, "NOTEPAD");
    std::snprintf(rec.name, sizeof rec.name, "%s", name.c_str());
    // The library keeps two macros of one key or name; replacing one is the user's decision.
    if (!make_room(MATCH_KEY | MATCH_APPL | MATCH_ALL_TESTS, rec, MSG_7850) ||
        !make_room(MATCH_NAME | MATCH_APPL | MATCH_ALL_TESTS, rec, MSG_7855)) {
      std::printf("kept the existing macro; the recording is discarded\n");
      kept_ = true;
      REACT_PREV_WIN();
      return MDEX_NONE;
    }
    int16_t m = DB_DEFINE_MACRO(&rec);
    if (m == MDEX_NONE) report_errors("cannot define the macro");
    REACT_PREV_WIN();
    return m;
  }

  // Deletes the macro that has the new one's key or name when the user agrees; false: keep it.
  bool make_room(uint16_t flags, const MACRO_REC &rec, uint16_t question) {
    int16_t old = macro_with(flags, rec);
    if (old == MDEX_NONE) return true;
    if (!(replace_ ? *replace_ : ask(message_text(question), false))) return false;
    if (!DB_DEL_MACRO(old, 0)) {
      report_errors("cannot delete the macro being replaced");
      return false;
    }
    return true;
  }

  void list_macros() {
    std::printf("Macros:\n");
    MACRO_REC rec{};
    if (DB_GET_MACRO_START(MATCH_MACROS, SORT_APPL | SORT_NAME, nullptr) <= 0) return;
    for (int16_t m = DB_GET_MACRO_NEXT(&rec); m != MDEX_NONE; m = DB_GET_MACRO_NEXT(&rec)) {
      char key[65] = "";
      KEY_TO_TEXT(rec.key, key, 64);
      std::printf("  %-16s %-17s %s\n", (rec.flags & MACRO_UNIVERSAL) ? "Universal" : rec.appl, key, rec.name);
    }
  }

  bool play(int16_t mdex, int16_t repeat) {
    playing_ = true;
    SET_STATE(STATE_HOTKEYS_OFF);  // played keys are not hotkeys
    if (!WPL_START(mdex, speed_, repeat, 0)) {
      report_errors("cannot play the macro");
      return false;
    }
    return true;
  }

  bool playing() const { return playing_; }
  bool failed() const { return failed_; }
  HWND editor() const { return editor_; }
  int defined() const { return defined_; }

 private:
  static LRESULT proc(HWND hwnd, uint16_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTION_PENDING && current) {
      current->carry_out();
      return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
  }

  void carry_out() {
    int16_t action, value;
    while (CN_GET_ACTION(&action, &value)) act(action, value);
  }

  void act(int16_t action, int16_t value) {
    switch (action) {
      case ACT_RECORD:
        if (recording_) {
          WRC_RESUME();
          SET_STATE(STATE_REC_ACTIVE);
        } else {
          start_recording();
        }
        break;
      case ACT_REC_SUSPENDED:
        SET_STATE(STATE_REC_SUSPENDED);
        break;
      case ACT_OPEN:
        if (value == OPEN_DEFINE_RECORDING) {
          char name[32];
          std::snprintf(name, sizeof name, "Macro %d", ++defined_);
          int16_t m = define_recording(name, key_);
          if (m != MDEX_NONE) std::printf("defined \"%s\" (entry %d)\n", name, m);
        } else if (value == OPEN_DISABLED_NOTICE) {
          report_errors("hotkeys are disabled");
        } else if (value == OPEN_MACRO_LIST) {
          list_macros();
        } else if (value == OPEN_PLAYBACK_OPTIONS) {
          std::printf("(the playback options box would open: speed %d)\n", speed_);
        } else if (value == OPEN_RECORD_OPTIONS) {
          std::printf("(the recording options box would open)\n");
        } else if (value == OPEN_CONTROL_BOX) {
          std::printf("(the macro control box would open%s)\n", recording_ ? "; the recording is suspended" : "");
        }
        break;
      case ACT_SHOW_WINDOW:
        std::printf("(the Morix window would open)\n");
        break;
      case ACT_TOGGLE_DEBUG:
        debug_ = !debug_;
        std::printf("debug output %s\n", debug_ ? "on" : "off");
        break;
      case ACT_TOGGLE_STATUS:
        status_ = !status_;
        std::printf("status letters %s\n", status_ ? "on" : "off");
        break;
      case ACT_DISCARD_RECORDING:
        if (recording_) {
          WRC_STOP();
          recording_ = false;
          SET_STATE(STATE_IDLE);
        }
        break;
      case ACT_PLAY_MACRO:
        play(value, 1);
        break;
      case ACT_LAUNCH: {
        uint8_t event[WH_CUR_EVENT_SIZE] = {};
        WPL_CUR_EVENT(event);
        event[sizeof event - 1] = 0;
        const char *command = reinterpret_cast<const char *>(event + offsetof(LAUNCH_EVENT, command));
        pid_t pid;
        if (launch_command(command, &pid)) launched_.push_back(pid);
        else std::fprintf(stderr, "morix: cannot start \"%s\"\n", command);
        break;
      }
      case ACT_AFTER_LAUNCH:
        WPL_RESUME(1);
        break;
      case ACT_PLAY_INTERRUPTED:
        WPL_RESUME((resume_ ? *resume_ : ask("Playback interrupted. Resume it?", false)) ? 1 : 0);
        break;
      case ACT_PLAY_ENDED:
        if (!WPL_STOP()) {
          report_errors("the playback failed");
          failed_ = true;
        }
        playing_ = false;
        SET_STATE(STATE_IDLE);
        break;
      case ACT_DISABLED:
        failed_ = true;
        break;
      default:
        break;  // the popups and options of a controller with a screen
    }
  }

  bool begun_ = false, recording_ = false, playing_ = false, failed_ = false, debug_ = false, status_ = false;
  int defined_ = 0;
  uint16_t key_ = VK_F9;
  int16_t speed_ = 50;
  HINSTANCE self_ = 0;
  HWND window_ = 0, editor_ = 0;
  std::vector<pid_t> launched_;
};

Live *Live::current = nullptr;

std::string read_all(std::istream &in) { return std::string(std::istreambuf_iterator<char>(in), {}); }

// What the editor received, with its carriage returns as line ends.
std::string received(HWND editor) {
  std::string t = plat::desktop::text(editor);
  for (char &c : t)
    if (c == '\r') c = '\n';
  return t;
}

// --name VALUE options after the positional arguments.
bool options(const Args &args, size_t positional, Args *pos, std::vector<std::pair<std::string, std::string>> *opts) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) == 0) {
      if (i + 1 >= args.size()) return false;
      opts->emplace_back(args[i], args[i + 1]);
      ++i;
    } else {
      pos->push_back(args[i]);
    }
  }
  return pos->size() >= 1 && pos->size() <= positional;
}

}  // namespace

std::vector<std::string> split_command(const std::string &command) {
  std::vector<std::string> out;
  std::string word;
  bool quoted = false, any = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(word);
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  if (any) out.push_back(word);
  return out;
}

bool launch_command(const std::string &command, pid_t *pid) {
  std::vector<std::string> words = split_command(command);
  if (words.empty()) return false;
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return posix_spawnp(pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
}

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
    } else if (parse_combination(name, &vk, &mods)) {
      plat::headless::key(vk, mods);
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
      "usage: morix record FILE [NAME] [--key KEY] [--text TEXT] [--replace yes|no]\n"
      "  Types TEXT (else standard input) into the editor of the desktop while recording, and defines\n"
      "  the recording as macro NAME (default \"Recorded\") of NOTEPAD under KEY (default F9).\n"
      "  A macro with the same key or name is replaced only when you agree (asked on the terminal;\n"
      "  --replace answers; without it or a terminal, the answer is no).\n";
  Args pos;
  std::vector<std::pair<std::string, std::string>> opts;
  if (wants_help(args) || !options(args, 2, &pos, &opts)) return usage(kHelp, args);
  uint16_t key = VK_F9;
  std::string text;
  bool have_text = false;
  std::optional<bool> replace;
  for (auto &[o, v] : opts) {
    unsigned mods;
    if (o == "--key" && parse_combination(v, &key, &mods) && mods == 0) continue;
    if (o == "--text") {
      text = v;
      have_text = true;
      continue;
    }
    if (o == "--replace" && (v == "yes" || v == "no")) {
      replace = v == "yes";
      continue;
    }
    return usage(kHelp, Args{});
  }
  if (!have_text) text = read_all(std::cin);
  Live live;
  live.replace_ = replace;
  if (!live.start(pos[0], Open::CreateIfMissing, key, 50)) return 1;
  if (!live.start_recording()) return 1;
  std::string error;
  if (!type_script(text, &error)) {
    std::fprintf(stderr, "morix: %s\n", error.c_str());
    return 2;
  }
  live.pump();
  std::string name = pos.size() > 1 ? pos[1] : "Recorded";
  int16_t m = live.define_recording(name, key);
  if (m == MDEX_NONE) return live.kept_ ? 0 : 1;
  ENTRY e{};
  DB_GET_ENTRY(m, &e);
  std::printf("recorded \"%s\": %u events, entry %d\n", name.c_str(), static_cast<unsigned>(e.evts), m);
  return 0;
}

int cmd_play(const Args &args) {
  static const char kHelp[] =
      "usage: morix play FILE NAME [--speed N] [--repeat N]\n"
      "  Plays macro NAME into the editor of the desktop and prints the text it received.\n"
      "  Speed 50 keeps the recorded pace, 100 plays without waiting.\n";
  Args pos;
  std::vector<std::pair<std::string, std::string>> opts;
  if (wants_help(args) || !options(args, 2, &pos, &opts) || pos.size() != 2) return usage(kHelp, args);
  int16_t speed = 100, repeat = 1;
  for (auto &[o, v] : opts) {
    if (o == "--speed") speed = static_cast<int16_t>(std::atoi(v.c_str()));
    else if (o == "--repeat") repeat = static_cast<int16_t>(std::atoi(v.c_str()));
    else return usage(kHelp, Args{});
  }
  Live live;
  if (!live.start(pos[0], Open::Existing, VK_F9, speed)) return 1;
  int16_t m = find_macro(pos[1]);
  if (m == MDEX_NONE) {
    std::fprintf(stderr, "morix: no macro called \"%s\"\n", pos[1].c_str());
    return 1;
  }
  if (!live.play(m, repeat)) return 1;
  live.pump();
  std::printf("%s\n", received(live.editor()).c_str());
  return live.failed() ? 1 : 0;
}

int cmd_run(const Args &args) {
  static const char kHelp[] =
      "usage: morix run FILE [--interrupt resume|finish] [--replace yes|no]\n"
      "  A session on the desktop with the hotkeys live. Standard input is typed into the editor;\n"
      "  {Ctrl+Shift+R} starts and ends a recording (defined as \"Macro N\" under F9), {F9} plays it,\n"
      "  {Esc} interrupts a playback, {Wait 500} lets half a second pass. Prints what the editor\n"
      "  received. The options answer the questions; without them the questions are asked on the\n"
      "  terminal, and without a terminal the answer is no.\n"
      "  What the hotkeys open (the function numbers of the hooks engine's requests):\n"
      "    6023  hotkeys are disabled: prints the error report\n"
      "    6028  the macro list: prints the macros\n"
      "    6030  ends the recording and defines it\n"
      "    6055  the playback options box (printed only)\n"
      "    6058  the recording options box (printed only)\n"
      "    6061  the macro control box (printed only)\n";
  Args pos;
  std::vector<std::pair<std::string, std::string>> opts;
  if (wants_help(args) || !options(args, 1, &pos, &opts)) return usage(kHelp, args);
  std::optional<bool> resume, replace;
  for (auto &[o, v] : opts) {
    if (o == "--interrupt" && (v == "resume" || v == "finish")) resume = v == "resume";
    else if (o == "--replace" && (v == "yes" || v == "no")) replace = v == "yes";
    else return usage(kHelp, Args{});
  }
  std::string script = read_all(std::cin);
  Live live;
  live.resume_ = resume;
  live.replace_ = replace;
  if (!live.start(pos[0], Open::CreateIfMissing, VK_F9, 100)) return 1;
  // One line at a time, so that each line's requests are carried out before the next is typed.
  std::istringstream lines(script);
  std::string line, error;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!first) plat::headless::key(VK_RETURN);
    first = false;
    size_t at = 0;
    while (at < line.size()) {
      size_t next = line.find('{', at + 1);
      std::string piece = line.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (!type_script(piece, &error)) {
        std::fprintf(stderr, "morix: %s\n", error.c_str());
        return 2;
      }
      live.pump();
      at = next == std::string::npos ? line.size() : next;
    }
  }
  live.pump();
  std::printf("%s\n", received(live.editor()).c_str());
  return live.failed() ? 1 : 0;
}

}  // namespace morix::controller
