// morixfv: the file viewer on the terminal. It shows the macro file that the shared data base
// instance holds; given a file while the instance holds none, it begins that file for its own run.
#include <morix/morixdb.h>

#include <cstdio>
#include <cstring>

#include "platform/window/ui.h"
#include "viewer/viewer.h"

namespace {

void usage(std::FILE *out) {
  std::fprintf(
      out,
      "usage: morixfv [FILE]\n"
      "  Shows the macro file that the Morix data base holds (the controller's). When the data\n"
      "  base holds none, FILE (an existing .mxm file) is opened for this run only.\n"
      "  Keys: arrows and Page Up/Down move, Enter examines a macro, F1 help, Ctrl+S sort,\n"
      "  Ctrl+E select, Ctrl+H show, Ctrl+U update; Alt+F4 or the system menu closes.\n");
}

void print_report(const char *context) {
  char text[2048];
  if (MERR_TEXT(text, sizeof text) > 0)
    std::fprintf(stderr, "morixfv: %s:\n%s", context, text);
  else
    std::fprintf(stderr, "morixfv: %s\n", context);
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
  const char *file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage(stdout);
      return 0;
    }
    if (argv[i][0] == '-' || file != nullptr) {
      usage(stderr);
      return 2;
    }
    file = argv[i];
  }

  // The file this program begins for its run, when it does: ended at the end only while it is still
  // the one held (another program may have begun its own meanwhile).
  HeldFile own;
  if (file != nullptr) {
    if (held_file().held) {
      std::fprintf(stderr, "morixfv: the data base already holds a macro file; showing that one\n");
    } else {
      if (DB_SET_FNAME(file) == 0) {
        print_report("the file name is refused");
        return 1;
      }
      if (DB_ACCESS(0) != 0) {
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
    }
  }
  auto end_own_file = [&own] {
    const HeldFile now = held_file();
    if (own.held && now.held && now.device == own.device && now.inode == own.inode) DB_END();
  };

  if (!plat::ui_start_terminal()) {
    std::fprintf(stderr, "morixfv: standard input and output must be a terminal\n");
    end_own_file();
    return 1;
  }
  fv::register_resources();
  int code = fv::program_entry(fv::module());
  plat::ui_stop();
  end_own_file();
  return code;
}
