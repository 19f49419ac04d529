// morix path, and the default macro file that morix run begins when it is named none.
#include "controller/default_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "controller/messages.h"
#include "controller/options.h"
#include "controller/printable.h"
#include "platform/xdg.h"

namespace morix::controller {

// Finds the default macro file and gets it ready for use, with an empty path meaning that no home
// folder is known. prepared_default_file makes the folder before the file is begun, and
// keep_private restricts the file afterwards, so a caller must note whether the file existed
// before beginning it. cmd_path prints the same path but makes nothing.
std::optional<std::string> prepared_default_file() {
  const std::string file = plat::xdg::default_macro_file();
  if (file.empty()) {
    say("no macro file named, and no home folder to keep the default one in ($HOME is not an "
        "absolute path, nor has the user one); name a FILE\n");
    return std::nullopt;
  }
  // Everything before the last slash: /home/me/morix/macros.mxm gives /home/me/morix.
  const std::string folder = file.substr(0, file.rfind('/'));
  if (!plat::xdg::make_private_folders(folder)) {
    say("cannot make the folder of the default macro file %s: %s\n", printable(folder).c_str(),
        std::strerror(errno));
    return std::nullopt;
  }
  return file;
}

void keep_private(const std::string &file, bool existed_before) {
  // A file that was already there keeps the mode it has, which its owner may have chosen.
  if (!existed_before) plat::xdg::keep_private(file);
}

int cmd_path(const Args &args) {
  static const char kHelp[] =
      "usage: morix path\n"
      "  Prints the default macro file: the one morix run and morixfv use when they are named\n"
      "  none, $XDG_DATA_HOME/morix/macros.mxm (~/.local/share/morix/macros.mxm when\n"
      "  XDG_DATA_HOME is not set to an absolute path). It is made on first use, in a folder\n"
      "  of mode 0700; morix path itself makes nothing.\n";
  CommandLine line("path", kHelp, args, {});
  if (!line.ok() || !line.expect_operands(0, 0)) return line.exit_code();
  const std::string file = plat::xdg::default_macro_file();
  if (file.empty()) {
    say("no home folder is known: $HOME is not an absolute path, nor has the user one\n");
    return 1;
  }
  std::printf("%s\n", file.c_str());
  return 0;
}

}  // namespace morix::controller
