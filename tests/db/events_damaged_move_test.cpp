// Rearranging a damaged file: an entry whose body claims far more than the file holds is never
// moved.
#include <gtest/gtest.h>
#include <morix/morixdb.h>

#include <cstring>

#include "db_fixture.h"
#include "events_helpers.h"

namespace {

class DamagedMove : public dbtest::DbFixture {};

MACRO_REC named(const char *name) {
  MACRO_REC r{};
  std::strcpy(r.name, name);
  r.flags = MACRO_UNIVERSAL;
  return r;
}

TEST_F(DamagedMove, AMacroLargerThanTheFileIsNotCopiedToItsEnd) {
  ASSERT_TRUE(begin_new("test.mxm", 512));
  const std::vector<evtest::Event> small = {{EVT_SP, dbtest::Bytes(100, 1)}};
  const std::vector<evtest::Event> large = {{EVT_SP, dbtest::Bytes(120, 2)},
                                            {EVT_SP, dbtest::Bytes(120, 3)}};
  const int16_t low = evtest::define(small, named("low"));
  const int16_t high = evtest::define(large, named("high"));
  const int16_t last = evtest::define(small, named("last"));
  ASSERT_GE(low, 0);
  ASSERT_GE(high, 0);
  ASSERT_GE(last, 0);
  ASSERT_EQ(DB_DEL_MACRO(low, 0), 1);  // a FREE piece below "high", smaller than it
  end();

  // Damage: "high" claims a gigabyte. The index still lists it below eof's start.
  dbtest::Bytes file = read_file();
  const size_t entry = 128 + size_t(high) * sizeof(ENTRY);
  dbtest::put32(file, entry + 13, 1u << 30);
  write_file(file);
  dbtest::reset_library();
  ASSERT_TRUE(begin("test.mxm", 512));
  EXPECT_EQ(DB_DEL_MACRO(last, 1), 1);  // rearranging may move a macro: not this one
  end();
  EXPECT_LT(read_file().size(), file.size() + 4096);
}

}  // namespace
