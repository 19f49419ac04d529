#include "controller/session.h"

#include <morix/morixdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "controller/messages.h"
#include "controller/printable.h"
#include "platform/file.h"
#include "platform/instance.h"

namespace morix::controller {
namespace {

Role g_role = Role::Live;
bool g_through_shared = false;  // begin_file works through the shared instance, and holds its lock
std::string g_file;             // the path begin_file was given last
bool g_interrupted = false;     // the last begin_file met an interrupted change
constexpr int kMostEntries = 630;  // a 16384-byte index block, the largest the format's sizes take

bool interrupted_change(const std::string &path) {
  struct stat st {};
  return MERR_NUMBER() == MSG_7864 && lstat((path + "-journal").c_str(), &st) == 0 &&
         !file_reason(path, Use::Write).empty();
}

bool same_file(const struct stat &a, uint64_t device, uint64_t inode) {
  return uint64_t(a.st_dev) == device && uint64_t(a.st_ino) == inode;
}

// For a one-shot command: true, with the instance locked, when the shared instance holds this very
// file; otherwise the program leaves it for a private instance.
bool through_shared(const std::string &path, bool may_share) {
  // The first use attaches: the shared instance only while live programs use it.
  DB_HELD_FILE(nullptr, 0, nullptr, nullptr);
  if (!plat::instance::shared()) return false;
  struct stat mine {};
  if (may_share && stat(path.c_str(), &mine) == 0) {
    plat::instance::lock();
    char held[4096];
    uint64_t device = 0, inode = 0;
    struct stat reached {};
    // The instance opens its file by its own path, which must lead here to the same file as well.
    if (DB_HELD_FILE(held, sizeof held, &device, &inode) && same_file(mine, device, inode) &&
        stat(held, &reached) == 0 && same_file(reached, device, inode))
      return true;
    plat::instance::unlock();
  }
  plat::instance::leave();
  return false;
}

}  // namespace

void set_role(Role role) {
  g_role = role;
  plat::instance::set_join(role == Role::OneShot ? plat::instance::Join::Existing
                                                 : plat::instance::Join::Create);
}

std::string report_errors(const std::string &context, const std::string &reason) {
  const std::string note = report_note(g_file);
  char text[2048] = "";
  const bool report = MERR_TEXT(text, sizeof text) > 0;
  const std::string why = reason.empty() && report ? report_cause(text) : reason;
  say("%s%s%s\n%s", context.c_str(), why.empty() ? "" : ": ", why.c_str(), report ? text : "");
  if (!note.empty()) say("%s\n", note.c_str());
  return why;
}

void report_below(const std::string &statement) {
  const std::string note = report_note(g_file);
  char text[2048] = "";
  const bool report = MERR_TEXT(text, sizeof text) > 0;
  say("%s\n%s", statement.c_str(), report ? text : "");
  if (!note.empty()) say("%s\n", note.c_str());
}

std::string report_note(const std::string &path) {
  if (MERR_NUMBER() == MSG_7043 && DB_GET_MAX_MDEX() >= kMostEntries)
    return printable(path) + " holds " + std::to_string(kMostEntries) +
           " entries, the most the index of a macro file takes";
  if (!path.empty() && interrupted_change(path))
    return printable(path) +
           ": a change of it was interrupted; the next command of its owner (a "
           "user who may write it) puts it back from " +
           printable(path + "-journal");
  return "";
}

bool begin_found_interrupted_change() {
  return g_interrupted;
}

std::string file_reason(const std::string &path, Use use) {
  auto text = [](int error) { return std::string(std::strerror(error)); };
  switch (plat::file_kind(path.c_str())) {
    case plat::FileKind::Regular:
      break;
    case plat::FileKind::Missing: {
      if (use != Use::Create) return text(ENOENT);
      // Made in its folder: the reason is the folder's.
      const size_t slash = path.rfind('/');
      const std::string folder = slash == std::string::npos ? "."
                                 : slash == 0               ? "/"
                                                            : path.substr(0, slash);
      const plat::FileKind kind = plat::file_kind(folder.c_str());
      if (kind == plat::FileKind::Missing) return text(ENOENT);
      if (kind == plat::FileKind::Loop || kind == plat::FileKind::Unreadable)
        return text(plat::last_file_error());
      if (kind != plat::FileKind::Directory) return text(ENOTDIR);
      if (access(folder.c_str(), W_OK | X_OK) != 0) return text(errno);
      return "";
    }
    case plat::FileKind::Loop:
    case plat::FileKind::Unreadable:
      return text(plat::last_file_error());
    default:
      return "";  // the data base names what it is
  }
  OFSTRUCT opened{};
  const HFILE file = OpenFile(path.c_str(), &opened, use == Use::Read ? OF_READ : OF_READWRITE);
  if (file == HFILE_ERROR) return text(opened.nErrCode ? opened.nErrCode : EIO);
  _lclose(file);
  // The platform takes a file without any write permission for read-only, even for the superuser.
  if (use != Use::Read && plat::access_test(path.c_str(), 2) != 0) return text(EACCES);
  return "";
}

const std::string &current_file() {
  return g_file;
}

bool begin_file(const std::string &path, Open how, int16_t buffer_size) {
  g_file = path;
  g_interrupted = false;
  if (g_role == Role::OneShot && through_shared(path, how != Open::New)) {
    g_through_shared = true;
    return true;
  }
  const std::string shown = printable(path);
  if (DB_SET_FNAME(path.c_str()) == 0) {
    report_errors("cannot open " + shown + ": the file name is too long");
    return false;
  }
  const bool exists = DB_ACCESS(0) == 0;
  if (how == Open::New && exists) {
    say("cannot create %s: %s\n", shown.c_str(), std::strerror(EEXIST));
    return false;
  }
  if (how == Open::Existing && !exists) {
    MERROR(MSG_7065);
    MERR_STRING(path.c_str());
    report_errors("cannot open " + shown, file_reason(path, Use::Read));
    return false;
  }
  const bool creating = !exists;
  // What is pending afterwards is DB_BEGIN's own.
  char stale[2048];
  MERR_TEXT(stale, sizeof stale);
  if (DB_BEGIN(0, 0, buffer_size) == 0) {
    g_interrupted = !creating && interrupted_change(path);
    report_errors((creating ? "cannot create " : "cannot open ") + shown,
                  file_reason(path, creating ? Use::Create : Use::Read));
    return false;
  }
  // A journal beside the file that was not its own, or not to be trusted, is named.
  if (MERR_NUMBER() != 0) {
    char text[2048];
    MERR_TEXT(text, sizeof text);
    say("warning: %s:\n%s", shown.c_str(), text);
  }
  return true;
}

void end_file() {
  if (g_through_shared) {
    g_through_shared = false;
    plat::instance::unlock();
    return;
  }
  DB_END();
}

int16_t find_macro(const std::string &name) {
  MACRO_REC criteria{};
  std::snprintf(criteria.name, sizeof criteria.name, "%s", name.c_str());
  if (name.empty() || DB_GET_MACRO_START(MATCH_NAME, 0, &criteria) <= 0) return MDEX_NONE;
  MACRO_REC found{};
  int16_t m = DB_GET_MACRO_NEXT(&found);
  return m;
}

int16_t other_macro_with(uint16_t flags, const MACRO_REC &rec, int16_t except) {
  if (DB_GET_MACRO_START(flags, 0, &rec) <= 0) return MDEX_NONE;
  for (int16_t m = DB_GET_MACRO_NEXT(nullptr); m != MDEX_NONE; m = DB_GET_MACRO_NEXT(nullptr))
    if (m != except) return m;
  return MDEX_NONE;
}

}  // namespace morix::controller
