// Hears of the changes any program makes to one file: an inotify descriptor on the file, which
// follows the name (a file replaced whole, removed or made again under it). A loop waits on the
// descriptor beside its others; while the file stays as it is, nothing wakes it, whatever happens
// to the other files of its folder.
#pragma once

#include <string>

namespace morix::controller {

class FileChanges {
 public:
  FileChanges() = default;
  ~FileChanges();
  FileChanges(const FileChanges &) = delete;
  FileChanges &operator=(const FileChanges &) = delete;

  // Watches the file at path (instead of the one watched before); false, errno saying why, when
  // the system cannot watch it: nothing is watched then.
  bool watch(const std::string &path);
  void stop();

  // Readable when a change may have come (take() tells); -1 while nothing is watched.
  int fd() const { return fd_; }
  const std::string &path() const { return path_; }

  // Reads what has come, without waiting: true when the file was written, or a file was made,
  // moved or removed under its name.
  bool take();

 private:
  // The file under the name may be another one now, or none: the watch follows the name, and
  // while no file has it, the folder is watched for it.
  void follow_name();
  bool watch_file();
  void watch_folder(bool on);

  int fd_ = -1;
  int file_ = -1, folder_ = -1;  // watch descriptors, -1: none
  std::string path_, folder_path_, name_;
};

}  // namespace morix::controller
