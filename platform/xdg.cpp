/*
 * Works out the person's folders from the environment, with the password data base as the last
 * resort, and makes folders and files private to the user. An empty string means there is no such
 * folder and is handed on from home() through folder() to default_macro_file().
 */
#include "platform/xdg.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/os.h"

namespace plat::xdg {
namespace {

bool absolute(const char *path) {
  return path != nullptr && path[0] == '/';
}

std::string home() {
  if (const char *h = std::getenv("HOME"); absolute(h)) return h;
  // A program started without $HOME (a service, su -) still has the home of its user.
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  // A user without an entry gives 0 with found null, so both are checked. pw_dir points into
  // buffer and must be copied out before that goes.
  if (getpwuid_r(os().user(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      absolute(found->pw_dir))
    return found->pw_dir;
  return "";
}

}  // namespace

std::string folder(Base base) {
  struct Rule {
    const char *variable, *below_home;
  };
  static const Rule kRules[] = {{"XDG_DATA_HOME", "/.local/share"},
                                {"XDG_CONFIG_HOME", "/.config"},
                                {"XDG_STATE_HOME", "/.local/state"}};
  // Base is the index: the rows must stay in the enum's order.
  const Rule &rule = kRules[static_cast<int>(base)];
  if (const char *set = std::getenv(rule.variable); absolute(set)) return set;
  const std::string h = home();
  return h.empty() ? "" : h + rule.below_home;
}

std::string default_macro_file() {
  const std::string data = folder(Base::Data);
  return data.empty() ? "" : data + "/morix/macros.mxm";
}

// Climbs to the nearest existing folder, then makes the missing ones on the way back: with only /a
// there, /a/b/c makes b, then c.
bool make_private_folders(const std::string &path) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat st {};
  if (os().stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_private_folders(path.substr(0, slash)))
    return false;
  if (os().mkdir(path.c_str(), 0700) == 0) return true;
  // Made by another program meanwhile: as good, when it is a folder.
  return errno == EEXIST && os().stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void keep_private(const std::string &file) {
  // The checks and the mode change use one descriptor, so they concern the same file even if the
  // name is given to another meanwhile. The mask only clears bits: 0644 becomes 0600.
  const int fd = os().open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return;
  struct stat st {};
  if (os().fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == os().user())
    os().fchmod(fd, st.st_mode & 0700);
  os().close(fd);
}

}  // namespace plat::xdg
