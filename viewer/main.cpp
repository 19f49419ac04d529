// morixfv: the file viewer, in a terminal or in windows on the X display. It shows the macro file
// that the shared data base instance holds; given a file while the instance holds none, it begins
// that file for its own run.
#include <getopt.h>
#include <morix/morixdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "morix_version.h"
#include "platform/window/api.h"
#include "platform/window/ui.h"
#include "platform/x11/x11.h"
#include "platform/xdg.h"
#include "viewer/viewer.h"

namespace {

void usage(std::FILE *out) {
  std::fprintf(
      out,
      "usage: morixfv [--x11 | --terminal] [FILE]\n"
      "       morixfv --help | --version\n"
      "  Shows the macro file that the Morix data base holds (the controller's). When the data\n"
      "  base holds none, FILE (an existing .mxm file) is opened for this run only; without\n"
      "  FILE, the person's default macro file, $XDG_DATA_HOME/morix/macros.mxm\n"
      "  (~/.local/share/morix/macros.mxm; made when it does not exist).\n"
      "  Keys: arrows and Page Up/Down move, Enter examines a macro, F1 help, Ctrl+S sort,\n"
      "  Ctrl+E select, Ctrl+H show, Ctrl+U update, / or Ctrl+F find, n or F3 find again,\n"
      "  F6 next window, Ctrl+F4 closes a macro view. q, Ctrl+Q, Alt+F4, Ctrl+C or the\n"
      "  system menu closes; Ctrl+Z suspends. The list follows the file as it changes.\n"
      "  In a terminal it shows itself there; started from no terminal (a desktop launcher)\n"
      "  it opens a window on the X display ($DISPLAY).\n"
      "      --x11      a window on the X display, even from a terminal\n"
      "      --terminal in the terminal, even when an X display is there\n"
      "  -h, --help     this text\n"
      "  -V, --version  the viewer's version and the data base's\n");
}

// The data base's version word: major in the high word, minor and patch in the bytes of the low.
void print_version() {
  const auto v = static_cast<uint32_t>(DB_VERSION());
  std::printf("morixfv %s\ndata base %u.%u.%u (0x%08x)\n", MORIX_VERSION_STRING, v >> 16,
              (v >> 8) & 0xFFu, v & 0xFFu, v);
}

// Whether the viewer shows itself on the X display; its failures are then said in a box too, for a
// person who started it from a launcher has no terminal to read them.
bool g_on_x11 = false;

void say_failure(const std::string &text) {
  std::fprintf(stderr, "morixfv: %s", text.c_str());
  if (g_on_x11) MessageBox(0, text.c_str(), "Morix - File View", MB_OK | MB_ICONHAND);
}

void print_report(const char *context) {
  char text[2048];
  if (MERR_TEXT(text, sizeof text) > 0)
    say_failure(std::string(context) + ":\n" + text);
  else
    say_failure(std::string(context) + "\n");
}

// The X display when asked for, or when the viewer was not started from a terminal and there is
// one.
bool wants_x11(bool x11, bool terminal) {
  if (x11 || terminal) return x11;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return false;
  const char *display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

struct HeldFile {
  uint64_t device = 0, inode = 0;
  bool held = false;
};

HeldFile held_file() {
  HeldFile f;
  f.held = DB_HELD_FILE(nullptr, 0, &f.device, &f.inode) != 0;
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  enum { kX11 = 256, kTerminal };
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {"x11", no_argument, nullptr, kX11},
                                    {"terminal", no_argument, nullptr, kTerminal},
                                    {nullptr, 0, nullptr, 0}};
  bool x11 = false, terminal = false;
  // getopt_long names a wrong option itself ("unrecognized option '--x'", "invalid option -- 'x'").
  for (int c; (c = getopt_long(argc, argv, "hV", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'h':
        usage(stdout);
        return 0;
      case 'V':
        print_version();
        return 0;
      case kX11:
        x11 = true;
        break;
      case kTerminal:
        terminal = true;
        break;
      default:
        std::fprintf(stderr, "Try 'morixfv --help'.\n");
        return 2;
    }
  }
  if (argc - optind > 1) {
    std::fprintf(stderr, "morixfv: one macro file at most (\"%s\" is one too many)\n",
                 argv[optind + 1]);
    usage(stderr);
    return 2;
  }
  if (x11 && terminal) {
    std::fprintf(stderr, "morixfv: --x11 and --terminal exclude each other\n");
    usage(stderr);
    return 2;
  }
  g_on_x11 = wants_x11(x11, terminal);
  if (g_on_x11) {
    std::string why;
    if (!plat::x11::start_windows("", &why)) {
      std::fprintf(stderr, "morixfv: %s\n", why.c_str());
      return 1;
    }
  }
  const char *file = optind < argc ? argv[optind] : nullptr;
  // Without one, the person's own, made on first use when no program holds a file.
  std::string default_file;
  bool made = false;
  if (file == nullptr && !held_file().held) {
    default_file = plat::xdg::default_macro_file();
    const std::string folder = default_file.substr(0, default_file.rfind('/'));
    if (default_file.empty()) {
      say_failure(
          "no macro file named, and no home folder to keep the default one in; name a "
          "FILE\n");
      return 1;
    }
    if (!plat::xdg::make_private_folders(folder)) {
      say_failure("cannot make the folder of the default macro file " + folder + ": " +
                  std::strerror(errno) + "\n");
      return 1;
    }
    file = default_file.c_str();
    made = access(file, F_OK) != 0;
  }

  // The file this program begins for its run, when it does: ended at the end only while it is still
  // the one held (another program may have begun its own meanwhile).
  HeldFile own;
  if (file != nullptr) {
    if (const HeldFile held = held_file(); held.held) {
      // Said only when the file shown is another than the one named (the demo names the very
      // file it holds).
      struct stat named = {};
      if (stat(file, &named) != 0 || named.st_dev != held.device || named.st_ino != held.inode)
        std::fprintf(stderr,
                     "morixfv: the data base already holds a macro file; showing that one\n");
    } else {
      if (DB_SET_FNAME(file) == 0) {
        print_report("the file name is refused");
        return 1;
      }
      if (DB_ACCESS(0) != 0 && default_file.empty()) {
        MERROR(MSG_7065);
        MERR_STRING(file);
        print_report("cannot open the macro file");
        return 1;
      }
      if (DB_BEGIN(0, 0, 4096) == 0) {
        print_report("cannot open the macro file");
        return 1;
      }
      own = held_file();
      if (made) plat::xdg::keep_private(file);
    }
  }
  auto end_own_file = [&own] {
    const HeldFile now = held_file();
    if (own.held && now.held && now.device == own.device && now.inode == own.inode) DB_END();
  };

  if (!g_on_x11 && !plat::ui_start_terminal()) {
    std::fprintf(stderr,
                 "morixfv: standard input and output must be a terminal (or use --x11 for a "
                 "window on the X display)\n");
    end_own_file();
    return 1;
  }
  fv::register_resources();
  int code = fv::program_entry(fv::module());
  plat::ui_stop();
  end_own_file();
  return code;
}
