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
// Every entry with its type, range, key (KEY_TO_TEXT), application and name, each field only where
// the entry's type gives it a meaning: an UNUSED slot is its number alone, a FREE entry its range.
void print_entries(std::FILE *out, ListFormat format = ListFormat::Text);
// The events of macro mdex, one line each: the viewer's text, the type and the data bytes. The
// command lines of its launch events are added to *launches when given.
bool print_events(std::FILE *out, int16_t mdex, std::vector<std::string> *launches = nullptr);
// The command lines of the launch events of macro mdex, in their order, as the file holds them.
// False when its events cannot be read (the data base's report is pending).
bool macro_launches(int16_t mdex, std::vector<std::string> *commands);
// A JSON string of the bytes, read as Latin-1: '"', '\\' and every byte that is not printable
// ASCII escaped (\n, \t, \r, or \u00XX).
std::string json_string(std::string_view bytes);

}  // namespace morix::controller
