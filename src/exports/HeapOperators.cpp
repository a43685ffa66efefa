// The library's global operator new and delete, in the Windows DLL only.
//
// Large blocks go through a BlockCache, so that the blocks of one query are
// reused by the next instead of being faulted in page by page again (see
// BlockCache.h); smaller ones go to malloc as before. The DLL links the C++
// run-time statically, so every allocation made inside it, the run-time's
// own included, meets these operators, and no block crosses the export
// boundary: the texts handed out come from malloc. On the stand-in the C++
// run-time is a shared library whose inner allocations would not meet
// operators defined here, so they are not built there, and the heap of the
// C library keeps freed large blocks by itself.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "common/BlockCache.h"

namespace {

// At most this much freed memory is kept: a query of a log of some
// megabytes fits, and a setup program keeps no more than that.
const size_t kKeptBytes = 16u << 20;

// Before each block handed out: how it was made, so that delete needs no size.
struct alignas(16) Header {
  size_t cached;  // the size of the cache's block; 0 for one from malloc
  size_t offset;  // from the start of the block made to the memory handed out
};

std::atomic<bool> cacheGone{false};

struct CacheHolder {
  BlockCache cache{kKeptBytes};
  ~CacheHolder() { cacheGone = true; }
};

// Made at the first large block; after it is gone (the DLL is being
// unloaded) large blocks go to malloc and free.
BlockCache* Cache() {
  static CacheHolder holder;
  return cacheGone ? nullptr : &holder.cache;
}

void* Allocate(size_t bytes, size_t alignment) {
  if (alignment < alignof(Header)) alignment = alignof(Header);
  const size_t extra = sizeof(Header) + alignment - alignof(Header);
  if (bytes > SIZE_MAX - extra) return nullptr;
  const size_t total = bytes + extra;
  size_t cached = 0;
  void* raw = nullptr;
  BlockCache* cache = total >= BlockCache::kLargeBlock ? Cache() : nullptr;
  if (cache != nullptr) raw = cache->Take(total, &cached);
  else raw = std::malloc(total);
  if (raw == nullptr) return nullptr;
  uintptr_t user = reinterpret_cast<uintptr_t>(raw) + sizeof(Header);
  user = (user + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  Header* header = reinterpret_cast<Header*>(user) - 1;
  header->cached = cached;
  header->offset = user - reinterpret_cast<uintptr_t>(raw);
  return reinterpret_cast<void*>(user);
}

void* AllocateOrThrow(size_t bytes, size_t alignment) {
  for (;;) {
    void* memory = Allocate(bytes, alignment);
    if (memory != nullptr) return memory;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void Release(void* memory) {
  if (memory == nullptr) return;
  const Header* header = static_cast<Header*>(memory) - 1;
  void* raw = static_cast<char*>(memory) - header->offset;
  const size_t cached = header->cached;
  BlockCache* cache = cached != 0 ? Cache() : nullptr;
  if (cache != nullptr) cache->Give(raw, cached);
  else std::free(raw);
}

size_t Alignment(std::align_val_t alignment) { return static_cast<size_t>(alignment); }

}  // namespace

void* operator new(size_t bytes) { return AllocateOrThrow(bytes, 0); }
void* operator new[](size_t bytes) { return AllocateOrThrow(bytes, 0); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes, 0); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes, 0); }
void* operator new(size_t bytes, std::align_val_t alignment) { return AllocateOrThrow(bytes, Alignment(alignment)); }
void* operator new[](size_t bytes, std::align_val_t alignment) {
  return AllocateOrThrow(bytes, Alignment(alignment));
}
void* operator new(size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(bytes, Alignment(alignment));
}
void* operator new[](size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(bytes, Alignment(alignment));
}

void operator delete(void* memory) noexcept { Release(memory); }
void operator delete[](void* memory) noexcept { Release(memory); }
void operator delete(void* memory, size_t) noexcept { Release(memory); }
void operator delete[](void* memory, size_t) noexcept { Release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { Release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { Release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { Release(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { Release(memory); }
void operator delete(void* memory, size_t, std::align_val_t) noexcept { Release(memory); }
void operator delete[](void* memory, size_t, std::align_val_t) noexcept { Release(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { Release(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { Release(memory); }
