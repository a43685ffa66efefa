// Sections by name, compared folded (A-Z as a-z): at most one section per
// name. The entries sit side by side in one table, each with the hash of its
// name, so that a lookup of a name no section has looks at one or two entries
// and at no section: a walk of the component tree asks for a section that is
// not there once per component, and a table of nodes spread over the heap
// made each of those lookups a chain of cache misses.
#ifndef CORLOG_INI_SECTIONINDEX_H
#define CORLOG_INI_SECTIONINDEX_H

#include <cstddef>
#include <vector>

#include "common/CStdString.h"

class IniSection;

class SectionIndex {
 public:
  SectionIndex();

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
  struct Entry {
    size_t hash;
    IniSection* section;  // null: a free entry
  };
  // The entry of the name, or the free entry where it would go.
  size_t Place(const char* name, size_t length, size_t hash) const;
  void Grow();

  // A power of two in size, never more than half full, so that a search
  // meets a free entry soon.
  std::vector<Entry> entries_;
  size_t count_;
};

#endif  // CORLOG_INI_SECTIONINDEX_H
