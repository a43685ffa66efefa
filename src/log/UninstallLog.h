// The uninstall log in memory: an INI document that knows the log's layout.
// Components own sections named by the component, an item-type suffix and,
// for branded components, a comma and the brand qualifier in force; the
// section "Install" is the root of the component tree.
#ifndef CORLOG_LOG_UNINSTALLLOG_H
#define CORLOG_LOG_UNINSTALLLOG_H

#include <cstdint>
#include <string>
#include <unordered_set>

#include "common/CStdString.h"
#include "common/CStdStringList.h"
#include "ini/FolderListing.h"
#include "ini/IniFile.h"
#include "log/TextRefusal.h"
#include "system/PathObject.h"

class UninstallLog : public IniFile {
 public:
  enum ItemType : int32_t {
    ItemComponent = 0,
    ItemFile = 1,
    ItemDirectory = 2,
    ItemRegistry = 3,
    ItemWholeRegistryKey = 4,
    ItemStartLink = 5,
    ItemStartFolder = 6,
    ItemSpecial = 7,
    ItemService = 8,
  };

  static const char kRootComponent[];        // "Install"
  static const char kRecordingLogName[];     // "CorFiles.usr"
  static const char kConsolidatedLogName[];  // "CorFiles.ulf"

  // memory: where the document's pool takes its chunks (IniFile).
  explicit UninstallLog(std::pmr::memory_resource* memory = nullptr);
  ~UninstallLog() override;

  // An empty qualifier leaves the one in force.
  void SetBrand(const CStdString& qualifier);
  const CStdString& GetBrand() const { return brand_; }
  // Back to no qualifier, as a new log starts.
  void ClearBrand() { brand_.clear(); }

  // Shared: one set of sections for every brand, marked by "Shared=1" in its
  // "_Special" section. "Install" always is; the driver lists never are.
  bool isShared(const CStdString& component) const;
  // "DriverList" or "DriverListNew" (any letter case).
  static bool IsDriverList(const CStdString& component);
  // "Shared" or "InstalledBy" (any letter case, blanks at its ends aside):
  // a key that marks a shared component in its "_Special" section, so that
  // recording it as a special item or a driver name is refused.
  static bool HasMeaningOfItsOwn(const CStdString& key);
  // The folded names of the components isShared holds shared.
  std::unordered_set<std::string> sharedComponents() const;
  // Appends "," and the qualifier when one is in force.
  void qualify(CStdString& name) const;
  // The section name for an item type of a component; empty for a bad type.
  CStdString getSection(int32_t type, const CStdString& component) const;
  IniSection* findSection(int32_t type, const CStdString& component, bool create);
  const IniSection* findSection(int32_t type, const CStdString& component) const;

  // Records one item; false when the type is invalid, the section name is
  // empty, or the text could not be read back from the file as stored.
  bool AddItem(int32_t type, const CStdString& component, const CStdString& item);
  void GetItems(int32_t type, const CStdString& component, CStdStringList& list) const;

  CStdString GetSpecialValue(const CStdString& component, const CStdString& key) const;
  bool SetSpecialValue(const CStdString& component, const CStdString& key, const CStdString& value);
  void AddToSpecialList(const CStdString& component, const CStdString& key, const CStdString& element);
  void RemoveFromSpecialList(const CStdString& component, const CStdString& key,
                             const CStdString& element);
  bool IsInSpecialList(const CStdString& component, const CStdString& key,
                       const CStdString& element) const;

  bool AddComponent(const CStdString& component, const CStdString& parent, bool shared);
  bool RemoveComponent(const CStdString& component, bool qualifierOnly);
  void GetChildren(const CStdString& parent, CStdStringList& list, bool allQualifiers) const;
  bool ChangeComponent(const CStdString& component, const CStdString& oldParent,
                       const CStdString& newParent, bool removeEmptyParent);
  bool IsDescendant(const CStdString& parent, const CStdString& target, bool thisQualifierOnly) const;
  bool IsComponentInstalled(const CStdString& component, bool thisQualifierOnly) const;

  using IniFile::Read;
  bool Read(const PathObject& path);
  bool Save(const PathObject& path) const;
  // The same, and the bytes written when they were narrow text (else empty).
  bool Save(const PathObject& path, std::string* written) const;
  // The same, writing nothing when the file would get the bytes `unchanged`
  // again (IniFile::Write).
  bool Save(const PathObject& path, std::string* written, const std::string* unchanged) const;
  // Save to "CorFiles.ulf" in the system directory.
  bool SaveConsolidated() const;
  // The same, writing nothing when it would hold the bytes it was read with.
  // written: the bytes the file holds then, when reading them back gives
  // this document (else empty).
  bool SaveConsolidatedIfChanged(std::string* written = nullptr) const;

  // The merge of the full load: the consolidated log, then the recording log
  // and (with withLegacy) the legacy log, converted and merged, then the
  // fix-up. Reads only; Consolidation saves the result and removes the sources.
  // False when a value of the legacy registry key could not be read: that key
  // must then stay (legacy, when given, says more).
  // Which of the files it reads exist, when the caller has looked them up:
  // a missing one is then not looked up again.
  struct Present {
    bool consolidated = true;
    bool recording = true;
    bool legacyFile = true;
    // The bytes of a log the caller has read already, which Load then parses
    // instead of opening the file again; null to read the file.
    std::string* consolidatedBytes = nullptr;  // taken by the load
    std::string* recordingBytes = nullptr;
    std::string* legacyFileBytes = nullptr;
  };
  // What the legacy side of a load found, for the caller that removes it.
  struct LegacyRead {
    bool allRead = true;         // false: the legacy key must stay
    bool fileMustStay = false;   // the legacy file held a key the log cannot store
    LSTATUS registryError = 0;   // the legacy key is there but could not be read now
  };
  bool Load(bool withLegacy, const Present& present, LegacyRead* legacy = nullptr);
  void FixUpComponents();

  // The two log files: "CorFiles.usr" and "CorFiles.ulf" in the system
  // directory. The recording cycles keep theirs, made once per process.
  static PathObject RecordingLogPath();
  static PathObject ConsolidatedLogPath();

  // Whether the INI reader gives back exactly this section name, key and
  // value from the line the writer makes of them, and if not, why.
  static TextRefusal CheckStorable(const CStdString& section, const CStdString& key,
                                   const CStdString& value);
  // The same as a yes or no; a refusal writes one line naming the operation
  // and the text.
  static bool IsStorable(const char* operation, const CStdString& section, const CStdString& key,
                         const CStdString& value);
  // Why the last AddItem or special-value write refused its text; none when
  // it stored it or failed for another reason (a bad type, an empty section name).
  const TextRefusal& LastRefusal() const { return refusal_; }

 private:
  // Sets a key of the component's "_Special" section, checked as storable.
  bool setSpecial(const char* operation, const CStdString& component, const CStdString& key,
                  const CStdString& value);

  // Checks as IsStorable does and keeps the refusal for LastRefusal.
  bool storable(const char* operation, const CStdString& section, const CStdString& key,
                const CStdString& value);
  // The same for an item of a "_Special" section, which must not be one of its marks.
  bool storableSpecial(const char* operation, const CStdString& section, const CStdString& key,
                       const CStdString& value);
  static bool Refused(const char* operation, const TextRefusal& refusal, const CStdString& section,
                      const CStdString& key, const CStdString& value);

  CStdString brand_;
  TextRefusal refusal_;
  // isShared's section name, kept so that its characters are not allocated anew.
  mutable CStdString lookup_;
};

#endif  // CORLOG_LOG_UNINSTALLLOG_H
