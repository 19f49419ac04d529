// A folder of the test's own for the files it makes, removed with everything in it when the object
// goes. Every test that needs one takes it from here, so that a test run honours TMPDIR and leaves
// nothing behind.
//
//   testsupport::TempFolder folder("morix-db");
//   ASSERT_TRUE(folder.made());
//   write(folder.file("test.mxm"));
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// Where temporary files go: $TMPDIR, or /tmp when it is unset or empty, as the programs choose.
inline std::string temp_root() {
  const char *dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

class TempFolder {
 public:
  // A fresh folder "<prefix>-XXXXXX" under temp_root(): one left behind names the test that made
  // it. Only its owner may enter it (mode 0700).
  explicit TempFolder(const std::string &prefix = "morix-test") : owner_(getpid()) {
    std::string name = temp_root() + "/" + prefix + "-XXXXXX";
    if (mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~TempFolder() { remove(); }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  // False when the folder could not be made; path() is empty then.
  bool made() const { return !path_.empty(); }
  const std::string &path() const { return path_; }
  // The full name of something in the folder ("a/b" for one below a subfolder).
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  // Best effort, and only in the process that made it: a forked child that ends must not take the
  // folder from the test. Tests take permissions away to provoke failures, so they are given back
  // first.
  void remove() {
    if (path_.empty() || getpid() != owner_) return;
    namespace fs = std::filesystem;
    std::error_code walk, ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, walk); !walk && it != fs::end(it);
         it.increment(walk))
      if (!it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }

  std::string path_;
  pid_t owner_;
};

}  // namespace testsupport
