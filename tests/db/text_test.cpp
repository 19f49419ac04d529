// SPF, STR_TO_VALUE, SPLIT_PATH, MOVMEM and REPMEM.
#include <gtest/gtest.h>
#include <morix/morixdb.h>

#include <cmath>
#include <cstring>
#include <string>

#include "db_fixture.h"
#include "platform/fault.h"

namespace {

class TextTest : public dbtest::DbFixture {};

// The caller's 180 bytes and a guard after them.
struct Output {
  char bytes[190];
  Output() { std::memset(bytes, '#', sizeof bytes); }
  std::string text() const { return bytes; }
  bool guard_intact() const {
    for (size_t i = 180; i < sizeof bytes; ++i)
      if (bytes[i] != '#') return false;
    return true;
  }
};

template <typename... T>
std::string spf(const char *format, T... values) {
  Output out;
  morix::SpfArgs args(values...);
  SPF(out.bytes, format, args.data());
  EXPECT_TRUE(out.guard_intact()) << format;
  return out.text();
}

TEST_F(TextTest, SpfIntegers) {
  EXPECT_EQ(spf("MN(%d)", int16_t(-3)), "MN(-3)");
  EXPECT_EQ(spf("VT:%d,%lxx", int16_t(5), int32_t(0x1A2B)), "VT:5,1a2bx");
  EXPECT_EQ(spf(" %x", int16_t(-1)), " ffff");
  EXPECT_EQ(spf("%ld", int32_t(-2147483647 - 1)), "-2147483648");
  EXPECT_EQ(spf("%d %d", int16_t(-32768), int16_t(32767)), "-32768 32767");
  EXPECT_EQ(spf("%lx|%x|%ld", uint32_t(0xFFFFFFFFu), uint16_t(0), int32_t(0)), "ffffffff|0|0");
  EXPECT_EQ(spf("%lx", uint32_t(0x00ABCDEFu)), "abcdef");
}

TEST_F(TextTest, SpfDirectivesWithoutArguments) {
  EXPECT_EQ(spf("100%%"), "100%");
  EXPECT_EQ(spf("%s"), "s");
  EXPECT_EQ(spf("%5d", int16_t(7)), "5d");  // no widths: the 5 ends the directive
  EXPECT_EQ(spf("end%"), "end");
  EXPECT_EQ(spf("end%l"), "end");
  EXPECT_EQ(spf("%lq%d", int16_t(4)), "q4");  // the long flag is cleared by any directive
  EXPECT_EQ(spf(""), "");
}

TEST_F(TextTest, SpfFixedPoint) {
  struct Case {
    double v;
    const char *text;
  } cases[] = {
      {3.14159, "3.141"}, {12.5, "12.50"},    {123.456, "123.4"}, {12345.67, "12345.6"},
      {-0.25, "-0.250"},  {9.99999, "9.999"}, {0.1, "0.100"},     {0.0, "0.000"},
      {-12.75, "-12.75"}, {1000.0, "1000.0"}, {7.0, "7.000"},
  };
  for (const Case &c : cases) EXPECT_EQ(spf("%f", c.v), c.text) << c.v;
}

TEST_F(TextTest, SpfConsumesArgumentsBySize) {
  // %lf takes 8 bytes for the real and %d then 2.
  EXPECT_EQ(spf("%lf%d", 2.5, int16_t(-9)), "2.500-9");
  EXPECT_EQ(spf("%d%f%ld", int16_t(1), 1.5, int32_t(70000)), "11.50070000");
  // The block is read as little-endian bytes, whatever the caller's alignment.
  const unsigned char block[] = {0x00, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
  Output out;
  SPF(out.bytes, "%x %lx", block + 1);
  EXPECT_EQ(out.text(), "1234 12345678");
}

TEST_F(TextTest, SpfBudget) {
  const std::string literal(200, 'a');
  EXPECT_EQ(spf(literal.c_str()), std::string(179, 'a'));
  EXPECT_EQ(spf(std::string(179, 'b').c_str()), std::string(179, 'b'));
  EXPECT_EQ(spf(std::string(178, 'c').c_str()), std::string(178, 'c'));
  // A conversion that crosses the limit is cut inside.
  const std::string pad(170, 'p');
  EXPECT_EQ(spf((pad + "%ld").c_str(), int32_t(-2147483647 - 1)), pad + "-21474836");
}

TEST_F(TextTest, SpfWithoutScratchWritesNothing) {
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  EXPECT_EQ(spf("abc%d", int16_t(1)), "");
  plat::fault::reset();
  // Obtained once and kept: later faults no longer matter.
  EXPECT_EQ(spf("abc%d", int16_t(1)), "abc1");
  plat::fault::arm(plat::fault::Op::Alloc, 1, plat::fault::Mode::Fail, 0, true);
  EXPECT_EQ(spf("abc%d", int16_t(2)), "abc2");
}

struct Value {
  int16_t kind;
  int32_t value;
};

Value value_of(const char *text) {
  Value v{};
  v.value = 0x55555555;
  v.kind = STR_TO_VALUE(text, &v.value);
  return v;
}

float real_of(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST_F(TextTest, StrToValueIntegers) {
  struct Case {
    const char *text;
    int32_t value;
  } cases[] = {
      {"$1,234", 1234},
      {"(12%)", 12},
      {"12%", 12},
      {"", 0},
      {" , ($", 0},
      {"-17", -17},
      {"+5", 5},
      {"\"42\"", 42},
      {"  7 ", 7},
      {"(-3)", -3},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case &c : cases) {
    Value v = value_of(c.text);
    EXPECT_EQ(v.kind, OPND_LONG) << c.text;
    EXPECT_EQ(v.value, c.value) << c.text;
  }
  const std::string digits38(38, '1');
  EXPECT_EQ(value_of(digits38.c_str()).kind, OPND_LONG);
  const std::string digits39(39, '1');
  Value long_one = value_of(digits39.c_str());
  EXPECT_EQ(long_one.kind, OPND_STRING_EVENT);
  EXPECT_EQ(long_one.value, 0);
}

TEST_F(TextTest, StrToValueReals) {
  struct Case {
    const char *text;
    float value;
  } cases[] = {
      {"-1.5e3", -1500.0f},   {"1.5", 1.5f}, {".5", 0.5f},     {"2e-2", 0.02f},
      {"1,000.25", 1000.25f}, {"3.", 3.0f},  {"1E+2", 100.0f},
  };
  for (const Case &c : cases) {
    Value v = value_of(c.text);
    EXPECT_EQ(v.kind, OPND_REAL) << c.text;
    EXPECT_FLOAT_EQ(real_of(v.value), c.value) << c.text;
  }
  // Beyond single precision the value is infinite, not undefined.
  Value huge = value_of("1e300");
  EXPECT_EQ(huge.kind, OPND_REAL);
  EXPECT_TRUE(std::isinf(real_of(huge.value)));
}

TEST_F(TextTest, StrToValueTexts) {
  struct Case {
    const char *text;
    int16_t kind;
    int32_t value;
  } cases[] = {
      {"abc", OPND_TEXT4, 0x00636261},
      {"12a", OPND_TEXT4, 0x00613231},
      {"x", OPND_TEXT4, 0x78},
      {"hello", OPND_STRING_EVENT, 0},
      {"1.2.3", OPND_STRING_EVENT, 0},
      {"1e5e3", OPND_STRING_EVENT, 0},
      {"2%3", OPND_TEXT4, 0x00332532},  // a digit after the closing mark
      {"1-2", OPND_TEXT4, 0x00322D31},  // a sign after the number has begun
      {"\xe9t\xe9", OPND_TEXT4, int32_t(0x00E974E9)},
  };
  for (const Case &c : cases) {
    Value v = value_of(c.text);
    EXPECT_EQ(v.kind, c.kind) << c.text;
    EXPECT_EQ(v.value, c.value) << c.text;
  }
  Value bytes = value_of("12a");
  unsigned char raw[4];
  std::memcpy(raw, &bytes.value, 4);
  EXPECT_EQ(raw[0], 0x31);
  EXPECT_EQ(raw[1], 0x32);
  EXPECT_EQ(raw[2], 0x61);
  EXPECT_EQ(raw[3], 0x00);
}

struct Parts {
  std::string drive, directory, name, extension;
};

Parts split(const char *path) {
  const size_t n = std::strlen(path) + 1;
  std::string d(n + 4, '#'), dir(n + 4, '#'), nm(n + 4, '#'), ext(n + 4, '#');
  SPLIT_PATH(path, d.data(), dir.data(), nm.data(), ext.data());
  return {d.c_str(), dir.c_str(), nm.c_str(), ext.c_str()};
}

TEST_F(TextTest, SplitPath) {
  struct Case {
    const char *path;
    Parts parts;
  } cases[] = {
      {"C:\\MACROS\\WORK.MXM", {"C:", "\\MACROS\\", "WORK", ".MXM"}},
      {"WORK", {"", "", "WORK", ""}},
      {"C:WORK.MXM", {"C:", "", "WORK", ".MXM"}},
      {"\\DIR.X\\FILE", {"", "\\DIR.X\\", "FILE", ""}},
      {"", {"", "", "", ""}},
      {"A.B.C", {"", "", "A.B", ".C"}},
      {"DIR\\", {"", "DIR\\", "", ""}},
      {".MXM", {"", "", "", ".MXM"}},
      {"X:", {"X:", "", "", ""}},
      // A backslash before the drive's colon ends no directory after it.
      {"\\A:B.C", {"\\A:", "", "B", ".C"}},
  };
  for (const Case &c : cases) {
    Parts p = split(c.path);
    EXPECT_EQ(p.drive, c.parts.drive) << c.path;
    EXPECT_EQ(p.directory, c.parts.directory) << c.path;
    EXPECT_EQ(p.name, c.parts.name) << c.path;
    EXPECT_EQ(p.extension, c.parts.extension) << c.path;
  }
}

TEST_F(TextTest, SplitPathSkipsOutputsGivenAsNone) {
  char name[16] = "#";
  SPLIT_PATH("C:\\D\\F.X", nullptr, nullptr, name, nullptr);
  EXPECT_STREQ(name, "F");
  SPLIT_PATH("C:\\D\\F.X", nullptr, nullptr, nullptr, nullptr);
}

TEST_F(TextTest, MovmemAndRepmem) {
  char buffer[] = "abcdefgh";
  MOVMEM(buffer, buffer + 1, 5);  // destination one above the source
  EXPECT_STREQ(buffer, "aabcdegh");
  std::strcpy(buffer, "abcdefgh");
  MOVMEM(buffer + 2, buffer, 4);
  EXPECT_STREQ(buffer, "cdefefgh");
  MOVMEM(buffer, buffer + 4, 0);
  MOVMEM(buffer, buffer + 4, -3);
  EXPECT_STREQ(buffer, "cdefefgh");

  char out[12];
  std::memset(out, '.', sizeof out);
  REPMEM(out, "xyz", 3, 3);
  EXPECT_EQ(std::string(out, sizeof out), "xyzxyzxyz...");
  REPMEM(out, "q", 1, 0);
  REPMEM(out, "q", 0, 5);
  REPMEM(out, "q", -1, 5);
  EXPECT_EQ(std::string(out, sizeof out), "xyzxyzxyz...");

  // A pattern inside the destination is copied byte by byte, front to back.
  char spread[] = "abcdefgh";
  REPMEM(spread + 1, spread, 2, 2);
  EXPECT_STREQ(spread, "aaaaafgh");
}

}  // namespace
