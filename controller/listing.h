// Text listings of a macro file through MORIXDB's exports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "controller/printable.h"

namespace morix::controller {

// The three headers as read raw from the file.
void print_headers(std::FILE *out);
// How ls prints the entries: a table for people, or one row per entry for scripts (tab-separated
// values under a header line; a JSON array of one object per entry).
enum class ListFormat { Text, Tsv, Json };
// The entries with their type, range, application, key (KEY_TO_TEXT) and name, each field only
// where the entry's type gives it a meaning: an UNUSED slot is its number alone, a FREE entry its
// range. Without all, only the macros and the hotkeys that are not the ten every new file
// receives; with it, every entry.
void print_entries(std::FILE *out, ListFormat format = ListFormat::Text, bool all = true);
// The events of macro mdex, one line each: the viewer's text, the type and the data bytes. The
// command lines of its launch events are added to *launches when given.
bool print_events(std::FILE *out, int16_t mdex, std::vector<std::string> *launches = nullptr);
// The command lines of the launch events of macro mdex, in their order, as the file holds them.
// False when its events cannot be read (the data base's report is pending).
bool macro_launches(int16_t mdex, std::vector<std::string> *commands);
// One line for each launch of macro mdex called name, as show and check print them:
// launch: macro "NAME" (entry N) starts "COMMAND".
void print_launch_lines(std::FILE *out, int16_t mdex, const std::string &name,
                        const std::vector<std::string> &launches);
// A JSON string of a name's characters (name_characters: UTF-8 when valid, else Latin-1): '"',
// '\\' and every character that is not printable ASCII escaped (\n, \t, \r, \uXXXX, a surrogate
// pair beyond U+FFFF).
std::string json_string(std::string_view bytes);

}  // namespace morix::controller
