// A memory resource that keeps the blocks given back to it for the next
// request of the same size, from when it is told to hold them until it is
// told to trim.
//
// A document's pool takes its chunks and its large tables from here. The
// logs are parsed again and again at about the same size: each query of a
// log builds a document of the very same chunk sizes as the one before.
// Given back to the heap, blocks of some hundred kilobytes go back to the
// system, and the next document faults them in again page by page (under
// Wine about 2 us a page: 1,300 pages, 2 ms, for a query of a tree of 16,000
// components). Kept here between one document's end and the next one's
// build (Hold, then Trim), they are reused as they are; Trim then frees
// whatever the new document did not take, so nothing lies idle between
// calls. Blocks given back at any other time (a table that grows while a
// kept log takes new keys) go back to the heap at once.
// Under Wine: 100 AddFile calls into a log of 50,000 items leave 2.03x the log held, 2.34x with every block kept.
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
  // The blocks come from upstream, and go back there.
  explicit RetainedMemory(std::pmr::memory_resource* upstream = std::pmr::new_delete_resource())
      : upstream_(upstream) {}
  ~RetainedMemory() override;
  RetainedMemory(const RetainedMemory&) = delete;
  RetainedMemory& operator=(const RetainedMemory&) = delete;

  // From now until Trim, blocks given back are kept for the next request
  // of their size.
  void Hold();
  // Frees every block kept and not taken again; blocks given back after it
  // go back to the heap.
  void Trim();

  // Holds from its making until End or its end, whichever comes first, and
  // then trims: around letting one document go and building the next, so
  // that a build that fails or throws leaves nothing held.
  class Holding {
   public:
    explicit Holding(RetainedMemory& memory) : memory_(&memory) { memory.Hold(); }
    ~Holding() { End(); }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
    void End() {
      if (memory_ != nullptr) memory_->Trim();
      memory_ = nullptr;
    }

   private:
    RetainedMemory* memory_;
  };

 private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void* block, size_t bytes, size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::pmr::memory_resource* const upstream_;
  std::mutex lock_;
  // The blocks given back, by size and alignment: only a request of exactly
  // that size and alignment takes one again (the memory resource is told the
  // size when a block comes back, so a block must be of the size asked for).
  std::multimap<std::pair<size_t, size_t>, void*> kept_;
  bool holding_ = false;  // between Hold and Trim
};

#endif  // CORLOG_COMMON_RETAINEDMEMORY_H
