// morix autostart: writes or removes the person's XDG autostart entry. The folder is the person's,
// but what lies in it may not be what it seems: the entry is never written or removed through a
// symbolic link, and it is written whole beside its place and renamed there, so that the session
// never starts from half an entry.
#include "controller/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "controller/messages.h"
#include "controller/options.h"
#include "controller/printable.h"
#include "platform/xdg.h"

namespace morix::controller {
namespace {

const char kEntryName[] = "morix.desktop";

// This program by its full path: the session's PATH may not lead to it (a prefix of the person's
// own, a build tree).
std::string this_program() {
  char path[PATH_MAX] = "";
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = 0;
  struct stat st {};
  return stat(path, &st) == 0 ? path : "";  // a program replaced since it started says "(deleted)"
}

std::string entry_text(const std::string &exec) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Morix\n"
         "Comment=The hotkeys and macro keys of Morix, live from the start of the session\n"
         "Exec=" +
         exec +
         "\n"
         "Icon=morix\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool write_all(int fd, const std::string &text) {
  size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// The entry as the folder holds it: missing, a regular file, or something else (a link) that the
// command leaves alone. -1 with errno when it cannot be looked at.
enum class Found { Missing, File, Other, Unknown };
Found look(int folder, std::string *what) {
  struct stat st {};
  if (fstatat(folder, kEntryName, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Found::Missing : Found::Unknown;
  if (S_ISREG(st.st_mode)) return Found::File;
  *what = S_ISLNK(st.st_mode) ? "a symbolic link" : S_ISDIR(st.st_mode) ? "a folder" : "no file";
  return Found::Other;
}

// Writes the entry through a new file of its own beside it, renamed over it once it is on disk.
bool write_entry(int folder, const std::string &text, int *error) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = ".morix.desktop." + std::to_string(getpid()) + "." + std::to_string(attempt);
    fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = errno;
    return false;
  }
  bool ok = write_all(fd, text) && fsync(fd) == 0;
  if (!ok) *error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    *error = errno;
  }
  if (ok && renameat(folder, temporary.c_str(), folder, kEntryName) != 0) {
    ok = false;
    *error = errno;
  }
  if (!ok) {
    unlinkat(folder, temporary.c_str(), 0);
    return false;
  }
  fsync(folder);
  return true;
}

int refuse_other(const std::string &file, const std::string &what) {
  say("%s is %s, not an entry morix wrote; it is left alone (remove it, and morix autostart on "
      "writes its own)\n",
      printable(file).c_str(), what.c_str());
  return 1;
}

}  // namespace

std::string desktop_exec(const std::vector<std::string> &words) {
  // The characters a word may not hold unquoted.
  static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
  std::string value;
  for (const std::string &w : words) {
    if (!valid_utf8(w)) return "";
    for (unsigned char c : w)
      if (c < 0x20 || c == 0x7f) return "";
    const bool quote = w.empty() || w.find_first_of(kReserved) != std::string::npos;
    std::string word;
    for (char c : w) {
      if (c == '%') {
        word += "%%";
        continue;
      }
      if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) word += '\\';
      word += c;
    }
    if (quote) word = "\"" + word + "\"";
    if (!value.empty()) value += ' ';
    // The value's own escape: a backslash is written as two.
    for (char c : word) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  return value;
}

int cmd_autostart(const Args &args) {
  static const char kHelp[] =
      "usage: morix autostart [on|off]\n"
      "  on writes the person's autostart entry, $XDG_CONFIG_HOME/autostart/morix.desktop\n"
      "  (~/.config/autostart/morix.desktop), with which the desktop session starts \"morix\n"
      "  run\" (this morix, by its full path) when the person logs in; off removes it. Without\n"
      "  either it says whether the entry is there. An entry that is a symbolic link, or no\n"
      "  file, is refused and left alone. The systemd user unit morix.service does the same for\n"
      "  a session that systemd starts: systemctl --user enable --now morix.service\n";
  CommandLine line("autostart", kHelp, args, {});
  if (!line.ok() || !line.expect_operands(0, 1)) return line.exit_code();
  const std::string mode = line.operands().empty() ? "" : line.operands()[0];
  if (!mode.empty() && mode != "on" && mode != "off")
    return line.wrong("autostart takes on or off, not \"" + printable(mode) + "\"");

  const std::string config = plat::xdg::folder(plat::xdg::Base::Config);
  if (config.empty()) {
    say("no home folder is known: $HOME is not an absolute path, nor has the user one\n");
    return 1;
  }
  const std::string folder = config + "/autostart", file = folder + "/" + kEntryName;
  const std::string shown = printable(file);
  if (mode == "on" && !plat::xdg::make_private_folders(folder)) {
    say("cannot make %s: %s\n", printable(folder).c_str(), std::strerror(errno));
    return 1;
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    if (errno == ENOENT && mode != "on") {
      std::printf("autostart is off: %s does not exist\n", shown.c_str());
      return 0;
    }
    say("cannot open %s: %s\n", printable(folder).c_str(), std::strerror(errno));
    return 1;
  }
  std::string what;
  const Found found = look(dir, &what);
  int code = 0;
  if (found == Found::Unknown) {
    say("cannot look at %s: %s\n", shown.c_str(), std::strerror(errno));
    code = 1;
  } else if (found == Found::Other) {
    code = refuse_other(file, what);
  } else if (mode.empty()) {
    std::printf(found == Found::File ? "autostart is on: %s\n"
                                     : "autostart is off: %s does not "
                                       "exist\n",
                shown.c_str());
  } else if (mode == "off") {
    if (found == Found::Missing) {
      std::printf("autostart is off: %s does not exist\n", shown.c_str());
    } else if (unlinkat(dir, kEntryName, 0) != 0) {
      say("cannot remove %s: %s\n", shown.c_str(), std::strerror(errno));
      code = 1;
    } else {
      fsync(dir);
      std::printf("autostart is off: removed %s\n", shown.c_str());
    }
  } else {
    const std::string program = this_program();
    const std::string exec = program.empty() ? "" : desktop_exec({program, "run"});
    int error = 0;
    if (exec.empty()) {
      say("cannot name this program in an autostart entry: %s\n",
          program.empty() ? "its path cannot be read"
                          : "its path holds control characters or is "
                            "not UTF-8");
      code = 1;
    } else if (!write_entry(dir, entry_text(exec), &error)) {
      say("cannot write %s: %s\n", shown.c_str(), std::strerror(error));
      code = 1;
    } else {
      std::printf("autostart is on: %s starts \"%s run\" with the desktop session\n", shown.c_str(),
                  printable(program).c_str());
    }
  }
  close(dir);
  return code;
}

}  // namespace morix::controller
