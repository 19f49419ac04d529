// morix check: the data base's acceptance checks, then every rule of the format on the raw bytes.
#include <fcntl.h>
#include <morix/mfile.h>
#include <morix/morixdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "controller/commands.h"
#include "controller/file_check.h"
#include "controller/listing.h"
#include "controller/messages.h"
#include "controller/options.h"
#include "controller/printable.h"
#include "controller/session.h"

namespace morix::controller {

namespace {

// Every launch of every macro: a macro file is data that may come from anyone, and a launch starts
// a program. False when the events of a macro cannot be read.
bool list_launches() {
  bool ok = true, any = false;
  const int16_t count = DB_GET_MAX_MDEX();
  for (int16_t m = 0; m < count; ++m) {
    MACRO_REC rec{};
    if (!DB_GET_MACRO(m, &rec)) continue;
    std::vector<std::string> launches;
    if (!macro_launches(m, &launches)) {
      report_errors("cannot read the events of macro " + std::to_string(m));
      std::printf("launches: macro \"%s\" (entry %d) cannot be read (see above)\n",
                  printable(rec.name).c_str(), m);
      ok = false;
    }
    print_launch_lines(stdout, m, rec.name, launches);
    any = any || !launches.empty();
  }
  if (ok && !any) std::printf("launches: none\n");
  return ok;
}

// The file's bytes as a program that loads it sees them: read by the data base under its loading
// lock, so that no other program's change is half way, once an interrupted one is put back. The
// file must be named already (begin_file). False with the report printed.
bool read_image(const std::string &file, FileImage *image) {
  int64_t want = MFILE_HEADER_AREA;
  for (int attempt = 0; attempt < 8; ++attempt) {
    try {
      image->bytes.assign(static_cast<size_t>(want), 0);
    } catch (const std::bad_alloc &) {
      say("cannot check %s: %lld bytes to read: %s\n", printable(file).c_str(),
          static_cast<long long>(want), std::strerror(ENOMEM));
      return false;
    }
    int64_t length = 0;
    const int32_t got =
        DB_READ_IMAGE(image->bytes.data(), static_cast<int32_t>(image->bytes.size()), &length);
    if (got < 0) {
      report_errors("cannot check " + printable(file), file_reason(file, Use::Read));
      return false;
    }
    image->bytes.resize(static_cast<size_t>(got));
    image->physical_size = length;
    // The header says how much there is to read; a file changed since the last read says more.
    MFILE_HEADER fh{};
    int64_t eof = 0;
    if (image->bytes.size() >= sizeof fh) {
      std::memcpy(&fh, image->bytes.data(), sizeof fh);
      eof = fh.eof;
    }
    const int64_t need =
        std::min<int64_t>({std::max<int64_t>(eof, MFILE_HEADER_AREA), length, kMaxCheckedBytes});
    if (got >= need) {
      trim_for_check(image);
      return true;
    }
    want = need;
  }
  say("cannot check %s: it keeps changing\n", printable(file).c_str());
  return false;
}

}  // namespace

int cmd_check(const Args &args) {
  static const char kHelp[] =
      "usage: morix check FILE\n"
      "  Runs the data base's acceptance checks on FILE, lists every launch of its macros (the\n"
      "  programs a playback would start), then checks every rule of the file format on its\n"
      "  bytes. Exit code 0: sound (warnings may be printed); 1: damaged, or not a regular file\n"
      "  that can be read.\n";
  CommandLine line("check", kHelp, args, {});
  if (!line.ok() || !line.expect_operands(1, 1)) return line.exit_code();
  const std::string &file = line.operands()[0];
  // Refused unopened first: the data base is not to open a FIFO or a device either.
  std::string why;
  if (!regular_for_check(file, &why)) {
    say("%s\n", why.c_str());
    return 1;
  }
  // A file that cannot be read is said so once, before the data base tries.
  const int probe = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (probe < 0) {
    say("cannot check %s: %s\n", printable(file).c_str(), std::strerror(errno));
    return 1;
  }
  close(probe);
  int rc = 0;
  FileImage image;
  bool read = false;
  if (begin_file(file, Open::Existing)) {
    std::printf("acceptance checks: passed\n");
    if (!list_launches()) rc = 1;
    read = read_image(file, &image);
    end_file();
  } else {
    std::printf("acceptance checks: refused (see above)\n");
    rc = 1;
    // A change of it was interrupted: its bytes are not what the file holds (and the refusal said
    // so).
    if (begin_found_interrupted_change()) {
      std::printf("%s: a change of it was interrupted\n", printable(file).c_str());
      return 1;
    }
    read = read_image(file, &image);
  }
  if (!read) return 1;
  for (const Problem &p : check_file_bytes(image.bytes, image.physical_size)) {
    std::printf("%s: %s\n", p.error ? "error" : "warning", p.text.c_str());
    if (p.error) rc = 1;
  }
  if (rc == 0) std::printf("%s: sound\n", printable(file).c_str());
  return rc;
}

}  // namespace morix::controller
