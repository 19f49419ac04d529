#include "controller/macro_choice.h"

#include <morix/morixdb.h>

#include <vector>

#include "controller/key_names.h"
#include "controller/messages.h"
#include "controller/printable.h"
#include "controller/recording.h"
#include "controller/session.h"
#include "platform/text.h"

namespace morix::controller {
namespace {

const char *type_name(uint8_t type) {
  switch (type) {
    case ENTRY_FREE:
      return "a FREE entry";
    case ENTRY_HOTKEY:
      return "a HOTKEY";
    case ENTRY_UNUSED:
      return "an UNUSED entry";
    default:
      return "an entry of no known type";
  }
}

bool fits(const MacroChoice &choice, const MACRO_REC &rec) {
  const bool universal = (rec.flags & MACRO_UNIVERSAL) != 0;
  if (choice.universal) return universal;
  if (choice.appl) return !universal && *choice.appl == rec.appl;
  return true;
}

// "for XTERM, key {F9}", "universal, no key".
std::string whose(const MACRO_REC &rec) {
  const std::string key = rec.key.vk ? "key " + key_text(rec.key) : "no key";
  if (rec.flags & MACRO_UNIVERSAL) return "universal, " + key;
  return "for " + printable(rec.appl) + ", " + key;
}

// What the options asked for, after the name: " for XTERM", " among the universal macros".
std::string restriction(const MacroChoice &choice) {
  if (choice.universal) return " among the universal macros";
  if (choice.appl) return " for " + printable(*choice.appl);
  return "";
}

int16_t chosen_entry(const MacroChoice &choice, const std::string &file) {
  const long n = *choice.entry;
  ENTRY e{};
  if (n < 0 || n >= DB_GET_MAX_MDEX()) {
    say("no entry #%ld in %s\n", n, printable(file).c_str());
    return MDEX_NONE;
  }
  const auto mdex = static_cast<int16_t>(n);
  if (!DB_GET_ENTRY(mdex, &e)) {
    report_errors("cannot read entry #" + std::to_string(n) + " of " + printable(file));
    return MDEX_NONE;
  }
  if (e.type != ENTRY_MACRO) {
    say("entry #%ld of %s is %s, not a macro\n", n, printable(file).c_str(), type_name(e.type));
    return MDEX_NONE;
  }
  MACRO_REC rec{};
  if (!DB_GET_MACRO(mdex, &rec)) {
    report_errors("cannot read entry #" + std::to_string(n) + " of " + printable(file));
    return MDEX_NONE;
  }
  if (!fits(choice, rec)) {
    say("entry #%ld of %s is \"%s\", %s: not a macro%s\n", n, printable(file).c_str(),
        printable(rec.name).c_str(), whose(rec).c_str(), restriction(choice).c_str());
    return MDEX_NONE;
  }
  return mdex;
}

}  // namespace

const char kChoiceHelp[] =
    "  NAME                 a macro's name, or its entry number as ls prints it (#12)\n"
    "  --appl NAME          of the macros called NAME, the one for this application\n"
    "  --universal          of the macros called NAME, the universal one\n"
    "  A name that more than one macro has is refused (exit code 1) with the list of them.\n";

const char kSetChoiceHelp[] =
    "  NAME                 a macro's name, or its entry number as ls prints it (#12)\n"
    "  --of-appl NAME       of the macros called NAME, the one for this application\n"
    "  --of-universal       of the macros called NAME, the universal one\n"
    "  A name that more than one macro has is refused (exit code 1) with the list of them.\n";

std::string macro_phrase(int16_t mdex) {
  MACRO_REC rec{};
  const std::string entry = "entry " + std::to_string(mdex);
  if (!DB_GET_MACRO(mdex, &rec)) return entry;
  const std::string name = "\"" + printable(rec.name) + "\" (" + entry + ")";
  if (rec.flags & MACRO_UNIVERSAL) return "the universal " + name;
  return name + " of " + (rec.appl[0] ? printable(rec.appl) : std::string("no application"));
}

std::string stored_appl(const std::string &appl) {
  std::string fitted = fit_appl_name(appl);
  AnsiUpper(fitted.data());
  return fitted;
}

MacroChoice choice_of(const std::string &operand) {
  MacroChoice c;
  const bool number = operand.size() > 1 && operand.size() <= 7 && operand[0] == '#' &&
                      operand.find_first_not_of("0123456789", 1) == std::string::npos;
  if (number)
    c.entry = std::stol(operand.substr(1));
  else
    c.name = fit_macro_name(operand);
  return c;
}

bool read_choice(CommandLine &line, size_t operand, MacroChoice *choice) {
  const char *appl_option = choice->appl_option, *universal_option = choice->universal_option;
  *choice = choice_of(line.operands()[operand]);
  choice->appl_option = appl_option;
  choice->universal_option = universal_option;
  for (const GivenOption &o : line.options()) {
    if ("--" + o.name == appl_option) {
      if (o.value.empty()) {
        line.wrong(std::string(appl_option) + " takes a name of 1 to 16 characters");
        return false;
      }
      choice->appl = stored_appl(o.value);
    } else if ("--" + o.name == universal_option) {
      choice->universal = true;
    }
  }
  if (choice->appl && choice->universal) {
    line.wrong(std::string(appl_option) + " and " + universal_option + " exclude each other");
    return false;
  }
  return true;
}

std::string described(const MacroChoice &choice) {
  if (choice.entry) return "entry #" + std::to_string(*choice.entry);
  const std::string name = "\"" + printable(choice.name) + "\"";
  if (choice.universal) return "universal " + name;
  if (choice.appl) return name + " of " + printable(*choice.appl);
  return name;
}

int16_t chosen_macro(const MacroChoice &choice, const std::string &file) {
  if (choice.entry) return chosen_entry(choice, file);
  // Entry by entry rather than through the matched list: a name that cannot be read then counts as
  // such instead of ending the search as if there were no such macro.
  struct Match {
    int16_t mdex;
    MACRO_REC rec;
  };
  std::vector<Match> matches;
  int unreadable = 0;
  const int16_t count = DB_GET_MAX_MDEX();
  for (int16_t n = 0; n < count; ++n) {
    ENTRY e{};
    MACRO_REC rec{};
    if (!DB_GET_ENTRY(n, &e)) {
      ++unreadable;
      continue;
    }
    if (e.type != ENTRY_MACRO) continue;
    if (!DB_GET_MACRO(n, &rec)) {
      ++unreadable;
      continue;
    }
    if (choice.name == rec.name && fits(choice, rec)) matches.push_back({n, rec});
  }
  // One that could not be read may be the one asked for, or a second of the name.
  if (unreadable > 0) {
    report_errors("cannot look for macro " + described(choice) + ": " + std::to_string(unreadable) +
                  (unreadable == 1 ? " entry cannot" : " entries cannot") + " be read");
    return MDEX_NONE;
  }
  if (matches.size() == 1) return matches[0].mdex;
  const std::string name = "\"" + printable(choice.name) + "\"";
  if (matches.empty()) {
    say("no macro called %s%s in %s\n", name.c_str(), restriction(choice).c_str(),
        printable(file).c_str());
    return MDEX_NONE;
  }
  say("%zu macros are called %s%s in %s; choose one with %s NAME, %s or its entry number:\n",
      matches.size(), name.c_str(), restriction(choice).c_str(), printable(file).c_str(),
      choice.appl_option, choice.universal_option);
  for (const Match &m : matches) say("  #%d %s\n", m.mdex, whose(m.rec).c_str());
  return MDEX_NONE;
}

}  // namespace morix::controller
