// One named section of an INI document: key/value pairs kept in the order of
// their first insertion, indexed by the folded key.
#ifndef CORLOG_INI_INISECTION_H
#define CORLOG_INI_INISECTION_H

#include <cstdint>
#include <map>
#include <vector>

#include "common/CStdString.h"

class TextFile;

class IniSection {
 public:
  explicit IniSection(const CStdString& name);
  virtual ~IniSection();
  IniSection(const IniSection&) = delete;
  IniSection& operator=(const IniSection&) = delete;

  const CStdString& GetName() const { return name_; }

  // True and the stored value when the key is held (in any case); false and
  // the value untouched otherwise.
  virtual bool GetValue(const CStdString& key, CStdString& value) const;
  bool HasKey(const CStdString& key) const;
  // A new key goes to the end of the key order; an existing key keeps its
  // first spelling and place and takes the new value. A key the file cannot
  // give back as the same text, or a value holding a line break or a NUL, is
  // not stored: one diagnostic line names it, and the result is false.
  bool SetValue(const CStdString& key, const CStdString& value);
  // The check of SetValue, with its diagnostic line, for a section of that name.
  static bool Admits(const CStdString& section, const CStdString& key, const CStdString& value);
  // Removes the key; the current position is not adjusted.
  void RemoveValue(const CStdString& key);

  // The walk: First, then GetCurrentValue until false, with Next between.
  bool First();
  IniSection& Next();
  virtual bool GetCurrentValue(CStdString& key, CStdString& value) const;

  // Copies each entry of the source whose key this section lacks, walking the
  // source's index in descending key collation.
  void Merge(const IniSection& source);

  // The keys in key order, as first spelled; valid until the section changes.
  const std::vector<CStdString>& Keys() const {
    Compact();
    return order_;
  }
  size_t GetKeyCount() const { return index_.size(); }

  // Writes the section line, its keys and the empty line after them; false
  // when a write failed. A value the reader would trim or unquote gets one
  // more pair of double quotes. A section whose name cannot be read back is
  // left out with its keys (one diagnostic line). Used by IniFile::Write.
  bool Write(TextFile& file) const;

 private:
  friend class IniFile;  // renames sections it holds
  void SetName(const CStdString& name) { name_ = name; }
  // SetValue without the check, for texts already checked.
  void Store(const CStdString& key, const CStdString& value);

  // Keys folded to lower case (A-Z only) and compared as unsigned bytes, in
  // descending order: "z" before "a", "ab" after "abc".
  struct KeyCollation {
    bool operator()(const CStdString& a, const CStdString& b) const;
  };

  struct Entry {
    CStdString value;
    mutable size_t slot;  // where the key stands in order_
  };
  using Index = std::map<CStdString, Entry, KeyCollation>;

  // Removed keys leave a hole in order_ (slot_ is index_.end() there) until
  // the order is next needed; closing the holes then costs one pass, so that
  // removing many keys stays linear.
  void Compact() const;

  CStdString name_;
  uint32_t position_;
  Index index_;
  mutable std::vector<CStdString> order_;
  mutable std::vector<Index::iterator> slot_;
  mutable size_t holes_;
};

#endif  // CORLOG_INI_INISECTION_H
