// Large blocks of memory kept for reuse after they are freed.
//
// The Windows heap gives every block above a few hundred kilobytes pages of
// its own and returns them to the system when the block is freed, so the
// next block of that size is faulted in page by page again: under Wine that
// costs about 2 µs a page, more than reading the same bytes from a file. A
// query allocates several such blocks (the bytes of a log, the text written,
// the tables of its sections), and the same sizes again at the next call.
// The cache keeps a bounded number of them between calls instead.
//
// Nothing here allocates through operator new, so that the library's own
// operator new (which routes large blocks through a cache) may use it.
#ifndef CORLOG_COMMON_BLOCKCACHE_H
#define CORLOG_COMMON_BLOCKCACHE_H

#include <cstddef>
#include <mutex>

class BlockCache {
 public:
  // Requests below this size are not the cache's business: the heap reuses
  // small blocks well.
  static constexpr size_t kLargeBlock = 64 * 1024;
  // Large blocks are made in whole multiples of this, so that requests of
  // about the same size share blocks.
  static constexpr size_t kGrain = 64 * 1024;
  // At most this many blocks are kept at a time.
  static constexpr size_t kSlots = 32;

  // Keeps at most `capacity` bytes in all.
  explicit BlockCache(size_t capacity) : capacity_(capacity) {}
  // Frees every kept block.
  ~BlockCache();
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;

  // The size of the block that Take makes for a request (a multiple of the
  // grain), or 0 when the request would not fit in memory.
  static size_t BlockSizeFor(size_t bytes);
  // A block for a request of `bytes` (at least kLargeBlock): a kept block
  // of BlockSizeFor(bytes) bytes or up to a quarter more, else a new one of
  // BlockSizeFor(bytes) from malloc. *size is the block's size, which Give
  // must be told. Null when memory is exhausted.
  void* Take(size_t bytes, size_t* size);
  // The block goes back and is kept, the blocks kept longest freed to make
  // room for it; a block larger than the whole capacity is freed.
  void Give(void* block, size_t size);
  // Frees every kept block.
  void Clear();

  // What it keeps now.
  size_t KeptBlocks() const;
  size_t KeptBytes() const;

 private:
  struct Slot {
    void* block;
    size_t size;
  };
  // slots_[0, count_): the kept blocks, the one kept longest first.
  mutable std::mutex mutex_;
  const size_t capacity_;
  Slot slots_[kSlots] = {};
  size_t count_ = 0;
  size_t kept_ = 0;
};

#endif  // CORLOG_COMMON_BLOCKCACHE_H
