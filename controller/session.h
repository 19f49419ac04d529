// Opening a macro file for one command, and reporting MORIXDB's errors on standard error.
#pragma once

#include <morix/records.h>

#include <cstdint>
#include <string>

namespace morix::controller {

enum class Open { Existing, CreateIfMissing, New };

// How this program meets the user's shared instance; set before the first use of the data base.
// Live commands share it (the default). One-shot commands work in a private instance unless the
// shared one holds their very file: then they work through it (see begin_file).
enum class Role { Live, OneShot };
void set_role(Role role);

// Names the file and begins the data base. Existing: a missing file is refused (7065) instead of
// being created; New: an existing one is refused. Reports failures on standard error. The event
// buffer defaults to the largest DB_BEGIN takes: large bodies record and move several times faster
// than through a small one. In the one-shot role, when the shared instance holds the same file (the
// same device and inode), nothing is begun: the command works through that instance, which stays
// locked until end_file so that no other program changes it meanwhile.
bool begin_file(const std::string &path, Open how, int16_t buffer_size = 32767);
// Ends what begin_file began (or unlocks the shared instance it worked through).
void end_file();

// Prints the pending error report (MERR_TEXT) to standard error under a line of context, each line
// under the command's prefix (messages.h): "CONTEXT: REASON", the reason being the system's (see
// file_reason) when given, else the report's cause (its most specific entry), then the report's
// numbered lines; "CONTEXT" alone when there is neither. A line that says what the report means
// follows where it needs one (see report_note). Returns that reason ("" for none).
std::string report_errors(const std::string &context, const std::string &reason = {});

// What the pending report means beyond its numbers, as a sentence, or "": the limit of the format
// behind 7043, an interrupted change of the file at path that only a program that may write it can
// put back. Call it before the report is taken (MERR_TEXT empties it).
std::string report_note(const std::string &path);

// True when the last begin_file failed on an interrupted change it could not put back (and said
// so).
bool begin_found_interrupted_change();

// What the system says about using the macro file at path, for a failure of the data base: the
// text of the errno that opening it (for writing, or creating it) gives, "" when it opens. Asks
// through the platform, so that the platform's injected faults answer too.
// The statement, then the pending report's numbered lines below it, on standard error.
void report_below(const std::string &statement);

enum class Use { Read, Write, Create };
std::string file_reason(const std::string &path, Use use);
// The file begun last by begin_file (the one the data base holds).
const std::string &current_file();

// Entry number of the macro with that exact name, or MDEX_NONE.
int16_t find_macro(const std::string &name);
// Another macro than except that passes the tests of flags (DB_GET_MACRO_START) with the key,
// application and name of rec, or MDEX_NONE: a macro that a definition or a change would double.
int16_t other_macro_with(uint16_t flags, const MACRO_REC &rec, int16_t except);

}  // namespace morix::controller
