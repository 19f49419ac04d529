// Watching files for windows: inotify on each file and on its folder, read without waiting by the
// loops and waited on by the backends beside their device, so that a change of the file wakes a
// waiting program without a timer.
#include <sys/inotify.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/window/internal.h"

namespace plat::win {
namespace {

// The file itself: written, or its name moved away or removed.
constexpr uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// Its folder, for the name: a file made, moved there or removed under it (a file replaced whole).
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

struct FileWatch {
  HWND window = 0;
  uint16_t message = 0;
  std::string path, name;
  int file = -1, folder = -1;  // watch descriptors, -1: none
};

int g_fd = -1;
std::vector<FileWatch> g_watches;

bool used_elsewhere(int watch, size_t except) {
  for (size_t i = 0; i < g_watches.size(); ++i)
    if (i != except && (g_watches[i].file == watch || g_watches[i].folder == watch)) return true;
  return false;
}

void remove_watch(int watch, size_t except) {
  if (watch >= 0 && g_fd >= 0 && !used_elsewhere(watch, except))
    plat::os().inotify_rm_watch(g_fd, watch);
}

// The file under the name may be another one now: the watch follows the name.
void watch_file_again(size_t i) {
  FileWatch &w = g_watches[i];
  const int now = plat::os().inotify_add_watch(g_fd, w.path.c_str(), kFileEvents);
  if (now != w.file) remove_watch(w.file, i);
  w.file = now;
}

bool already_posted(const FileWatch &w) {
  for (const MSG &m : state().posted)
    if (m.hwnd == w.window && m.message == w.message) return true;
  return false;
}

void close_if_unused() {
  if (!g_watches.empty() || g_fd < 0) return;
  plat::os().close(g_fd);
  g_fd = -1;
}

}  // namespace

int file_watch_descriptor() {
  return g_watches.empty() ? -1 : g_fd;
}

bool take_file_changes() {
  if (g_fd < 0 || g_watches.empty()) return false;
  std::vector<uint8_t> changed(g_watches.size(), 0), renamed(g_watches.size(), 0);
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = plat::os().read_events(g_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event e;
      std::memcpy(&e, buffer + at, sizeof e);
      const char *name = buffer + at + sizeof e;
      at += static_cast<ssize_t>(sizeof e + e.len);
      for (size_t i = 0; i < g_watches.size(); ++i) {
        const FileWatch &w = g_watches[i];
        // Events were lost: whatever is watched may have changed.
        const bool lost = (e.mask & IN_Q_OVERFLOW) != 0;
        const bool file = e.wd == w.file && w.file >= 0;
        const bool named = e.wd == w.folder && w.folder >= 0 && e.len > 0 &&
                           std::strncmp(name, w.name.c_str(), e.len) == 0 &&
                           w.name.size() < e.len && name[w.name.size()] == '\0';
        if (!lost && !file && !named) continue;
        changed[i] = 1;
        if (lost || named || (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)))
          renamed[i] = 1;
      }
    }
  }
  bool posted = false;
  for (size_t i = 0; i < g_watches.size(); ++i) {
    if (!changed[i]) continue;
    if (renamed[i]) watch_file_again(i);
    if (already_posted(g_watches[i])) continue;
    post(g_watches[i].window, g_watches[i].message, 0, 0);
    posted = true;
  }
  return posted;
}

void drop_all_file_watches() {
  g_watches.clear();
  close_if_unused();
}

}  // namespace plat::win

namespace plat {

bool ui_watch_file(HWND window, const char *path, uint16_t message) {
  using namespace plat::win;
  if (!get(window) || path == nullptr || *path == '\0') return false;
  if (g_fd < 0) g_fd = plat::os().inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (g_fd < 0) return false;
  FileWatch w;
  w.window = window;
  w.message = message;
  w.path = path;
  const size_t slash = w.path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : w.path.substr(0, slash);
  w.name = slash == std::string::npos ? w.path : w.path.substr(slash + 1);
  w.file = plat::os().inotify_add_watch(g_fd, w.path.c_str(), kFileEvents);
  w.folder = plat::os().inotify_add_watch(g_fd, folder.c_str(), kFolderEvents);
  if (w.file < 0 || w.folder < 0 || w.name.empty()) {
    const int error = errno;
    g_watches.push_back(w);
    remove_watch(w.file, g_watches.size() - 1);
    remove_watch(w.folder, g_watches.size() - 1);
    g_watches.pop_back();
    close_if_unused();
    errno = error;
    return false;
  }
  g_watches.push_back(w);
  return true;
}

void ui_unwatch_files(HWND window) {
  using namespace plat::win;
  for (size_t i = g_watches.size(); i-- > 0;) {
    if (g_watches[i].window != window) continue;
    remove_watch(g_watches[i].file, i);
    remove_watch(g_watches[i].folder, i);
    g_watches.erase(g_watches.begin() + static_cast<std::ptrdiff_t>(i));
  }
  close_if_unused();
}

}  // namespace plat
