// An INI-style document held in memory: an ordered list of owned sections,
// read from files line by line and written back whole.
#ifndef CORLOG_INI_INIFILE_H
#define CORLOG_INI_INIFILE_H

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "common/CStdString.h"
#include "ini/AtomicFile.h"
#include "ini/IniSection.h"
#include "ini/SectionIndex.h"

class TextFile;

class IniFile {
 public:
  // The document's sections and tables come from its own pool, whose chunks
  // come from `memory` (the heap when null), which must outlive it.
  explicit IniFile(std::pmr::memory_resource* memory = nullptr);
  virtual ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Parses the file into the document, merging with what it holds. False only
  // when the file cannot be opened (the document is then unchanged). Each
  // file that exists is noted in the read reports.
  bool Read(const CStdString& fileName);
  // The same for the bytes of a file already read; the name is for messages
  // and the report.
  void ReadFromBytes(const CStdString& fileName, const std::string& bytes);
  // The same, keeping the bytes: narrow keys and values are then not copied
  // but pointed to where they lie.
  void ReadFromBytes(const CStdString& fileName, std::string&& bytes);
  // Takes the narrow text that Write just gave for this very document (its
  // `written`, as saved to fileName) as the text its sections point into,
  // in place of the texts it was read from, which it lets go: the document
  // then holds one text, the file's, and its sections are as read from it.
  // False, with nothing changed, when the text is not this document's.
  bool Adopt(const CStdString& fileName, std::string&& written);
  // The text taken by Adopt while the document renders exactly to it (no
  // change since), else null: the bytes the file was saved with.
  const std::string* Adopted() const;
  // The same text, to read the file over it (TextFile::ReadOver) when the
  // document is to go unless the file still holds it: once the text is
  // written over, the sections point into other bytes, and the document may
  // only be destroyed (its text may be moved out first).
  std::string* AdoptedToReadOver();
  // Writes the whole document, replacing the file. The new content goes to a
  // temporary file beside it that then replaces the file, so a failure at any
  // point leaves the old file as it was. A file this document read with lines
  // it could not parse is first kept aside (KeepUnparsed). A file that another
  // program reads (sharing writes, not deletion) is written in place, from a
  // complete copy beside it; readers call AtomicFile::FinishInterrupted first
  // (AtomicFile.h).
  bool Write(const CStdString& fileName) const;
  // The same, and the bytes written when they were narrow text and every
  // section was written (else empty): reading them back gives this document.
  bool Write(const CStdString& fileName, std::string* written) const;
  // The same, writing nothing when the file would get exactly the bytes
  // `unchanged` (those it held when it was read; null: always write): a write
  // that changes nothing costs a flush and a replace and gives no reader
  // anything new. LastWriteSkipped() then says so.
  bool Write(const CStdString& fileName, std::string* written, const std::string* unchanged) const;
  bool LastWriteSkipped() const { return lastWriteSkipped_; }
  // How the last Write ended: the step that failed, on which file, and the
  // Windows error code, for callers that must report more than false.
  const AtomicFile::Result& LastWriteResult() const { return lastWrite_; }

  // What one Read made of a file that exists.
  struct ReadReport {
    CStdString file;
    bool opened = false;        // false: the file exists but could not be read whole
    DWORD error = 0;            // then: the error code of the read that failed
    unsigned skipped = 0;       // lines dropped or not taken whole
    unsigned firstSkipped = 0;  // the line number of the first of them
    CStdString keptAs;          // the copy of the original, once one is kept
    // The bytes as read, when they were narrow text that the document keeps
    // (it points into it); null otherwise.
    const std::string* text = nullptr;
  };
  // The files read into this document, in the order read.
  const std::vector<ReadReport>& GetReadReports() const { return reports_; }
  // Takes over the reports of another document whose content was merged in,
  // so that its files are kept aside before they are replaced or deleted.
  void AdoptReadReports(const IniFile& other);
  // Before a file this document read with skipped lines is first replaced or
  // deleted: copies the original beside it as "<name>.unreadable-<stamp>",
  // unless a copy of the same bytes is there, and writes one diagnostic line
  // naming the copy. False when a copy was needed and could not be made
  // (*error, when given, the Windows error code of the call that failed, 0
  // when it gave none); the file must then stay as it is. True for every
  // other file.
  bool KeepUnparsed(const CStdString& fileName, DWORD* error = nullptr) const;

  // The first section of that name, compared case-insensitively; null if none.
  IniSection* FindSection(const CStdString& name) const;
  IniSection* FindSection(const char* name, size_t length) const;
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
  // Where the reader is: the line number, the section its keys go to, and
  // buffers reused from line to line.
  struct LineState {
    explicit LineState(std::pmr::memory_resource* memory) : table(memory) {}
    unsigned lineNumber = 0;
    IniSection* current = nullptr;
    CStdString name;
    CStdString value;
    // The lines of a section new to the document, followed for as long as
    // they are exactly what writing the section gives: its section line, its
    // keys and one empty line, each ended by CR LF. The section then keeps
    // them (IniSection::KeepAsRead) when the next section line or the end of
    // the text comes and it did not change meanwhile.
    IniSection* run = nullptr;  // null: no section followed
    const char* runStart = nullptr;
    const char* runEnd = nullptr;  // after its empty line; null while its keys go on
    uint32_t runChanges = 0;       // its IniSection::Changes() when the empty line came
    // The table lent to each new section to find its keys given twice
    // (IniSection::EndBulk), its room kept from one section to the next.
    std::pmr::vector<uint32_t> table;
  };
  // Ends the run of lines followed (above), handing them to its section
  // when they are whole.
  static void EndRun(LineState& state);
  // The reader's work on an open text file (UTF-16), and on narrow text in
  // memory, which it parses where it lies.
  void Parse(TextFile& file, const CStdString& fileName, ReadReport& report);
  // The keys and values of plain lines point into the text, which must live
  // as long as the document.
  void ParseNarrow(const char* text, const char* end, const CStdString& fileName, ReadReport& report);
  void ParseNarrowLines(const char* text, const char* end, const CStdString& fileName, ReadReport& report,
                        LineState& state);
  // One line, trimmed or not; cut: the line did not come whole; the first
  // CR and "=" of the line before it was cut (null for none). The plain
  // lines go without a copy, the others by the general way below.
  void ParseLine(const char* begin, const char* end, bool cut, const char* firstCr, const char* firstEquals,
                 const CStdString& fileName, ReadReport& report, LineState& state);
  void ParseLine(const CStdString& line, bool cut, const CStdString& fileName, ReadReport& report,
                 LineState& state);
  // The narrow text of the whole document as the writer gives it; false when
  // a section was left out (its keys could not be written back as they are).
  bool Render(std::string& text) const;
  // Whether a file of these bytes holds exactly the text in that encoding.
  static bool SameBytes(const std::string& file, uint32_t encoding, const std::string& text);
  // Counts a line dropped or not taken whole.
  static void SkipLine(ReadReport& report, unsigned lineNumber);
  // Puts a renamed section into the index under its new name, at its place
  // in document order among the sections of that name.
  void Reindex(const std::string& name, IniSection* section);
  // Takes a section out of the index; the next section of its name, if any,
  // becomes the one found.
  void Unindex(IniSection* section);
  bool Indexed(IniSection* section) const;

  // The sections this document makes, and their keys' slots, come from its
  // own pool: they lie close together, and a section costs no allocation of
  // the heap's. Declared first, so that it outlives them.
  std::pmr::unsynchronized_pool_resource pool_;
  // Destroys a section and gives its memory back where it came from: to the
  // pool, or to the heap for a section handed over by AddSection.
  struct SectionDeleter {
    std::pmr::memory_resource* pool;
    void operator()(IniSection* section) const;
  };
  using OwnedSection = std::unique_ptr<IniSection, SectionDeleter>;
  // The narrow files read, whose characters the sections point to (declared
  // before the sections, so that they outlive them).
  std::vector<std::unique_ptr<std::string>> texts_;
  // The list and the index of the sections come from the pool too: a
  // document of a wide tree holds 16,000 sections, and tables grown on the
  // heap by doubling at every parse were faulted in anew by each.
  // Under Wine: IsInstalled at 16,000 components 1.31-1.35x its floor, 1.38-1.44x on the heap.
  std::pmr::vector<OwnedSection> sections_;
  // Names are hashed and compared folded, so that a lookup copies nothing.
  struct FoldedHash {
    size_t operator()(const std::string& name) const;
  };
  struct FoldedEqual {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  // The first section of each name in document order, so that a name is
  // found without walking the list; the later sections of a name (rare), by
  // folded name in document order, apart.
  SectionIndex byName_;
  std::unordered_map<std::string, std::vector<IniSection*>, FoldedHash, FoldedEqual> later_;
  // Counts the sections added; each keeps its number, and since sections are
  // only ever appended, the numbers order them as the document does.
  uint64_t added_ = 0;
  uint32_t encoding_;
  mutable AtomicFile::Result lastWrite_;
  mutable bool lastWriteSkipped_ = false;
  // Mutable: keeping a file aside is noted by the const Write.
  mutable std::vector<ReadReport> reports_;
};

#endif  // CORLOG_INI_INIFILE_H
