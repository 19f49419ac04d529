// morix check: the data base's acceptance checks, then every rule of the format on the raw bytes.
#include <morix/morixdb.h>

#include <cstdio>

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
  // Read and refused first: the data base is not to open a FIFO or a device either.
  FileImage image;
  std::string why;
  if (!read_for_check(file, &image, &why)) {
    say("%s\n", why.c_str());
    return 1;
  }
  int rc = 0;
  if (begin_file(file, Open::Existing)) {
    std::printf("acceptance checks: passed\n");
    if (!list_launches()) rc = 1;
    end_file();
  } else {
    std::printf("acceptance checks: refused (see above)\n");
    rc = 1;
  }
  for (const Problem &p : check_file_bytes(image.bytes, image.physical_size)) {
    std::printf("%s: %s\n", p.error ? "error" : "warning", p.text.c_str());
    if (p.error) rc = 1;
  }
  if (rc == 0) std::printf("%s: sound\n", printable(file).c_str());
  return rc;
}

}  // namespace morix::controller
