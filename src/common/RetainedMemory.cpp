/*
 * Parks returned blocks in a map while holding and serves matching requests from it, else goes
 * upstream; one mutex guards map and flag, and upstream is called outside it.
 */
#include "common/RetainedMemory.h"

RetainedMemory::~RetainedMemory() { Trim(); }

void RetainedMemory::Hold() {
  std::lock_guard<std::mutex> hold(lock_);
  holding_ = true;
}

void RetainedMemory::Trim() {
  std::multimap<std::pair<size_t, size_t>, void*> freed;
  {
    std::lock_guard<std::mutex> hold(lock_);
    holding_ = false;
    // Emptied in one step under the lock, so other threads need not wait while the blocks are
    // freed below.
    freed.swap(kept_);
  }
  for (const auto& block : freed)
    upstream_->deallocate(block.second, block.first.first, block.first.second);
}

void* RetainedMemory::do_allocate(size_t bytes, size_t alignment) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = kept_.find(std::make_pair(bytes, alignment));
    if (found != kept_.end()) {
      void* block = found->second;
      kept_.erase(found);
      return block;
    }
  }
  return upstream_->allocate(bytes, alignment);
}

void RetainedMemory::do_deallocate(void* block, size_t bytes, size_t alignment) {
  try {
    std::lock_guard<std::mutex> hold(lock_);
    if (holding_) {
      // The map node itself needs memory; if that throws, the block was not recorded, so the call
      // below frees it exactly once.
      kept_.emplace(std::make_pair(bytes, alignment), block);
      return;
    }
  } catch (...) {
    // No room to note it (the pools give back in destructors, which must not
    // throw): it goes back to the heap.
  }
  upstream_->deallocate(block, bytes, alignment);
}
