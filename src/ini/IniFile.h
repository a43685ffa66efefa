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
  // The same for the bytes of a file already read; the name is for messages.
  void ReadFromBytes(const CStdString& fileName, const std::string& bytes);
  // True unless a read dropped the double quotes around a value: writing the
  // document back and reading it again then gives this very document.
  bool ReadsBackUnchanged() const { return readsBack_; }
  // Writes the whole document, replacing the file. The new content goes to a
  // temporary file beside it that then replaces the file, so a failure at any
  // point leaves the old file as it was.
  bool Write(const CStdString& fileName) const;
  // The same, and the bytes written when they were narrow text (else empty).
  bool Write(const CStdString& fileName, std::string* written) const;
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
  // The reader's work on an open text file.
  void Parse(TextFile& file, const CStdString& fileName);
  // Puts a renamed section into the index under its new name, at its place
  // in document order among the sections of that name.
  void Reindex(const std::string& name, IniSection* section);
  // Takes a section out of the index; the next section of its name, if any,
  // becomes the one found.
  void Unindex(IniSection* section);
  bool Indexed(IniSection* section) const;

  std::vector<std::unique_ptr<IniSection>> sections_;
  // Names are hashed and compared folded, so that a lookup copies nothing.
  struct FoldedHash {
    size_t operator()(const std::string& name) const;
  };
  struct FoldedEqual {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  // Folded name -> the first section of that name in document order, so that
  // a name is found without walking the list; the later sections of a name
  // (rare) in document order, apart.
  std::unordered_map<std::string, IniSection*, FoldedHash, FoldedEqual> byName_;
  std::unordered_map<std::string, std::vector<IniSection*>, FoldedHash, FoldedEqual> later_;
  // Counts the sections added; each keeps its number, and since sections are
  // only ever appended, the numbers order them as the document does.
  uint64_t added_ = 0;
  uint32_t encoding_;
  mutable AtomicFile::Result lastWrite_;
  bool readsBack_ = true;
};

#endif  // CORLOG_INI_INIFILE_H
