/*
 * Hands out large malloc blocks and keeps returned ones for later requests. Take removes a fitting
 * block from the slots, so the caller owns it until Give puts it back. The slot array, its count
 * and the byte total change together under one mutex.
 */
#include "common/BlockCache.h"

#include <cstdlib>
#include <limits>

BlockCache::~BlockCache() { Clear(); }

size_t BlockCache::BlockSizeFor(size_t bytes) {
  // Keeps the rounding below from wrapping; Take turns the 0 into null, as it does for a request
  // of 0 bytes.
  if (bytes > std::numeric_limits<size_t>::max() - kGrain) return 0;
  // 65537 bytes become 131072, two grains.
  return (bytes + kGrain - 1) / kGrain * kGrain;
}

void* BlockCache::Take(size_t bytes, size_t* size) {
  const size_t wanted = BlockSizeFor(bytes);
  if (wanted == 0) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The smallest kept block that fits without wasting more than a quarter.
    const size_t most = wanted + wanted / 4;
    size_t best = count_;
    for (size_t i = 0; i < count_; ++i) {
      const size_t s = slots_[i].size;
      if (s >= wanted && s <= most && (best == count_ || s < slots_[best].size)) best = i;
    }
    if (best != count_) {
      void* block = slots_[best].block;
      *size = slots_[best].size;
      kept_ -= slots_[best].size;
      // Closing the gap in order keeps the oldest block first, which the eviction in Give relies
      // on.
      for (size_t i = best + 1; i < count_; ++i) slots_[i - 1] = slots_[i];
      --count_;
      return block;
    }
  }
  void* block = std::malloc(wanted);
  if (block != nullptr) *size = wanted;
  return block;
}

void BlockCache::Give(void* block, size_t size) {
  if (block == nullptr) return;
  if (size > capacity_) {
    std::free(block);
    return;
  }
  // The blocks kept longest make room: they are those of work that no
  // longer asks for them.
  void* evicted[kSlots];
  size_t evictedCount = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t drop = 0;
    size_t kept = kept_;
    // Stops before drop passes count_: with every slot dropped, kept is 0 and size is at most
    // capacity_.
    while (count_ - drop == kSlots || kept + size > capacity_) {
      kept -= slots_[drop].size;
      evicted[evictedCount++] = slots_[drop].block;
      ++drop;
    }
    for (size_t i = drop; i < count_; ++i) slots_[i - drop] = slots_[i];
    count_ -= drop;
    slots_[count_++] = Slot{block, size};
    kept_ = kept + size;
  }
  // Freed after the lock is released, so other threads need not wait for the heap.
  for (size_t i = 0; i < evictedCount; ++i) std::free(evicted[i]);
}

void BlockCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < count_; ++i) std::free(slots_[i].block);
  count_ = 0;
  kept_ = 0;
}

size_t BlockCache::KeptBlocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

size_t BlockCache::KeptBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_;
}
