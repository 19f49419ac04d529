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

// A data base is begun in the instance when it names a file whose first entry can be read.
bool instance_holds_file() {
  char name[160] = {};
  DB_GET_FNAME(name);
  if (name[0] == '\0') return false;
  // The error stack is shared with the controller: only the probe's own report is dropped.
  bool report_pending = MERR_STATE() != 0;
  ENTRY entry{};
  bool ok = DB_GET_ENTRY(0, &entry) != 0;
  if (!ok && !report_pending) {
    char discard[512];
    MERR_TEXT(discard, sizeof discard);
  }
  return ok;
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

  bool own_file = false;
  if (file != nullptr) {
    if (instance_holds_file()) {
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
      own_file = true;
    }
  }

  if (!plat::ui_start_terminal()) {
    std::fprintf(stderr, "morixfv: standard input and output must be a terminal\n");
    if (own_file) DB_END();
    return 1;
  }
  fv::register_resources();
  int code = fv::program_entry(fv::module());
  plat::ui_stop();
  if (own_file) DB_END();
  return code;
}
