// Reading one line of a macro text: a cursor over it, numbers, and the values after an event's
// text or a key ("+120ms", "scan=0x1c").
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/text_quoting.h"

namespace morix::controller {

inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A place in one line and the pieces read from it; quoted() reads a quoted text at the place.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool done() const { return i_ >= s_.size(); }
  char peek() const { return done() ? '\0' : s_[i_]; }
  bool eat(std::string_view literal) {
    if (s_.substr(i_, literal.size()) != literal) return false;
    i_ += literal.size();
    return true;
  }
  void skip_blanks() {
    while (!done() && is_blank(s_[i_])) ++i_;
  }
  // The rest of the line up to the next blank.
  std::string_view word() {
    const size_t from = i_;
    while (!done() && !is_blank(s_[i_])) ++i_;
    return s_.substr(from, i_ - from);
  }
  // Characters up to (not including) stop or the end.
  std::string_view until(char stop) {
    const size_t from = i_;
    while (!done() && s_[i_] != stop) ++i_;
    return s_.substr(from, i_ - from);
  }
  std::string_view rest() const { return done() ? std::string_view() : s_.substr(i_); }
  bool quoted(std::string *bytes, std::string *why) { return unquote(s_, &i_, bytes, why); }
  size_t at() const { return i_; }
  void seek(size_t i) { i_ = i; }
  std::string_view between(size_t from, size_t to) const { return s_.substr(from, to - from); }
  void advance() { ++i_; }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

// Shows a piece of a line in a message, quoted, cut when long.
std::string shown(std::string_view piece);

// A number: decimal, or hexadecimal after 0x; a leading minus when negatives are allowed.
bool number_in(std::string_view text, int64_t low, int64_t high, int64_t *out);

// The values after an event's text or a key: "+120ms" and name=value pairs, each at most once.
struct Fields {
  struct Field {
    std::string name, value, written;
  };
  std::optional<int32_t> time;
  std::vector<Field> list;

  const Field *find(const char *name) const {
    for (const Field &f : list)
      if (f.name == name) return &f;
    return nullptr;
  }
};

// Reads the values to the end of the line; false with the reason on one that is not of the form or
// given twice.
bool read_fields(Cursor &c, Fields *fields, std::string *why);
// Checks that only the named fields were given (and a time only when it is allowed).
bool allow_only(const Fields &fields, std::initializer_list<const char *> names, bool time,
                const std::string &after, std::string *why);
// The value of a numeric field, when given; false with the reason when it is out of its range.
bool field_number(const Fields &fields, const char *name, int64_t low, int64_t high,
                  std::optional<int64_t> *out, std::string *why);

}  // namespace morix::controller
