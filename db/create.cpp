#include "db/create.h"

#include <dirent.h>
#include <limits.h>
#include <morix/morixdb.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "db/change.h"
#include "db/hotkeys.h"
#include "db/index.h"
#include "db/mfile.h"
#include "platform/os.h"

namespace db {
namespace {

// The byte its maker locks in a temporary file while it lives; a file nobody locks was left by a
// program that died making it.
constexpr int64_t kMakerByte = int64_t{1} << 40;
constexpr char kTemporary[] = "-new-";
constexpr size_t kRandomPart = 6;  // the XXXXXX of mkstemp

std::string base_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary files of this name whose makers are gone.
void remove_leftovers(const std::string &file) {
  const std::string folder = plat::folder_of(file.c_str());
  const std::string prefix = base_of(file) + kTemporary;
  DIR *dir = plat::os().opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent *e = plat::os().readdir(dir)) {
    const size_t length = std::strlen(e->d_name);
    if (length != prefix.size() + kRandomPart ||
        std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
      continue;
    const std::string path = folder + "/" + e->d_name;
    const HFILE h = plat::open_file(path.c_str(), true, true);
    if (h == HFILE_ERROR) continue;
    struct stat opened {
    }, named{};
    if (plat::lock_range(h, kMakerByte, true) == 0 && plat::os().fstat(h, &opened) == 0 &&
        plat::os().lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        same_file(opened, named))
      plat::os().unlink(path.c_str());
    _lclose(h);
  }
  plat::os().closedir(dir);
}

bool refuse(int error) {
  MERROR(int16_t(error > 0 && error <= 0x7FFF ? error : EIO));
  MERR_PUSH(MSG_7039);
  MERR_PUSH(MSG_7066);
  return false;
}

// A temporary file of its own, locked: *name receives its name. HFILE_ERROR, reported, on failure.
HFILE make_temporary(const std::string &file, std::string *name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string pattern = file + kTemporary + std::string(kRandomPart, 'X');
    const int h = plat::os().mkstemp(pattern.data());
    if (h < 0) {
      refuse(errno);
      return HFILE_ERROR;
    }
    // Between its making and its lock another program may have taken it for a leftover.
    struct stat opened {
    }, named{};
    if (plat::lock_range(h, kMakerByte, true) == 0 && plat::os().fstat(h, &opened) == 0 &&
        plat::os().lstat(pattern.c_str(), &named) == 0 && same_file(opened, named)) {
      *name = pattern;
      return h;
    }
    _lclose(h);
  }
  refuse(EAGAIN);
  return HFILE_ERROR;
}

}  // namespace

Made create_file() {
  DbState &s = state();
  const std::string file = s.file_name;
  if (file.empty()) {
    MERROR(MSG_7039);
    MERR_PUSH(MSG_7066);
    return Made::Failed;
  }
  remove_leftovers(file);
  std::string temporary;
  const HFILE h = make_temporary(file, &temporary);
  if (h == HFILE_ERROR) return Made::Failed;
  bool made;
  {
    Change change(Change::kCreate);
    set_creation_target(h);
    made = set_new_file() && install_default_hotkeys() && write_pending();
    set_creation_target(HFILE_ERROR);
    change.finish(made);
  }
  Made result = Made::Failed;
  if (!made) {
    // The reason is on the error stack.
  } else if (plat::sync_file(h) != 0) {
    refuse(plat::last_file_error());
  } else if (plat::os().rename_noreplace(temporary.c_str(), file.c_str()) != 0) {
    if (errno == EEXIST) {
      result = Made::Exists;
    } else {
      refuse(errno);
    }
  } else if (plat::sync_directory_of(file.c_str()) != 0) {
    // In place, but its name may not outlive a power loss.
    refuse(plat::last_file_error());
    temporary.clear();
  } else {
    result = Made::Done;
    temporary.clear();
  }
  if (!temporary.empty()) plat::os().unlink(temporary.c_str());
  _lclose(h);
  if (result != Made::Done) {
    // What was made here is not the file: the instance holds nothing of it.
    cache_clear();
    discard_key_table();
    return result;
  }
  // From here on the file is opened by the path the system resolved.
  char resolved[PATH_MAX];
  const char *full =
      plat::os().realpath(file.c_str(), resolved) != nullptr ? resolved : file.c_str();
  const size_t n = strnlen(full, sizeof s.reopen.szPathName - 1);
  std::memcpy(s.reopen.szPathName, full, n);
  s.reopen.szPathName[n] = '\0';
  s.open_by_name = 0;
  return Made::Done;
}

}  // namespace db
