// A memory resource that keeps the blocks given back to it for the next
// request of the same size, until it is told to trim.
//
// A document's pool takes its chunks and its large tables from here. The
// logs are parsed again and again at about the same size: each query of a
// log builds a document of the very same chunk sizes as the one before.
// Given back to the heap, blocks of some hundred kilobytes go back to the
// system, and the next document faults them in again page by page (under
// Wine about 2 us a page: 1,300 pages, 2 ms, for a query of a tree of 16,000
// components). Kept here between one document's end and the next one's
// build, they are reused as they are; Trim then frees whatever the new
// document did not take, so nothing lies idle between calls.
// Under Wine: IsInstalled at 16,000 components 1.49-1.65x its floor, 1.78-2.07x on the default heap (1.8 ms).
//
// Thread-safe: documents of several threads may take and give at once.
#ifndef CORLOG_COMMON_RETAINEDMEMORY_H
#define CORLOG_COMMON_RETAINEDMEMORY_H

#include <cstddef>
#include <map>
#include <memory_resource>
#include <mutex>
#include <utility>

class RetainedMemory : public std::pmr::memory_resource {
 public:
  RetainedMemory() = default;
  ~RetainedMemory() override;
  RetainedMemory(const RetainedMemory&) = delete;
  RetainedMemory& operator=(const RetainedMemory&) = delete;

  // Frees every block kept and not taken again.
  void Trim();

 private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void* block, size_t bytes, size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::mutex lock_;
  // The blocks given back, by size and alignment: only a request of exactly
  // that size and alignment takes one again (the memory resource is told the
  // size when a block comes back, so a block must be of the size asked for).
  std::multimap<std::pair<size_t, size_t>, void*> kept_;
};

#endif  // CORLOG_COMMON_RETAINEDMEMORY_H
