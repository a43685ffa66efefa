// The fixed tables and names that bring a log in an earlier layout into the
// current one. Every table ends with a row whose first text is empty; the
// walks stop there. Texts holding "%s" are formats filled with the brand text.
#ifndef CORLOG_LEGACY_CONVERSIONTABLES_H
#define CORLOG_LEGACY_CONVERSIONTABLES_H

#include <cstddef>

// A key that moves to another section under a new name. An empty new section
// drops the key and the child component's own section.
struct MoveRow {
  const char* section;
  const char* key;
  const char* newSection;
  const char* newKey;
};

// A key of the legacy "StartMenu" section: its value (the shortcut's or the
// folder's path) becomes a key of the new section with the item value.
struct StartMenuRow {
  const char* legacyKey;
  const char* newSection;
  const char* itemValue;  // "1" shortcut, "2" folder
};

struct KeyRenameRow {
  const char* legacyKey;
  const char* newKey;
};

struct SectionNameRow {
  const char* legacyName;
  const char* currentName;
};

class ConversionTables {
 public:
  static const MoveRow* Moves();
  static const StartMenuRow* StartMenu();
  static const KeyRenameRow* SchedulerKeys();
  // Legacy "_START" sections of tools whose folder entries are dropped.
  static const char* const* FolderEntrySections();
  static const SectionNameRow* SectionNames();
  // Section-name prefixes of branded components.
  static const char* const* BrandedPrefixes();

  // Rows before the ending row.
  static size_t MoveCount();
  static size_t StartMenuCount();
  static size_t SchedulerKeyCount();
  static size_t FolderEntrySectionCount();
  static size_t SectionNameCount();
  static size_t BrandedPrefixCount();

  // Fixed names.
  static const char kInstall[];                // "Install"
  static const char kStartMenu[];              // "StartMenu"
  static const char kStartMenuGroupKey[];      // "corvane"
  static const char kUninstallerSpecial[];     // "Uninstaller_Special," + brand
  static const char kBaseGroup[];              // "BaseGroup"
  static const char kUninstallerStart[];       // "Uninstaller_Start," + brand
  static const char kSchedulerDir[];           // "Scheduler_DIR"
  static const char kScheduler[];              // "Scheduler"
  static const char kSpecialSuffix[];          // "_Special"
  static const char kShared[];                 // "Shared"
  static const char kInstalledBy[];            // "InstalledBy"
  static const char kLinked[];                 // "1"
  static const char kDriverList[];             // "DriverList_Special"
  static const char kGenericBrand[];           // "Generic"
  static const char kOemBrand[];               // "OEM"
  static const char kDriverListFormat[];       // "DriverList_Special,%s_ZuzeDU"
  static const char kTools[];                  // "Tools", target of the link rule
};

#endif  // CORLOG_LEGACY_CONVERSIONTABLES_H
