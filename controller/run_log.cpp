#include "controller/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/messages.h"
#include "platform/xdg.h"

namespace morix::controller {
namespace {

const char kLogName[] = "morix.log";
const char kOldLogName[] = "morix.log.1";

int g_folder = -1;  // the log's folder, open while the messages go to the log

// The log opened in its folder for appending: never through a link put in its place, and only a
// regular file of this user (then made 0600). -1 when it cannot be.
int open_log(int folder) {
  const int fd =
      openat(folder, kLogName, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// A full log becomes the old one (replacing that), and a new one takes its place.
int fresh_log(int folder, int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < kLogCap) return fd;
  if (renameat(folder, kLogName, folder, kOldLogName) != 0) return fd;
  const int next = open_log(folder);
  if (next < 0) return fd;  // the old one goes on growing rather than losing the messages
  close(fd);
  return next;
}

// After each message: the log is moved aside once it is full.
void keep_log_small() {
  if (g_folder < 0) return;
  const int fd = dup(2);
  if (fd < 0) return;
  const int next = fresh_log(g_folder, fd);
  if (next != fd) dup2(next, 2);
  close(next);
}

}  // namespace

MessagesGo where_messages_go() {
  if (isatty(2)) return MessagesGo::Stderr;
  struct stat st {};
  const bool open = fstat(2, &st) == 0;
  // A service of systemd writes to the journal, or wherever its unit sends standard error.
  if (const char *stream = std::getenv("JOURNAL_STREAM"); stream && open) {
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && st.st_dev == device &&
        st.st_ino == inode)
      return MessagesGo::Journal;
  }
  if (const char *id = std::getenv("INVOCATION_ID"); id && *id) return MessagesGo::Journal;
  // Closed, /dev/null or another device that is no terminal: nobody reads it.
  if (!open || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return MessagesGo::Log;
  return MessagesGo::Stderr;
}

std::string run_log_file() {
  const std::string state = plat::xdg::folder(plat::xdg::Base::State);
  return state.empty() ? "" : state + "/morix/" + kLogName;
}

bool log_messages_of_run() {
  if (where_messages_go() != MessagesGo::Log) return false;
  // A closed standard error is given a place first, or the log's folder could become it.
  if (fcntl(2, F_GETFD) < 0) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0 && null != 2) {
      dup2(null, 2);
      close(null);
    }
  }
  const std::string file = run_log_file();
  if (file.empty()) return false;
  const std::string folder = file.substr(0, file.rfind('/'));
  if (!plat::xdg::make_private_folders(folder)) return false;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  int fd = open_log(dir);
  if (fd < 0) {
    close(dir);
    return false;
  }
  fd = fresh_log(dir, fd);
  // Standard error itself, so that the platform's lines go there too.
  if (dup2(fd, 2) < 0) {
    close(fd);
    close(dir);
    return false;
  }
  close(fd);
  g_folder = dir;
  set_log_lines(true, keep_log_small);
  say("pid %d writes its messages here: its standard error leads nowhere\n",
      static_cast<int>(getpid()));
  return true;
}

}  // namespace morix::controller
