#include "controller/session.h"

#include <morix/morixdb.h>

#include <cstdio>

namespace morix::controller {

void report_errors(const char *context) {
  char text[2048];
  if (MERR_TEXT(text, sizeof text) > 0) std::fprintf(stderr, "morix: %s:\n%s", context, text);
  else std::fprintf(stderr, "morix: %s\n", context);
}

bool begin_file(const std::string &path, Open how, int16_t buffer_size) {
  if (DB_SET_FNAME(path.c_str()) == 0) {
    report_errors("the file name is too long");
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

void end_file() { DB_END(); }

int16_t find_macro(const std::string &name) {
  MACRO_REC criteria{};
  std::snprintf(criteria.name, sizeof criteria.name, "%s", name.c_str());
  if (name.empty() || DB_GET_MACRO_START(MATCH_NAME, 0, &criteria) <= 0) return MDEX_NONE;
  MACRO_REC found{};
  int16_t m = DB_GET_MACRO_NEXT(&found);
  return m;
}

}  // namespace morix::controller
