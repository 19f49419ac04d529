#include "platform/fault.h"

#include <gtest/gtest.h>

using plat::fault::Mode;
using plat::fault::Op;

class FaultTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::fault::reset(); }
};

TEST_F(FaultTest, NthCallFailsOnceThenDisarms) {
  plat::fault::arm(Op::Alloc, 3);
  EXPECT_FALSE(plat::fault::check(Op::Alloc).fail);
  EXPECT_FALSE(plat::fault::check(Op::Alloc).fail);
  EXPECT_TRUE(plat::fault::check(Op::Alloc).fail);
  EXPECT_FALSE(plat::fault::check(Op::Alloc).fail);
  EXPECT_EQ(plat::fault::fired(Op::Alloc), 1u);
  EXPECT_EQ(plat::fault::fired(Op::Read), 0u);
}

TEST_F(FaultTest, StickyKeepsFailingAndOtherOpsAreUntouched) {
  plat::fault::arm(Op::Write, 2, Mode::Short, 28, true);
  EXPECT_FALSE(plat::fault::check(Op::Write).fail);
  for (int i = 0; i < 3; ++i) {
    auto o = plat::fault::check(Op::Write);
    EXPECT_TRUE(o.fail);
    EXPECT_EQ(o.mode, Mode::Short);
    EXPECT_EQ(o.error, 28);
  }
  EXPECT_FALSE(plat::fault::check(Op::Read).fail);
  plat::fault::disarm(Op::Write);
  EXPECT_FALSE(plat::fault::check(Op::Write).fail);
}
