#include "ini/SectionIndex.h"

#include "ini/IniSection.h"

namespace {

const size_t kFirstSize = 16;

}  // namespace

SectionIndex::SectionIndex(std::pmr::memory_resource* memory) : hashes_(memory), sections_(memory), count_(0) {}

size_t SectionIndex::Hash(const char* name, size_t length) { return CStdString::HashNoCase(name, length); }

uint32_t SectionIndex::Stored(size_t hash) {
  const uint32_t stored = static_cast<uint32_t>(hash);
  return stored == kFree ? 1 : stored;
}

size_t SectionIndex::Place(const char* name, size_t length, uint32_t stored) const {
  // Linear probing: an entry lies at its hash's place or after it, with no
  // free entry between.
  const size_t mask = hashes_.size() - 1;
  for (size_t at = stored & mask;; at = (at + 1) & mask) {
    if (hashes_[at] == kFree) return at;
    if (hashes_[at] != stored) continue;
    const CStdString& held = sections_[at]->GetName();
    if (CStdString::EqualsNoCase(held.data(), held.size(), name, length)) return at;
  }
}

IniSection* SectionIndex::Find(const char* name, size_t length, size_t hash) const {
  if (count_ == 0) return nullptr;
  const size_t at = Place(name, length, Stored(hash));
  return hashes_[at] == kFree ? nullptr : sections_[at];
}

void SectionIndex::Put(IniSection* section) { Put(section, Hash(section->GetName())); }

void SectionIndex::Put(IniSection* section, size_t hash) {
  if (2 * (count_ + 1) > hashes_.size()) Grow();
  const CStdString& name = section->GetName();
  const uint32_t stored = Stored(hash);
  const size_t at = Place(name.data(), name.size(), stored);
  if (hashes_[at] == kFree) ++count_;
  hashes_[at] = stored;
  sections_[at] = section;
}

void SectionIndex::Erase(const CStdString& name) {
  if (count_ == 0) return;
  const size_t mask = hashes_.size() - 1;
  size_t hole = Place(name.data(), name.size(), Stored(Hash(name)));
  if (hashes_[hole] == kFree) return;
  hashes_[hole] = kFree;
  --count_;
  // The entries after the hole, up to the next free one, move back into it
  // when their own place is not between the hole and where they lie, so that
  // no search stops at the hole before reaching them.
  for (size_t at = (hole + 1) & mask; hashes_[at] != kFree; at = (at + 1) & mask) {
    const size_t home = hashes_[at] & mask;
    const bool reachable = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
    if (reachable) continue;
    hashes_[hole] = hashes_[at];
    sections_[hole] = sections_[at];
    hashes_[at] = kFree;
    hole = at;
  }
}

void SectionIndex::Grow() {
  // The new table is made whole before the old one goes: should it not be
  // had, the index stays as it was.
  const size_t size = hashes_.empty() ? kFirstSize : 2 * hashes_.size();
  std::pmr::vector<uint32_t> oldHashes(size, kFree, hashes_.get_allocator());
  std::pmr::vector<IniSection*> oldSections(size, nullptr, sections_.get_allocator());
  oldHashes.swap(hashes_);
  oldSections.swap(sections_);
  const size_t mask = size - 1;
  for (size_t i = 0; i < oldHashes.size(); ++i) {
    if (oldHashes[i] == kFree) continue;
    size_t at = oldHashes[i] & mask;
    while (hashes_[at] != kFree) at = (at + 1) & mask;
    hashes_[at] = oldHashes[i];
    sections_[at] = oldSections[i];
  }
}
