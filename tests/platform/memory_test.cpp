/*
 * Checks the two kinds of memory block the platform layer offers: plat::Region, whose bytes sit in
 * a fixed capacity, and the handles of GlobalAlloc() and its relatives, whose bytes come from the
 * replaceable plat::Os. Failures are injected through plat::fault, and the fixture resets that
 * state after each test so an armed fault cannot reach the next one. The recurring rule is that a
 * refused or failed request leaves a block as it was.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/fault.h"
#include "platform/os.h"
#include "tests/support/fault_loop.h"

class MemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::fault::reset(); }
  plat::Region<64> region{};
};

TEST_F(MemoryTest, RegionAllocZeroesGrowsAndRefusesBeyondCapacity) {
  // A dirty byte put there beforehand makes the zeroing visible.
  region.bytes[0] = 0x55;
  ASSERT_TRUE(region.alloc(16, GMEM_MOVEABLE | GMEM_ZEROINIT));
  EXPECT_EQ(region.bytes[0], 0);
  region.bytes[15] = 7;
  // Byte 16 is just past the current size of 16 but inside the capacity. Growing to 32 must clear
  // it and keep byte 15.
  region.bytes[16] = 9;
  ASSERT_TRUE(region.realloc(32, true));
  EXPECT_EQ(region.bytes[15], 7);
  EXPECT_EQ(region.bytes[16], 0);
  // 65 is one more than the capacity of 64. The refusal leaves the size at 32.
  EXPECT_FALSE(region.realloc(65, true));
  EXPECT_EQ(region.size(), 32u);
  EXPECT_FALSE(region.alloc(65, GMEM_MOVEABLE));
}

TEST_F(MemoryTest, InjectedAllocationAndLockFailures) {
  // The fault hits the next allocation alone, so the same request succeeds when repeated.
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  EXPECT_FALSE(region.alloc(8, GMEM_MOVEABLE));
  EXPECT_FALSE(region.exists());
  ASSERT_TRUE(region.alloc(8, GMEM_MOVEABLE));
  plat::fault::arm(plat::fault::Op::Lock, 1);
  EXPECT_EQ(region.lock(), nullptr);
  EXPECT_NE(region.lock(), nullptr);
  region.unlock();
}

TEST_F(MemoryTest, DiscardableBlocksAreReclaimedOthersStay) {
  plat::Region<8> kept{};
  ASSERT_TRUE(region.alloc(8, GMEM_MOVEABLE | GMEM_DISCARDABLE));
  ASSERT_TRUE(kept.alloc(8, GMEM_MOVEABLE));
  plat::fault::reclaim_discardable();
  EXPECT_TRUE(region.flags() & GMEM_DISCARDED);
  EXPECT_EQ(region.lock(), nullptr);
  EXPECT_NE(kept.lock(), nullptr);
  // Allocating again is how a discarded block comes back into use, and it clears the mark.
  ASSERT_TRUE(region.alloc(8, GMEM_MOVEABLE | GMEM_DISCARDABLE));
  EXPECT_FALSE(region.flags() & GMEM_DISCARDED);
}

TEST_F(MemoryTest, HandlesLockReallocAndFree) {
  HGLOBAL h = GlobalAlloc(GHND, 4);
  ASSERT_NE(h, 0);
  auto *p = static_cast<uint8_t *>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  p[3] = 42;
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), h);
  // The handle stays the same when the block grows but its bytes may move, so the pointer has to
  // be fetched again.
  p = static_cast<uint8_t *>(GlobalLock(h));
  EXPECT_EQ(p[3], 42);
  EXPECT_EQ(p[4095], 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), 0);
  EXPECT_EQ(GlobalLock(h), nullptr);
  plat::fault::arm(plat::fault::Op::Alloc, 1);
  EXPECT_EQ(GlobalAlloc(GHND, 4), 0);
}

TEST_F(MemoryTest, HeapBlocksTakeTheirBytesFromTheSeam) {
  struct Counting : plat::OsWrapper {
    using OsWrapper::OsWrapper;
    void *malloc(size_t size) override {
      ++mallocs;
      return OsWrapper::malloc(size);
    }
    void free(void *block) override {
      ++frees;
      OsWrapper::free(block);
    }
    int mallocs = 0, frees = 0;
  } counting(plat::os());
  // The wrapper lives on this stack, so the former Os must be put back before the function ends.
  plat::Os *before = plat::set_os(&counting);
  HGLOBAL h = GlobalAlloc(GHND, 16);
  EXPECT_EQ(counting.mallocs, 1);
  ASSERT_EQ(GlobalReAlloc(h, 8, 0), h);
  EXPECT_EQ(counting.mallocs, 1) << "a smaller block keeps its bytes";
  ASSERT_EQ(GlobalReAlloc(h, 4096, 0), h);
  // Growing from 8 to 4096 takes new bytes and gives the old ones back: two mallocs, one free.
  EXPECT_EQ(counting.mallocs, 2);
  EXPECT_EQ(counting.frees, 1);
  GlobalFree(h);
  EXPECT_EQ(counting.frees, 2);
  plat::set_os(before);
}

// Each allocation of a block's life failing in turn: the block it was to change stays as it was.
TEST_F(MemoryTest, AFailedAllocationLeavesTheBlockAsItWas) {
  const unsigned points =
      testsupport::fault_loop({plat::fault::Op::Alloc}, [](const testsupport::FaultRound &round) {
        HGLOBAL h = GlobalAlloc(GHND, 16);
        if (h == 0) {
          EXPECT_TRUE(round.fired()) << round.n;
          return;
        }
        std::memcpy(GlobalLock(h), "0123456789abcdef", 16);
        GlobalUnlock(h);
        for (uint32_t size : {4096u, 8u}) {
          // If growing failed, this is still about 16 when the second size is tried, so the size
          // is read anew in each pass.
          const uint32_t was = GlobalSize(h);
          if (GlobalReAlloc(h, size, GMEM_ZEROINIT) == 0) {
            EXPECT_TRUE(round.fired()) << round.n;
            EXPECT_EQ(GlobalSize(h), was) << round.n;
          }
        }
        // A shrunk block has kept just its first 8 bytes, while one whose shrinking failed must
        // still hold all 16.
        const size_t kept = std::min<size_t>(GlobalSize(h), 16);
        EXPECT_EQ(std::memcmp(GlobalLock(h), "0123456789abcdef", kept), 0) << round.n;
        GlobalUnlock(h);
        GlobalFree(h);
      });
  EXPECT_EQ(points, 3u);  // the block, its growth, its shrinking
}
