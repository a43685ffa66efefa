#include "common/CStdString.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "winapi/WinApi.h"

int CStdString::CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    signed char ca = static_cast<signed char>(FoldChar(*a));
    signed char cb = static_cast<signed char>(FoldChar(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

size_t CStdString::HashNoCase(const char* text, size_t length) {
  // Eight bytes at a time, each with its 0x20 bit set: that makes A-Z and a-z
  // alike (and a few other pairs, which only costs a comparison).
  // Under Wine: IsInstalled at 50,000 keys 1.23-1.26x its floor, 1.52-1.61x hashing byte by byte (2 ms of 9).
  const uint64_t kFold = 0x2020202020202020ull;
  const uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t hash = length * kMultiplier;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    hash = (hash ^ (word | kFold)) * kMultiplier;
    hash ^= hash >> 29;
  }
  if (i < length) {
    // The last bytes put together by hand: a copy of a length not known
    // when compiling is a call into the C run-time.
    uint64_t word = 0;
    for (size_t k = 0; i + k < length; ++k)
      word |= static_cast<uint64_t>(static_cast<unsigned char>(text[i + k])) << (8 * k);
    hash = (hash ^ (word | kFold)) * kMultiplier;  // the bytes past the end alike for every text of this length
    hash ^= hash >> 29;
  }
  return static_cast<size_t>(hash ^ (hash >> 32));
}

CStdString CStdString::Folded() const {
  CStdString folded(*this);
  return folded.MakeLower();
}

CStdString& CStdString::MakeLower() {
  for (char& c : *this) c = FoldChar(c);
  return *this;
}

CStdString CStdString::Printable(PrintStyle style) const {
  // Per style: the names of CR, LF and NUL; null keeps the character.
  static const char* const kNames[][3] = {
      {"\\r", "\\n", "\\0"},
      {"<CR>", "<LF>", nullptr},
  };
  const char* const* names = kNames[style == PrintBracketed ? 1 : 0];
  CStdString printable;
  for (char c : *this) {
    const char* name = c == '\r' ? names[0] : c == '\n' ? names[1] : c == '\0' ? names[2] : nullptr;
    if (name != nullptr)
      printable += name;
    else
      printable += c;
  }
  return printable;
}

CStdString& CStdString::Trim() { return TrimRight().TrimLeft(); }

CStdString& CStdString::TrimLeft() {
  size_t start = 0;
  while (start < size() && IsSpace((*this)[start])) ++start;
  erase(0, start);
  return *this;
}

CStdString& CStdString::TrimRight() {
  size_t end = size();
  while (end > 0 && IsSpace((*this)[end - 1])) --end;
  erase(end);
  return *this;
}

CStdString CStdString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  CStdString result = FormatV(format, args);
  va_end(args);
  return result;
}

CStdString CStdString::FormatV(const char* format, va_list args) {
  static const size_t kCapacities[] = {2048, 6144, 12288, 20480, 30720, kMaxFormatted};
  std::vector<char> buffer;
  for (size_t capacity : kCapacities) {
    buffer.assign(capacity + 1, '\0');
    va_list copy;
    va_copy(copy, args);
    int written = _vsnprintf(buffer.data(), capacity, format, copy);
    va_end(copy);
    if (written >= 0 && static_cast<size_t>(written) <= capacity)
      return CStdString(buffer.data(), static_cast<size_t>(written));
  }
  // Nothing held the whole text: keep its first characters.
  return CStdString(buffer.data(), kMaxFormatted);
}
