// A log in an earlier layout, held until it is converted and merged into the
// current log: either the legacy log of older installers (a registry key and
// the text file "Corfiles.log" in the system directory) or the recording log,
// which passes the same conversion.
#ifndef CORLOG_LEGACY_OLDUNSTLOG_H
#define CORLOG_LEGACY_OLDUNSTLOG_H

#include "common/CStdString.h"
#include "ini/IniFile.h"
#include "system/PathObject.h"

class OldUnstLog : public IniFile {
 public:
  static const char kLegacyKey[];       // "Software\Corvane\UnstLog" under HKLM
  static const char kLegacyFileName[];  // "Corfiles.log"
  static const char kDefaultBrand[];    // "No_OEM"

  // The legacy log: "Corfiles.log" in the system directory and the registry key.
  OldUnstLog();
  // The recording log at that path.
  explicit OldUnstLog(const PathObject& file);
  ~OldUnstLog() override;

  void SetBrandText(const CStdString& brand) { brand_ = brand; }
  const CStdString& GetBrandText() const { return brand_; }
  const PathObject& GetFile() const { return file_; }
  // True for the legacy sources, false for the recording log.
  bool IsLegacySource() const { return legacy_; }

  // Reading (each only adds to the document).
  bool ReadFromRegistry();
  // False once the registry held a value that could not be read, or a subkey
  // whose name can name no section (neither is in the document): the legacy
  // key must then stay.
  bool AllRead() const { return allRead_; }
  // The error code of a registry call that failed on a legacy key that is
  // there (open, listing, a subkey's open); 0 when none did. The legacy log
  // is then unread now, not merely incomplete.
  LSTATUS RegistryError() const { return registryError_; }
  // True once the legacy file held a key that the log cannot store (it is
  // not in the document): the file must then stay, and with it the key.
  bool FileMustStay() const { return fileMustStay_; }
  // filePresent false: the caller found the file missing a moment ago, so
  // it is not looked up again (a lookup of a missing name is costly).
  void ReadLegacy(bool filePresent = true);  // registry, then the file, then Restructure
  void ReadFile(bool filePresent = true);    // the file, then Restructure
  void ReadFileBytes(std::string&& bytes);  // the file's bytes read already, then Restructure

  void MapSectionName(CStdString& name) const;
  void QualifyName(CStdString& name) const;

  // Removes the file (emptied when in use but shared for writing, never
  // scheduled for the next start) and deletes the legacy registry key with all
  // it holds (not without withKey). A file that had to be left as it is keeps
  // the key as well, and so does one that must stay (FileMustStay): then
  // nothing is removed. filePresent false: the caller found the file missing a
  // moment ago, so it is not looked up again.
  void RemoveLegacy(bool withKey = true, bool filePresent = true);

  // Conversion into the current layout. Restructure changes this document in
  // place; ConvertAll merges every section into the target, where keys the
  // target already holds keep their values.
  void Restructure();
  void MarkShared(const CStdString& component);
  void ConvertAll(IniFile& target);
  // The section must belong to this document: it may be renamed.
  void convert(IniSection& section, IniFile& target);

 private:
  // Drops the keys read from the legacy file that the log cannot store, and
  // notes that the file must stay.
  void CheckFileKeys();
  void MoveKeys();
  void ConvertStartMenu();
  void ConvertScheduler();
  void DropFolderEntries();
  void SplitDriverList(IniSection& section, IniFile& target);

  CStdString brand_;
  PathObject file_;
  bool legacy_;
  bool allRead_;
  LSTATUS registryError_ = ERROR_SUCCESS;
  bool fileMustStay_;
};

#endif  // CORLOG_LEGACY_OLDUNSTLOG_H
