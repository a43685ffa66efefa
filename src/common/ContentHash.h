// A 64-bit FNV-1a hash of bytes: enough to tell one file's content from
// another's, or from bytes that were cut or damaged, without keeping them.
#ifndef CORLOG_COMMON_CONTENTHASH_H
#define CORLOG_COMMON_CONTENTHASH_H

#include <cstddef>
#include <cstdint>
#include <string>

class ContentHash {
 public:
  static constexpr uint64_t kSeed = 14695981039346656037ull;
  static uint64_t Of(const char* bytes, size_t count, uint64_t seed = kSeed);
  static uint64_t Of(const std::string& bytes) { return Of(bytes.data(), bytes.size()); }
};

#endif  // CORLOG_COMMON_CONTENTHASH_H
