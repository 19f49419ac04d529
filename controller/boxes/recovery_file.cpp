/*
 * Rescues a recording from the macro file into a text file of its own. read_waiting_recording()
 * walks the raw records into events; keep_recording() turns a macro into text and passes it to
 * keep_in_recovery_file(), which prepares the folder, finds an unused name, and writes and syncs
 * the file. A failure comes back as false or an empty path with *error set, and a path is returned
 * only for a file written in full.
 */
#include "controller/boxes/recovery_file.h"

#include <fcntl.h>
#include <morix/events.h>
#include <morix/mfile.h>
#include <morix/morixdb.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "platform/os.h"

namespace morix::controller {

namespace {

std::string error_text(int error) {
  return std::strerror(error);
}

// Makes the folder (and those above it) for the user alone where missing; a folder that is there
// must be a real folder of the user's that nobody else may write in.
bool make_private_folder(const std::string &folder, std::string *error) {
  plat::Os &os = plat::os();
  // Cuts the path at each slash and at its end: "/a/b" makes "/a", then "/a/b". Counting starts at
  // 1 so that the leading slash does not give an empty part.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    // EEXIST is also what a plain file of that name gives; for the last part, O_DIRECTORY below
    // refuses it.
    if (os.mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot make " + part + ": " + error_text(errno);
      return false;
    }
  }
  // O_NOFOLLOW refuses a link as the last part of the path. The owner and mode are then read from
  // this descriptor, so they belong to the folder that was opened.
  const int fd = os.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) {
    *error = "cannot open the folder " + folder + ": " + error_text(errno);
    return false;
  }
  struct stat st {};
  const int r = os.fstat(fd, &st);
  // Kept here because close() may change errno.
  const int saved = errno;
  os.close(fd);
  if (r != 0) {
    *error = "cannot look at the folder " + folder + ": " + error_text(saved);
    return false;
  }
  // The 0700 given to mkdir does nothing for a folder that was already there, so its owner and
  // mode are checked. Mode 0755 passes, 0775 is refused for its group write bit.
  if (st.st_uid != os.user() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    *error = "the folder " + folder + " is not the user's own (others may write in it)";
    return false;
  }
  return true;
}

// Local time to the second: fifteen characters, well within the buffer. Files of one process made
// in the same second share it and are told apart by the counter in keep_in_recovery_file().
std::string stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

std::string recovery_folder() {
  const char *state = std::getenv("XDG_STATE_HOME");
  // The XDG base directories are absolute paths only.
  if (state && state[0] == '/') return std::string(state) + "/morix";
  const char *home = std::getenv("HOME");
  return std::string(home && home[0] == '/' ? home : "") + "/.local/state/morix";
}

std::string keep_in_recovery_file(const std::string &text, std::string *error) {
  const std::string folder = recovery_folder();
  if (!make_private_folder(folder, error)) return "";
  plat::Os &os = plat::os();
  const std::string base = folder + "/recording-" + stamp() + "-" + std::to_string(os.self());
  // Tries base.txt, then base-1.txt up to base-99.txt. O_EXCL makes the open fail with EEXIST when
  // the name is taken, so an earlier recording is never overwritten; another error ends the
  // search.
  for (int n = 0; n < 100; ++n) {
    const std::string path = base + (n ? "-" + std::to_string(n) : "") + ".txt";
    const int fd =
        os.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *error = "cannot make " + path + ": " + error_text(errno);
      return "";
    }
    // A short write counts as a failure too. Each errno is saved right after its call, before
    // fsync() or close() can replace it.
    const bool written =
        os.write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int write_error = errno;
    const bool synced = written && os.fsync(fd) == 0;
    const int sync_error = errno;
    os.close(fd);
    if (!written || !synced) {
      *error = "cannot write " + path + ": " + error_text(written ? sync_error : write_error);
      // A partly written file is removed, so that it cannot be taken for a whole recording.
      os.unlink(path.c_str());
      return "";
    }
    return path;
  }
  *error = "cannot make a new file in " + folder + ": " + error_text(EEXIST);
  return "";
}

bool read_waiting_recording(std::vector<Event> *events, std::string *error) {
  MFILE_HEADER header{};
  if (DB_READ_MFILE(&header, MFILE_FILE_HEADER_AT, sizeof header) !=
      static_cast<int16_t>(sizeof header)) {
    *error = "the macro file's header cannot be read";
    return false;
  }
  // The recording was written from the logical end on, which does not move until it is defined.
  int32_t at = header.eof;
  // On failure the list holds the events read so far, so it counts only when the result is true.
  events->clear();
  for (;;) {
    uint8_t record[EVT_RECORD_MAX];
    if (DB_READ_MFILE(record, at, EVT_HEADER_LEN) != EVT_HEADER_LEN) {
      *error = "the recording cannot be read back from the macro file";
      return false;
    }
    // The length byte covers the whole record, header included: with a length of 12, a record at
    // 1000 has its data right after the header and the next record starts at 1012.
    const int type = record[0], length = record[1];
    if (type < 1 || type > EVT_TYPE_MAX || length < EVT_RECORD_MIN) {
      *error = "the recording in the macro file is damaged";
      return false;
    }
    // The end event closes the list and is not put into it.
    if (type == EVT_END) return true;
    const int data = length - EVT_HEADER_LEN;
    if (data > 0 && DB_READ_MFILE(record + EVT_HEADER_LEN, at + EVT_HEADER_LEN,
                                  static_cast<int16_t>(data)) != data) {
      *error = "the recording cannot be read back from the macro file";
      return false;
    }
    events->push_back(Event{static_cast<int16_t>(type),
                            std::vector<uint8_t>(record + EVT_HEADER_LEN, record + length)});
    at += length;
    // Bounds the walk when no end event turns up: 65535 events are accepted, one more is an error.
    if (events->size() > 65535) {
      *error = "the recording in the macro file has no end";
      return false;
    }
  }
}

std::string keep_recording(const Macro &macro, std::string *error) {
  std::string text;
  if (!macro_to_text(macro, &text)) {
    *error = "the recording cannot be written as a text";
    return "";
  }
  return keep_in_recovery_file(text, error);
}

}  // namespace morix::controller
