// morix check: the data base's acceptance checks, then every rule of the format on the raw bytes.
#include <morix/morixdb.h>

#include <cstdio>

#include "controller/commands.h"
#include "controller/file_check.h"
#include "controller/listing.h"
#include "controller/session.h"

namespace morix::controller {

int cmd_check(const Args &args) {
  if (args.size() != 1 || args[0] == "--help") {
    bool help = !args.empty() && args[0] == "--help";
    std::fprintf(
        help ? stdout : stderr,
        "usage: morix check FILE\n"
        "  Runs the data base's acceptance checks on FILE, then checks every rule of the file\n"
        "  format on its bytes. Exit code 0: sound (warnings may be printed); 1: damaged,\n"
        "  or not a regular file that can be read.\n");
    return help ? 0 : 2;
  }
  // Read and refused first: the data base is not to open a FIFO or a device either.
  FileImage image;
  std::string why;
  if (!read_for_check(args[0], &image, &why)) {
    std::fprintf(stderr, "morix: %s\n", why.c_str());
    return 1;
  }
  int rc = 0;
  if (begin_file(args[0], Open::Existing)) {
    std::printf("acceptance checks: passed\n");
    end_file();
  } else {
    std::printf("acceptance checks: refused (see above)\n");
    rc = 1;
  }
  for (const Problem &p : check_file_bytes(image.bytes, image.physical_size)) {
    std::printf("%s: %s\n", p.error ? "error" : "warning", p.text.c_str());
    if (p.error) rc = 1;
  }
  if (rc == 0) std::printf("%s: sound\n", printable(args[0]).c_str());
  return rc;
}

}  // namespace morix::controller
