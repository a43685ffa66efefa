/*
 * Hashes bytes one by one; a result passed as seed continues the hash.
 */
#include "common/ContentHash.h"

uint64_t ContentHash::Of(const char* bytes, size_t count, uint64_t seed) {
  uint64_t hash = seed;
  for (size_t i = 0; i < count; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}
