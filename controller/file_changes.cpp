#include "controller/file_changes.h"

#include <sys/inotify.h>

#include <cerrno>
#include <cstring>

#include "platform/os.h"

namespace morix::controller {

namespace {

// The file itself: written, its links changed (another file renamed over it, or it removed while
// a program still holds it open), or its name moved away.
constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Its folder while the name leads to no file: a file made or moved there under it.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

FileChanges::~FileChanges() {
  stop();
}

void FileChanges::stop() {
  if (fd_ >= 0) plat::os().close(fd_);  // the watches go with the descriptor
  fd_ = file_ = folder_ = -1;
  path_.clear();
  folder_path_.clear();
  name_.clear();
}

bool FileChanges::watch(const std::string &path) {
  stop();
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) {
    errno = EISDIR;
    return false;
  }
  fd_ = plat::os().inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  path_ = path;
  folder_path_ = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name_ = name;
  if (watch_file()) return true;
  // A file that is not there yet is watched from when it is made.
  if (errno == ENOENT) {
    watch_folder(true);
    if (folder_ >= 0) {
      if (watch_file()) watch_folder(false);  // made meanwhile
      return true;
    }
  }
  const int error = errno;
  stop();
  errno = error;
  return false;
}

bool FileChanges::watch_file() {
  const int now = plat::os().inotify_add_watch(fd_, path_.c_str(), kFileEvents);
  // The same file keeps its watch descriptor; the watch of a file no longer under the name ends.
  if (file_ >= 0 && now != file_) plat::os().inotify_rm_watch(fd_, file_);
  file_ = now;
  return now >= 0;
}

void FileChanges::watch_folder(bool on) {
  if (on && folder_ < 0) {
    folder_ = plat::os().inotify_add_watch(fd_, folder_path_.c_str(), kFolderEvents);
  } else if (!on && folder_ >= 0) {
    plat::os().inotify_rm_watch(fd_, folder_);
    folder_ = -1;
  }
}

void FileChanges::follow_name() {
  if (watch_file()) {
    watch_folder(false);
    return;
  }
  watch_folder(true);
  // The file may have come between the two.
  if (watch_file()) watch_folder(false);
}

bool FileChanges::take() {
  if (fd_ < 0) return false;
  bool changed = false;
  // Following the name ends a watch, whose end is an event of its own: read in the next round, so
  // that nothing is left to wake the loop for nothing.
  for (int round = 0; round < 4; ++round) {
    bool follow = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = plat::os().read_events(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        inotify_event e;
        std::memcpy(&e, buffer + at, sizeof e);
        const char *name = buffer + at + sizeof e;
        at += static_cast<ssize_t>(sizeof e + e.len);
        // Events were lost: the file may have changed, and may be another one.
        const bool lost = (e.mask & IN_Q_OVERFLOW) != 0;
        const bool file = file_ >= 0 && e.wd == file_ && !(e.mask & IN_IGNORED);
        const bool named = folder_ >= 0 && e.wd == folder_ && e.len > name_.size() &&
                           std::strncmp(name, name_.c_str(), name_.size()) == 0 &&
                           name[name_.size()] == '\0';
        if (!lost && !file && !named) continue;
        changed = true;
        if (lost || named || (e.mask & (IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF))) follow = true;
      }
    }
    if (!follow) break;
    follow_name();
  }
  return changed;
}

}  // namespace morix::controller
