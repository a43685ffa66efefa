#include "common/BlockCache.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

const size_t kGrain = BlockCache::kGrain;

TEST(BlockCacheTest, BlocksAreWholeGrainsAndHugeRequestsGetNone) {
  EXPECT_EQ(BlockCache::BlockSizeFor(1), kGrain);
  EXPECT_EQ(BlockCache::BlockSizeFor(kGrain), kGrain);
  EXPECT_EQ(BlockCache::BlockSizeFor(kGrain + 1), 2 * kGrain);
  EXPECT_EQ(BlockCache::BlockSizeFor(SIZE_MAX), 0u);
  BlockCache cache(1u << 20);
  size_t size = 0;
  EXPECT_EQ(cache.Take(SIZE_MAX, &size), nullptr);
}

// A block given back is handed out again for a request it fits without
// wasting more than a quarter, the smallest such block first; others get a
// new block.
TEST(BlockCacheTest, AKeptBlockIsReusedOnlyWhenItFitsClosely) {
  enum Expected { kFour, kEight, kNew };
  struct Case {
    size_t bytes;
    Expected expected;
  };
  const Case cases[] = {
      {7 * kGrain, kEight},    // 8 grains fit 7 with less than a quarter to spare
      {3 * kGrain + 1, kFour}, // 4 grains for 4
      {4 * kGrain, kFour},     // both fit 4 closely enough: the smaller one
      {2 * kGrain, kNew},      // 4 grains would waste half
      {9 * kGrain, kNew},      // nothing is big enough
  };
  for (const Case& c : cases) {
    BlockCache cache(64u << 20);
    size_t fourSize = 0, fiveSize = 0, eightSize = 0;
    void* four = cache.Take(4 * kGrain, &fourSize);
    void* five = cache.Take(5 * kGrain, &fiveSize);
    void* eight = cache.Take(8 * kGrain, &eightSize);
    ASSERT_TRUE(four != nullptr && five != nullptr && eight != nullptr);
    EXPECT_EQ(fourSize, 4 * kGrain);
    EXPECT_EQ(eightSize, 8 * kGrain);
    std::memset(eight, 2, eightSize);  // the whole block is there to use
    cache.Give(eight, eightSize);
    cache.Give(five, fiveSize);
    cache.Give(four, fourSize);
    EXPECT_EQ(cache.KeptBytes(), 17 * kGrain);

    size_t size = 0;
    void* got = cache.Take(c.bytes, &size);
    ASSERT_NE(got, nullptr);
    EXPECT_GE(size, c.bytes);
    switch (c.expected) {
      case kFour:
        EXPECT_EQ(got, four) << c.bytes;
        break;
      case kEight:
        EXPECT_EQ(got, eight) << c.bytes;
        break;
      case kNew:
        EXPECT_TRUE(got != four && got != five && got != eight) << c.bytes;
        EXPECT_EQ(size, BlockCache::BlockSizeFor(c.bytes));
        break;
    }
    EXPECT_EQ(cache.KeptBlocks(), c.expected == kNew ? 3u : 2u);
    cache.Give(got, size);
  }
}

TEST(BlockCacheTest, KeepsNoMoreThanItsCapacityOrItsSlotsAndTheNewestFirst) {
  BlockCache cache(10 * kGrain);
  std::vector<std::pair<void*, size_t>> blocks;
  for (int i = 0; i < 3; ++i) {
    size_t size = 0;
    void* block = cache.Take(4 * kGrain, &size);
    ASSERT_NE(block, nullptr);
    blocks.emplace_back(block, size);
  }
  for (auto& block : blocks) cache.Give(block.first, block.second);
  // Two of 4 grains fit in 10: the third makes room by freeing the first.
  EXPECT_EQ(cache.KeptBlocks(), 2u);
  EXPECT_EQ(cache.KeptBytes(), 8 * kGrain);
  size_t size = 0;
  void* again = cache.Take(4 * kGrain, &size);
  EXPECT_TRUE(again == blocks[1].first || again == blocks[2].first);
  cache.Give(again, size);
  // A block larger than all it may keep is not kept, and frees nothing.
  void* huge = cache.Take(11 * kGrain, &size);
  ASSERT_NE(huge, nullptr);
  cache.Give(huge, size);
  EXPECT_EQ(cache.KeptBlocks(), 2u);

  BlockCache many(1u << 30);
  blocks.clear();
  for (size_t i = 0; i < BlockCache::kSlots + 3; ++i) {
    size_t size = 0;
    void* block = many.Take(kGrain, &size);
    ASSERT_NE(block, nullptr);
    blocks.emplace_back(block, size);
  }
  for (auto& block : blocks) many.Give(block.first, block.second);
  EXPECT_EQ(many.KeptBlocks(), BlockCache::kSlots);
  many.Clear();
  EXPECT_EQ(many.KeptBlocks(), 0u);
  EXPECT_EQ(many.KeptBytes(), 0u);
}

}  // namespace
