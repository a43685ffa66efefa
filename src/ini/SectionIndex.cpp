#include "ini/SectionIndex.h"

#include "ini/IniSection.h"

namespace {

const size_t kFirstSize = 16;

bool EqualFolded(const CStdString& a, const char* b, size_t length) {
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (CStdString::FoldChar(a[i]) != CStdString::FoldChar(b[i])) return false;
  }
  return true;
}

}  // namespace

SectionIndex::SectionIndex() : count_(0) {}

size_t SectionIndex::Hash(const char* name, size_t length) { return CStdString::HashNoCase(name, length); }

size_t SectionIndex::Place(const char* name, size_t length, size_t hash) const {
  // Linear probing: an entry lies at its hash's place or after it, with no
  // free entry between.
  const size_t mask = entries_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Entry& entry = entries_[at];
    if (entry.section == nullptr) return at;
    if (entry.hash == hash && EqualFolded(entry.section->GetName(), name, length)) return at;
  }
}

IniSection* SectionIndex::Find(const char* name, size_t length, size_t hash) const {
  if (count_ == 0) return nullptr;
  return entries_[Place(name, length, hash)].section;
}

void SectionIndex::Put(IniSection* section) { Put(section, Hash(section->GetName())); }

void SectionIndex::Put(IniSection* section, size_t hash) {
  if (2 * (count_ + 1) > entries_.size()) Grow();
  const CStdString& name = section->GetName();
  Entry& entry = entries_[Place(name.data(), name.size(), hash)];
  if (entry.section == nullptr) ++count_;
  entry.hash = hash;
  entry.section = section;
}

void SectionIndex::Erase(const CStdString& name) {
  if (count_ == 0) return;
  const size_t mask = entries_.size() - 1;
  size_t hole = Place(name.data(), name.size(), Hash(name));
  if (entries_[hole].section == nullptr) return;
  entries_[hole].section = nullptr;
  --count_;
  // The entries after the hole, up to the next free one, move back into it
  // when their own place is not between the hole and where they lie, so that
  // no search stops at the hole before reaching them.
  for (size_t at = (hole + 1) & mask; entries_[at].section != nullptr; at = (at + 1) & mask) {
    const size_t home = entries_[at].hash & mask;
    const bool reachable = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
    if (reachable) continue;
    entries_[hole] = entries_[at];
    entries_[at].section = nullptr;
    hole = at;
  }
}

void SectionIndex::Grow() {
  std::vector<Entry> old;
  old.swap(entries_);
  entries_.assign(old.empty() ? kFirstSize : 2 * old.size(), Entry{0, nullptr});
  const size_t mask = entries_.size() - 1;
  for (const Entry& entry : old) {
    if (entry.section == nullptr) continue;
    size_t at = entry.hash & mask;
    while (entries_[at].section != nullptr) at = (at + 1) & mask;
    entries_[at] = entry;
  }
}
