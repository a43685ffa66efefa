// A memory resource for tests that watches what a document, a pool or a
// cache asks of the heap: how many blocks, how many bytes, the largest, and
// what comes back; and that can refuse one request, as a full heap would.
#ifndef CORLOG_TESTS_SUPPORT_TESTMEMORY_H
#define CORLOG_TESTS_SUPPORT_TESTMEMORY_H

#include <algorithm>
#include <cstddef>
#include <memory_resource>
#include <new>

class TestMemory : public std::pmr::memory_resource {
 public:
  int allocated = 0;   // blocks given
  int freed = 0;       // blocks given back
  size_t largest = 0;  // bytes of the largest request
  size_t total = 0;    // bytes of every request

  // The next request of at least `bytes` (of exactly `bytes`) is refused
  // with std::bad_alloc, once.
  void RefuseOnceFrom(size_t bytes) {
    refuseFrom_ = bytes;
    exact_ = false;
    armed_ = true;
  }
  void RefuseOnceOf(size_t bytes) {
    RefuseOnceFrom(bytes);
    exact_ = true;
  }
  bool Refused() const { return refused_; }

 private:
  void* do_allocate(size_t bytes, size_t alignment) override {
    if (armed_ && (exact_ ? bytes == refuseFrom_ : bytes >= refuseFrom_)) {
      armed_ = false;
      refused_ = true;
      throw std::bad_alloc();
    }
    ++allocated;
    largest = std::max(largest, bytes);
    total += bytes;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* block, size_t bytes, size_t alignment) override {
    ++freed;
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  size_t refuseFrom_ = 0;
  bool exact_ = false;
  bool armed_ = false;
  bool refused_ = false;
};

#endif  // CORLOG_TESTS_SUPPORT_TESTMEMORY_H
