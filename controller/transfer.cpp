// morix export, import and copy.
#include "controller/transfer.h"

#include <cstdio>

namespace morix::controller {

int cmd_export(const Args &) {
  std::fputs("morix export: not built yet\n", stderr);
  return 1;
}

int cmd_import(const Args &) {
  std::fputs("morix import: not built yet\n", stderr);
  return 1;
}

int cmd_copy(const Args &) {
  std::fputs("morix copy: not built yet\n", stderr);
  return 1;
}

}  // namespace morix::controller
