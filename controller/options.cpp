/*
 * Reads a command's words through getopt_long and keeps the outcome in a CommandLine. The
 * constructor turns the option specs into getopt's tables, scans the words, and stores options and
 * operands, or ends early with help or a usage error. The value checks are called afterwards by
 * the command on the options it finds; every failure goes through wrong(), which prints the reason
 * and sets the exit code. getopt keeps its state in globals, so two scans must not overlap.
 */
#include "controller/options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/key_names.h"
#include "controller/messages.h"
#include "controller/printable.h"
#include "platform/text.h"

namespace morix::controller {
namespace {

constexpr int kFirstCode = 256;  // getopt_long codes of the long options; below are letters

// A decimal integer and nothing else: no blanks, no base prefix.
bool decimal(const std::string &text, long *out) {
  // One sign may lead, but a digit must follow: "", "-" and "+" are refused.
  size_t digits = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (digits == text.size()) return false;
  // Checked by hand first because strtol itself would skip leading blanks.
  for (size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  // strtol sets errno when the number overflows a long but never clears it, so an old value would
  // look like a failure.
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != 0) return false;
  *out = v;
  return true;
}

std::string quoted(const std::string &value) {
  return "\"" + printable(value) + "\"";
}

// The long options for getopt_long, each giving kFirstCode + its index, and in *letters the short
// ones.
std::vector<option> getopt_options(const std::vector<OptionSpec> &specs, std::string *letters) {
  std::vector<option> longs;
  // The leading ':' tells a missing value (':') from an unknown option ('?').
  *letters = ":";
  for (size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec &s = specs[i];
    // The code is the index in specs plus 256, which spec_of in the constructor reverses: the
    // first option gets 256, the second 257. The entries point at the names held by specs.
    longs.push_back({s.name, s.takes_value ? required_argument : no_argument, nullptr,
                     kFirstCode + static_cast<int>(i)});
    if (s.letter) {
      *letters += s.letter;
      if (s.takes_value) *letters += ':';
    }
  }
  // getopt_long finds the end of the table by this all-zero entry.
  longs.push_back({nullptr, 0, nullptr, 0});
  return longs;
}

// Why a long option getopt_long refused is wrong: unknown, or ambiguous.
std::string unknown_long_option(const std::vector<OptionSpec> &specs, std::string text) {
  // "--spe=10" is looked up as "--spe".
  if (const size_t equals = text.find('='); equals != std::string::npos) text.resize(equals);
  // getopt_long takes any unique beginning of a name; one that begins several is ambiguous.
  std::string candidates;
  // Collects each option that begins with what was written. With --name and --no-key, "--n" gives
  // "--name, --no-key", while "--x" gives nothing.
  for (const OptionSpec &s : specs)
    if (text.size() > 2 && std::strncmp(s.name, text.c_str() + 2, text.size() - 2) == 0)
      candidates += std::string(candidates.empty() ? "" : ", ") + "--" + s.name;
  // A comma appears only between two candidates, as long as no option name contains one.
  if (candidates.find(',') != std::string::npos)
    return "ambiguous option " + printable(text) + " (" + candidates + ")";
  return "unknown option " + printable(text);
}

}  // namespace

std::string usage_line(const char *help) {
  const char *end = std::strchr(help, '\n');
  return end ? std::string(help, end) : std::string(help);
}

CommandLine::CommandLine(const char *command, const char *help, const Args &args,
                         std::initializer_list<OptionSpec> options)
    : command_(command), usage_(usage_line(help)) {
  // Comes before the scan, so that errors found in it already carry the command's name.
  set_command(command_);
  std::vector<OptionSpec> specs(options);
  // Must be added before the tables are built, so that help gets a code like the others.
  specs.push_back({"help", false, 'h'});
  std::string letters;
  const std::vector<option> longs = getopt_options(specs, &letters);

  // getopt_long begins after the first word, so one has to stand in for the program's name.
  std::vector<std::string> words{command_.empty() ? "morix" : "morix " + command_};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // The pointers lead into the strings of words, so words must not grow or change from here on.
  // getopt_long reorders these pointers to move operands behind the options.
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  // Finds the spec from either form, the long code or the letter. Testing s.letter keeps options
  // without a letter, which hold 0, from matching.
  auto spec_of = [&](int code) -> const OptionSpec * {
    if (code >= kFirstCode && code < kFirstCode + static_cast<int>(specs.size()))
      return &specs[static_cast<size_t>(code - kFirstCode)];
    for (const OptionSpec &s : specs)
      if (s.letter && s.letter == code) return &s;
    return nullptr;
  };
  // Gives the full long name even if it was shortened: "--spe 10" is reported as --speed.
  auto written_of = [](const OptionSpec &s, int code) {
    return code >= kFirstCode ? std::string("--") + s.name : std::string("-") + s.letter;
  };

  bool asked_for_help = false;
  optind = 0;  // a fresh scan, also of getopt's own state
  // Silences getopt's own messages; wrong() prints them with the prefix and the usage line.
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv.data(), letters.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    if (c == ':') {
      // For a missing value, optopt holds the option's code, long or short.
      const OptionSpec *s = spec_of(optopt);
      wrong("option " + (s ? written_of(*s, optopt) : std::string("?")) + " needs a value");
      return;
    }
    if (c == '?') {
      // '?' covers three cases, told apart by optopt: the code of a known option, an unknown
      // letter, or 0 for a long name that is unknown or ambiguous.
      if (const OptionSpec *s = optopt ? spec_of(optopt) : nullptr) {
        // Known, so it was a long option given a value it does not take.
        wrong("option " + written_of(*s, optopt) + " takes no value");
        return;
      }
      if (optopt) {
        wrong(std::string("unknown option -") + static_cast<char>(optopt));
        return;
      }
      // getopt_long has already stepped past the refused word, so it is the one before optind.
      wrong(unknown_long_option(specs, argv[static_cast<size_t>(optind - 1)]));
      return;
    }
    const OptionSpec *s = spec_of(c);
    if (s == nullptr) continue;
    if (std::strcmp(s->name, "help") == 0) {
      // Only noted here, so that the rest is still checked: "--help --nosuch" is wrong usage with
      // exit code 2.
      asked_for_help = true;
      continue;
    }
    // optarg is null for an option without a value, and std::string must not be built from null.
    given_.push_back({s->name, optarg ? optarg : "", written_of(*s, c)});
  }
  for (int i = optind; i < argc; ++i) operands_.emplace_back(argv[static_cast<size_t>(i)]);
  if (asked_for_help) {
    std::fputs(help, stdout);
    done_ = true;
    code_ = 0;
  }
}

bool CommandLine::has(const char *name) const {
  for (const GivenOption &o : given_)
    if (o.name == name) return true;
  return false;
}

// Returns the code so that a command can report and leave in one statement.
int CommandLine::wrong(const std::string &why) {
  say("%s\n%s\n", why.c_str(), usage_.c_str());
  done_ = true;
  code_ = 2;
  return code_;
}

// Both bounds are included; (0, 0) allows no operands.
bool CommandLine::expect_operands(size_t low, size_t high) {
  if (operands_.size() >= low && operands_.size() <= high) return true;
  wrong(operands_.size() < low ? "too few arguments" : "too many arguments");
  return false;
}

bool CommandLine::number(const GivenOption &o, long low, long high, long *out) {
  long v = 0;
  if (decimal(o.value, &v) && v >= low && v <= high) {
    *out = v;
    return true;
  }
  wrong(o.written + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
        ", not " + quoted(o.value));
  return false;
}

bool CommandLine::seconds(const GivenOption &o, double low, double high, double *out) {
  char *end = nullptr;
  errno = 0;
  // strtod would skip a leading blank and accept an empty text as 0. In these cases end stays
  // null, which fails the test below.
  const double v = o.value.empty() || o.value[0] == ' ' ? NAN : std::strtod(o.value.c_str(), &end);
  // isfinite refuses "inf" and "nan", which strtod reads as numbers; *end == 0 refuses anything
  // left after the number, such as "5s".
  if (errno == 0 && end != nullptr && *end == 0 && std::isfinite(v) && v >= low && v <= high) {
    *out = v;
    return true;
  }
  wrong(o.written + " takes a number of seconds " + plat::format("from %g to %g", low, high) +
        ", not " + quoted(o.value));
  return false;
}

// The last character decides: "2x" gives a pace of 2, "150%" gives 1.5, and "50" goes to *speed.
// An empty text falls to the second branch, where decimal refuses it.
bool parse_speed(const std::string &v, int16_t *speed, std::optional<double> *pace) {
  const char unit = v.empty() ? 0 : v.back();
  if (unit == 'x' || unit == '%') {
    const std::string number = v.substr(0, v.size() - 1);
    char *end = nullptr;
    errno = 0;
    // The first character must be a digit, so "-1x" and ".5x" are refused. Percentages are divided
    // before the range test, so they run from 5% to 100000%.
    const double f = number.empty() || number[0] < '0' || number[0] > '9'
                         ? NAN
                         : std::strtod(number.c_str(), &end) / (unit == '%' ? 100.0 : 1.0);
    if (errno == 0 && end != nullptr && *end == 0 && std::isfinite(f) && f >= 0.05 && f <= 1000) {
      *pace = f;
      return true;
    }
  } else {
    long n = 0;
    // 32767 is the largest int16_t, so the cast below loses nothing.
    if (decimal(v, &n) && n >= 1 && n <= 32767) {
      *speed = static_cast<int16_t>(n);
      // Cleared so that the last option wins: after "2x" and then "50", *pace is empty and *speed
      // is 50.
      pace->reset();
      return true;
    }
  }
  return false;
}

bool CommandLine::speed(const GivenOption &o, int16_t *speed, std::optional<double> *pace) {
  if (parse_speed(o.value, speed, pace)) return true;
  wrong(o.written +
        " takes a number from 1 to 32767, or a pace from 0.05x to 1000x (2x, 0.5x, 150%), not " +
        quoted(o.value));
  return false;
}

bool CommandLine::choice(const GivenOption &o, std::initializer_list<const char *> choices,
                         size_t *index) {
  std::string names;
  size_t i = 0;
  for (const char *c : choices) {
    if (o.value == c) {
      *index = i;
      return true;
    }
    // Builds the list for the error message while searching: "resume, finish or ask". It is
    // complete only when no choice matched, which is the only time it is used.
    names += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string(c);
    ++i;
  }
  wrong(o.written + " takes " + names + ", not " + quoted(o.value));
  return false;
}

bool CommandLine::key(const GivenOption &o, KEY *out) {
  if (parse_key(o.value, out)) return true;
  wrong(o.written + ": unknown key " + quoted(o.value));
  return false;
}

}  // namespace morix::controller
