#include "controller/session.h"

#include <morix/morixdb.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/instance.h"

namespace morix::controller {
namespace {

Role g_role = Role::Live;
bool g_through_shared = false;  // begin_file works through the shared instance, and holds its lock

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

void report_errors(const char *context) {
  char text[2048];
  if (MERR_TEXT(text, sizeof text) > 0)
    std::fprintf(stderr, "morix: %s:\n%s", context, text);
  else
    std::fprintf(stderr, "morix: %s\n", context);
}

bool begin_file(const std::string &path, Open how, int16_t buffer_size) {
  if (g_role == Role::OneShot && through_shared(path, how != Open::New)) {
    g_through_shared = true;
    return true;
  }
  if (DB_SET_FNAME(path.c_str()) == 0) {
    report_errors("the file name is too long");
    return false;
  }
  if (how == Open::New && DB_ACCESS(0) == 0) {
    std::fprintf(stderr, "morix: %s already exists\n", path.c_str());
    return false;
  }
  if (how == Open::Existing && DB_ACCESS(0) != 0) {
    MERROR(MSG_7065);
    MERR_STRING(path.c_str());
    report_errors("cannot open the macro file");
    return false;
  }
  if (DB_BEGIN(0, 0, buffer_size) == 0) {
    report_errors("cannot open the macro file");
    return false;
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

}  // namespace morix::controller
