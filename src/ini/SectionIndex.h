// Sections by name, compared folded (A-Z as a-z): at most one section per
// name. The entries sit side by side in one table with the hashes of their
// names, so that a lookup of a name no section has looks at one or two
// hashes and at no section: a walk of the component tree asks for a section
// that is not there once per component, and a table of nodes spread over the
// heap made each of those lookups a chain of cache misses.
// Under Wine: IsInstalled at 16,000 components 1.60-1.74x its floor, 2.22-2.51x with std::unordered_map (3.7 ms).
#ifndef CORLOG_INI_SECTIONINDEX_H
#define CORLOG_INI_SECTIONINDEX_H

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "common/CStdString.h"

class IniSection;

class SectionIndex {
 public:
  // Its table comes from that memory (a document's pool, for the document's index).
  explicit SectionIndex(std::pmr::memory_resource* memory = std::pmr::get_default_resource());

  // The hash under which a name is indexed, the same for every spelling.
  static size_t Hash(const char* name, size_t length);
  static size_t Hash(const CStdString& name) { return Hash(name.data(), name.size()); }

  // The section indexed under that name, or null.
  IniSection* Find(const CStdString& name) const { return Find(name.data(), name.size(), Hash(name)); }
  IniSection* Find(const char* name, size_t length, size_t hash) const;
  // Indexes the section under the name it has now (hash: Hash of that name);
  // a section indexed under that name before is replaced.
  void Put(IniSection* section, size_t hash);
  void Put(IniSection* section);
  // Takes the entry of that name out; nothing when there is none.
  void Erase(const CStdString& name);

  size_t size() const { return count_; }

 private:
  static constexpr uint32_t kFree = 0;  // the hash of a free entry
  // The hash as the table keeps it: its low half, never kFree.
  static uint32_t Stored(size_t hash);
  // The entry of the name, or the free entry where it would go.
  size_t Place(const char* name, size_t length, uint32_t stored) const;
  void Grow();

  // Entry i is hashes_[i] and sections_[i]: the hashes lie apart, packed, so
  // that a search for a name no section has reads a few of them and nothing
  // else. A power of two in size, never more than half full, so that a
  // search meets a free entry soon.
  std::pmr::vector<uint32_t> hashes_;
  std::pmr::vector<IniSection*> sections_;
  size_t count_;
};

#endif  // CORLOG_INI_SECTIONINDEX_H
