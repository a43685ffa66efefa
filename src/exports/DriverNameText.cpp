#include "exports/DriverNameText.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/CStdString.h"
#include "common/FoldedOrder.h"
#include "ini/IniSection.h"

namespace {

bool HasKeys(const IniSection* section) { return section != nullptr && section->GetKeyCount() > 0; }

// True, and the size of the section's names each with its line feed, when
// every key comes after the one before it. Keys of one section are never
// equal case-insensitively, so a section in order holds each name once.
bool InOrder(const IniSection& section, size_t* size) {
  bool ordered = true;
  std::string_view previous;
  size_t total = 0;
  section.ForEach([&](const char* key, size_t keyLength, const char*, size_t) {
    if (!ordered) return;
    const std::string_view name(key, keyLength);
    if (total > 0 && !FoldedOrder::Before(previous, name)) {
      ordered = false;
      return;
    }
    previous = name;
    total += keyLength + 1;
  });
  *size = total;
  return ordered;
}

// Asks for room for a text of that size, then has walk(put) give each name
// to put there, and ends the text.
template <typename Walk>
char* WriteNames(size_t size, const DriverNameText::Room& room, Walk walk) {
  char* text = room(size);
  if (text == nullptr) return nullptr;
  char* out = text;
  walk([&](const char* name, size_t length) {
    // A key holds no "=" and no white space at its ends (a section stores
    // none), so each name goes as it is.
    CStdString::CopyBytes(out, name, length);
    out += length;
    *out++ = '\n';
  });
  *out = '\0';
  return text;
}

}  // namespace

// Under Wine: GetAllDriverNamesEx at 16,000 drivers 1.26-1.27x its floor, 1.29-1.40x through a vector and two copies.
char* DriverNameText::Write(const IniSection* first, const IniSection* second, const Room& room) {
  if (HasKeys(first) && HasKeys(second)) return WriteSorted(first, second, room);
  const IniSection* only = HasKeys(first) ? first : second;
  size_t size = 0;
  if (only != nullptr && !InOrder(*only, &size)) return WriteSorted(first, second, room);
  return WriteNames(size, room, [&](auto put) {
    if (only != nullptr)
      only->ForEach([&](const char* key, size_t keyLength, const char*, size_t) { put(key, keyLength); });
  });
}

char* DriverNameText::WriteSorted(const IniSection* first, const IniSection* second, const Room& room) {
  std::vector<std::string_view> names;
  for (const IniSection* section : {first, second}) {
    if (section == nullptr) continue;
    const size_t start = names.size();
    names.reserve(start + section->GetKeyCount());
    section->ForEach(
        [&](const char* key, size_t keyLength, const char*, size_t) { names.emplace_back(key, keyLength); });
    FoldedOrder::SortFrom(names, start);
    if (start > 0)
      std::inplace_merge(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(start), names.end(),
                         FoldedOrder::Before);
  }
  // The first of each run of names equal but for case: the first list's spelling.
  names.erase(std::unique(names.begin(), names.end(), FoldedOrder::Same), names.end());
  size_t size = 0;
  for (std::string_view name : names) size += name.size() + 1;
  return WriteNames(size, room, [&](auto put) {
    for (std::string_view name : names) put(name.data(), name.size());
  });
}
