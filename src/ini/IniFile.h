// An INI-style document held in memory: an ordered list of owned sections,
// read from files line by line and written back whole.
#ifndef CORLOG_INI_INIFILE_H
#define CORLOG_INI_INIFILE_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/CStdString.h"
#include "ini/AtomicFile.h"
#include "ini/IniSection.h"

class IniFile {
 public:
  IniFile();
  virtual ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Parses the file into the document, merging with what it holds. False only
  // when the file cannot be opened (the document is then unchanged).
  bool Read(const CStdString& fileName);
  // Writes the whole document, replacing the file. The new content goes to a
  // temporary file beside it that then replaces the file, so a failure at any
  // point leaves the old file as it was.
  bool Write(const CStdString& fileName) const;
  // How the last Write ended: the step that failed, on which file, and the
  // Windows error code, for callers that must report more than false.
  const AtomicFile::Result& LastWriteResult() const { return lastWrite_; }

  // The first section of that name, compared case-insensitively; null if none.
  IniSection* FindSection(const CStdString& name) const;
  // FindSection, or a new empty section appended at the end.
  virtual IniSection* GetOrAddSection(const CStdString& name);
  // Appends the section, taking ownership; null is refused with a message.
  void AddSection(IniSection* section);
  // Removes and destroys the first section of that name; nothing if none.
  void RemoveSection(const CStdString& name);
  // Gives a section of this document another name.
  void RenameSection(IniSection* section, const CStdString& name);
  // Sets a key, creating the section at the end when missing.
  void SetValue(const CStdString& section, const CStdString& key, const CStdString& value);

  size_t GetSectionCount() const { return sections_.size(); }
  IniSection* GetSection(size_t index) const { return sections_[index].get(); }

  uint32_t GetEncoding() const { return encoding_; }
  void SetEncoding(uint32_t encoding) { encoding_ = encoding; }

  // Splits a key line at its first "="; false when the line starts with "=".
  static bool SplitNameValue(const CStdString& line, CStdString& name, CStdString& value);
  // Trims, then drops one pair of enclosing double quotes.
  static void Unquote(CStdString& value);

 private:
  // Rebuilds the entry of one folded name from the section list, for the rare
  // case of two sections of one name.
  void Reindex(const std::string& folded);

  std::vector<std::unique_ptr<IniSection>> sections_;
  // Folded name -> the sections of that name in document order (nearly always
  // one), so that a name is found without walking the list.
  std::unordered_map<std::string, std::vector<IniSection*>> byName_;
  uint32_t encoding_;
  mutable AtomicFile::Result lastWrite_;
};

#endif  // CORLOG_INI_INIFILE_H
