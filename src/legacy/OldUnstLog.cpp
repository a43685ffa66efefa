#include "legacy/OldUnstLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "legacy/ConversionTables.h"
#include "diag/DebugLog.h"
#include "ini/RoundTrip.h"
#include "system/FileOp.h"
#include "system/RegKey.h"
#include "system/Registry.h"
#include "system/SystemPath.h"
#include "winapi/WinApi.h"

const char OldUnstLog::kLegacyKey[] = "Software\\Corvane\\UnstLog";
const char OldUnstLog::kLegacyFileName[] = "Corfiles.log";
const char OldUnstLog::kDefaultBrand[] = "No_OEM";

namespace {

using Tables = ConversionTables;

// Subkey and value names, and value data, are read into buffers of this size.
constexpr DWORD kBufferSize = 1024;

// Why a legacy value (a registry value, or a key of the legacy file) cannot
// become a key of the log, or empty when it can: its name, trimmed as the
// readers trim it, must read back from the saved log as the same key, and its
// data as the same value. The system's profile reader takes a line that
// begins with "[" for a section line, so such a name would be read back as
// no key at all. Every legacy value passes this one check.
CStdString ValueFault(const CStdString& name, const CStdString& data) {
  RoundTrip::Fault fault = RoundTrip::ProfileKeyFault(name);
  if (fault != RoundTrip::None) return CStdString("its name ") + RoundTrip::Describe(fault);
  fault = RoundTrip::ValueFault(data);
  if (fault != RoundTrip::None) return CStdString("its data ") + RoundTrip::Describe(fault);
  return CStdString();
}

// The registry value that gave a key of a section, by the key folded: a later
// value that trims to the same key names it in its line.
struct StoredValue {
  CStdString name;
  CStdString subkey;
};
using StoredValues = std::unordered_map<const IniSection*, std::unordered_map<std::string, StoredValue>>;

// Reads the values of one legacy subkey: REG_SZ values with a name that is not
// blank become keys of the section. False when some value could not be read
// or stored: a value the log cannot give back as it is, or one whose name
// trims to a key the section holds already (the first is kept; the log would
// otherwise merge the two into one key and lose the other).
bool ReadValues(HKEY subkey, const char* subkeyName, IniSection* section, StoredValues& stored, LSTATUS* listError) {
  if (section == nullptr || subkey == nullptr) return true;
  bool allRead = true;
  for (DWORD index = 0;; ++index) {
    char name[kBufferSize];
    BYTE data[kBufferSize];
    DWORD nameSize = kBufferSize;
    DWORD dataSize = kBufferSize;
    DWORD type = REG_NONE;
    std::memset(name, 0, sizeof(name));
    std::memset(data, 0, sizeof(data));
    LSTATUS rc = RegEnumValueA(subkey, index, name, &nameSize, nullptr, &type, data, &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
      // The values from here on are unread: the key must stay.
      DebugLog::Message() << "OldUnstLog::ReadFromRegistry: the values of subkey " << subkeyName
                          << " could not be listed (error code " << static_cast<long>(rc)
                          << "); the legacy key is kept" << std::endl;
      allRead = false;
      *listError = rc;
      break;
    }
    if (rc == ERROR_MORE_DATA) {
      // A name or data too long for the buffers leaves their content
      // undefined: that value is not stored, and the ones after it are read.
      // Its name, for the line, when it was the data that did not fit.
      std::memset(name, 0, sizeof(name));
      nameSize = kBufferSize;
      RegEnumValueA(subkey, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
      name[kBufferSize - 1] = '\0';
      DebugLog::Message() << "OldUnstLog::ReadFromRegistry: value " << name << " of subkey " << subkeyName
                          << " could not be read (error code " << static_cast<long>(rc)
                          << "); the legacy key is kept" << std::endl;
      allRead = false;
      continue;
    }
    const CStdString rawName(name, strnlen(name, std::min<DWORD>(nameSize, kBufferSize - 1)));
    CStdString key(rawName);
    key.Trim();
    if (key.empty() || type != REG_SZ) continue;
    const char* text = reinterpret_cast<const char*>(data);
    const CStdString value(text, strnlen(text, std::min<DWORD>(dataSize, kBufferSize)));
    const CStdString fault = ValueFault(key, value);
    if (!fault.empty()) {
      DebugLog::Message() << "OldUnstLog::ReadFromRegistry: value \"" << rawName.Printable(CStdString::PrintEscaped)
                          << "\" of subkey " << subkeyName << " skipped: " << fault << "; the legacy key is kept"
                          << std::endl;
      allRead = false;
      continue;
    }
    std::unordered_map<std::string, StoredValue>& keys = stored[section];
    const std::string folded = key.Folded();
    if (section->HasKey(key)) {
      // The first spelling and its subkey, when this read stored it.
      auto first = keys.find(folded);
      const CStdString earlier = first != keys.end() ? first->second.name : key;
      const CStdString where = first != keys.end() ? " of subkey " + first->second.subkey : CStdString();
      DebugLog::Message() << "OldUnstLog::ReadFromRegistry: value \"" << rawName.Printable(CStdString::PrintEscaped)
                          << "\" of subkey " << subkeyName << " skipped: trimmed, its name is the key of value \""
                          << earlier.Printable(CStdString::PrintEscaped) << "\"" << where
                          << ", which is kept; the legacy key is kept" << std::endl;
      allRead = false;
      continue;
    }
    if (!section->SetValue(key, value)) {
      allRead = false;  // SetValue named it
      continue;
    }
    keys.emplace(folded, StoredValue{rawName, CStdString(subkeyName)});
  }
  return allRead;
}

// A table text with "%s" filled with the brand text; other texts unchanged.
CStdString Fill(const char* text, const CStdString& brand) {
  if (std::strstr(text, "%s") == nullptr) return CStdString(text);
  return CStdString::Format(text, brand.c_str());
}

bool StartsWithNoCase(const CStdString& text, const char* prefix) {
  size_t length = std::strlen(prefix);
  return text.size() >= length && CStdString(text.substr(0, length)).EqualsNoCase(prefix);
}

// The value read as an integer the way atoi reads it (without its undefined
// overflow).
long AsInteger(const CStdString& value) {
  errno = 0;
  long number = std::strtol(value.c_str(), nullptr, 10);
  return errno == ERANGE ? 0 : number;
}

}  // namespace

OldUnstLog::OldUnstLog() : brand_(kDefaultBrand), legacy_(true), allRead_(true), fileMustStay_(false) {
  file_ = SystemPath(SystemPath::PATH_SYSTEM, true);
  file_.SetFileName(kLegacyFileName);
}

OldUnstLog::OldUnstLog(const PathObject& file)
    : brand_(kDefaultBrand), file_(file), legacy_(false), allRead_(true), fileMustStay_(false) {}

OldUnstLog::~OldUnstLog() = default;

bool OldUnstLog::ReadFromRegistry() {
  // Opened directly: a legacy key that is missing is simply no legacy log.
  // One that is there but cannot be opened now is unread, and must stay.
  RegKey key;
  const LSTATUS open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLegacyKey, 0, KEY_READ, key.Receive());
  if (open == ERROR_FILE_NOT_FOUND || open == ERROR_PATH_NOT_FOUND) return true;
  if (open != ERROR_SUCCESS || !key) {
    DebugLog::Message() << "OldUnstLog::ReadFromRegistry: the legacy key could not be opened (error code "
                        << static_cast<long>(open) << "); it is kept" << std::endl;
    allRead_ = false;
    registryError_ = open;
    return true;
  }
  // Subkeys whose names map to one section give keys of that one section.
  StoredValues stored;
  for (DWORD index = 0;; ++index) {
    char name[kBufferSize];
    DWORD nameSize = kBufferSize;
    std::memset(name, 0, sizeof(name));
    LSTATUS rc = RegEnumKeyExA(key.Get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
      DebugLog::Message() << "OldUnstLog::ReadFromRegistry: the subkeys of the legacy key could not be listed"
                             " (error code " << static_cast<long>(rc) << "); it is kept" << std::endl;
      allRead_ = false;
      registryError_ = rc;
      break;
    }
    name[kBufferSize - 1] = '\0';
    // An empty name would open the legacy key itself.
    if (name[0] == '\0') continue;
    RegKey subkey;
    LSTATUS opened = RegOpenKeyExA(key.Get(), name, 0, KEY_READ, subkey.Receive());
    if (opened != ERROR_SUCCESS) {
      DebugLog::Message() << "OldUnstLog::ReadFromRegistry: RegOpenKeyEx of subkey " << name
                          << " failed with code " << static_cast<long>(opened) << std::endl;
      // Its values are unread: the key stays.
      allRead_ = false;
      registryError_ = opened;
      continue;
    }
    // The section is named as the saved log's section line will name it when
    // it is read back: trimmed, so " Install" is "Install" before the save as
    // after it. A subkey whose name no section line can give back (blank, or
    // with a line break inside) is not read, and the legacy key stays, so its
    // values are not lost unseen.
    CStdString sectionName(name);
    sectionName.Trim();
    RoundTrip::Fault fault = RoundTrip::SectionNameFault(sectionName);
    if (fault != RoundTrip::None) {
      DebugLog::Message() << "OldUnstLog::ReadFromRegistry: subkey \""
                          << CStdString(name).Printable(CStdString::PrintEscaped) << "\" skipped: trimmed, its name "
                          << RoundTrip::Describe(fault) << "; the legacy key is kept" << std::endl;
      allRead_ = false;
      continue;
    }
    MapSectionName(sectionName);
    LSTATUS listError = ERROR_SUCCESS;
    if (!ReadValues(subkey.Get(), name, GetOrAddSection(sectionName), stored, &listError)) allRead_ = false;
    if (listError != ERROR_SUCCESS) registryError_ = listError;
  }
  return true;
}

void OldUnstLog::ReadLegacy(bool filePresent) {
  ReadFromRegistry();
  if (filePresent && Read(file_.FullPath())) CheckFileKeys();
  Restructure();
}

void OldUnstLog::ReadFile(bool filePresent) {
  if (filePresent && Read(file_.FullPath()) && legacy_) CheckFileKeys();
  Restructure();
}

void OldUnstLog::CheckFileKeys() {
  // Our reader takes a line such as "[Setup] readme.txt=1" for a key, which
  // the log could not give back as one. Such a key is not converted and the
  // file stays, so that it is not lost. The registry's values passed the
  // same check when they were read, so every key dropped here is the file's.
  for (size_t index = 0; index < GetSectionCount(); ++index) {
    IniSection& section = *GetSection(index);
    std::vector<CStdString> dropped;
    section.ForEach([&](const char* key, size_t keyLength, const char* value, size_t valueLength) {
      const CStdString name(key, keyLength);
      const CStdString fault = ValueFault(name, CStdString(value, valueLength));
      if (fault.empty()) return;
      DebugLog::Message() << "OldUnstLog::CheckFileKeys: key \"" << name.Printable(CStdString::PrintEscaped)
                          << "\" of section " << section.GetName() << " in " << file_.FullPath()
                          << " not converted: " << fault << "; the file is kept" << std::endl;
      dropped.push_back(name);
    });
    for (const CStdString& name : dropped) section.RemoveValue(name);
    if (!dropped.empty()) fileMustStay_ = true;
  }
}

void OldUnstLog::ReadFileBytes(std::string&& bytes) {
  ReadFromBytes(file_.FullPath(), std::move(bytes));
  if (legacy_) CheckFileKeys();
  Restructure();
}

void OldUnstLog::MapSectionName(CStdString& name) const {
  for (const SectionNameRow* row = Tables::SectionNames(); *row->legacyName != '\0'; ++row) {
    if (name.EqualsNoCase(row->legacyName)) {
      name = row->currentName;
      break;
    }
  }
  for (const char* const* prefix = Tables::BrandedPrefixes(); **prefix != '\0'; ++prefix) {
    if (StartsWithNoCase(name, *prefix)) {
      QualifyName(name);
      break;
    }
  }
}

void OldUnstLog::QualifyName(CStdString& name) const {
  if (name.find(',') == CStdString::npos && !brand_.empty()) name += "," + brand_;
}

void OldUnstLog::RemoveLegacy(bool withKey, bool filePresent) {
  // A file left in place keeps the key too, so that the next query converts
  // the same legacy log as a whole again. One found missing is not looked up again.
  if (fileMustStay_) return;
  if (filePresent && FileOp::RemoveOrEmpty(file_) == FileOp::RemovalLeft) return;
  if (withKey) {
    Registry registry;
    registry.DeleteKey("HKLM", kLegacyKey);
  }
}

void OldUnstLog::Restructure() {
  MoveKeys();
  MarkShared(Tables::kInstall);
  ConvertStartMenu();
  ConvertScheduler();
  DropFolderEntries();
}

void OldUnstLog::MoveKeys() {
  for (const MoveRow* row = Tables::Moves(); *row->section != '\0'; ++row) {
    CStdString section = Fill(row->section, brand_);
    CStdString key = Fill(row->key, brand_);
    CStdString newSection = Fill(row->newSection, brand_);
    CStdString newKey = Fill(row->newKey, brand_);
    IniSection* from = FindSection(section);
    CStdString value;
    if (from == nullptr || !from->GetValue(key, value)) continue;
    if (newSection.empty()) {
      // Drops a child component that the legacy tree carried. In the
      // recording log a component of that name is a real recording: keep it.
      if (!legacy_) continue;
      from->RemoveValue(key);
      RemoveSection(key);
      continue;
    }
    SetValue(newSection, newKey, value);
    from->RemoveValue(key);
    if (newSection.EqualsNoCase(Tables::kTools)) SetValue(Tables::kInstall, Tables::kTools, Tables::kLinked);
  }
}

void OldUnstLog::MarkShared(const CStdString& component) {
  // Depth first, in the order a recursion would take: a child's links are
  // marked before the next key of its parent. The sections being walked are
  // kept on a stack of our own, so that a long chain of links cannot exhaust
  // the call stack, and each section is walked once, so that a cycle ends.
  // A section's walk position lives in the section itself.
  std::unordered_set<std::string> walked;
  std::vector<IniSection*> walking;
  auto enter = [&](const CStdString& name) {
    IniSection* section = FindSection(name);
    if (section == nullptr || !walked.insert(name.Folded()).second) return;
    section->First();
    walking.push_back(section);
  };
  enter(component);
  CStdString key;
  CStdString value;
  while (!walking.empty()) {
    IniSection* section = walking.back();
    if (!section->GetCurrentValue(key, value)) {
      walking.pop_back();
      continue;
    }
    section->Next();
    if (key.find(',') == CStdString::npos && value == Tables::kLinked) {
      CStdString special = key + Tables::kSpecialSuffix;
      SetValue(special, Tables::kShared, Tables::kLinked);
      SetValue(special, Tables::kInstalledBy, brand_);
      enter(key);
    }
  }
}

void OldUnstLog::ConvertStartMenu() {
  IniSection* menu = FindSection(Tables::kStartMenu);
  if (menu == nullptr) return;
  CStdString value;
  for (const StartMenuRow* row = Tables::StartMenu(); *row->legacyKey != '\0'; ++row) {
    if (!menu->GetValue(row->legacyKey, value)) continue;
    menu->RemoveValue(row->legacyKey);
    if (!value.empty()) SetValue(row->newSection, value, row->itemValue);
  }
  if (menu->GetValue(Tables::kStartMenuGroupKey, value)) {
    SetValue(CStdString(Tables::kUninstallerSpecial) + brand_, Tables::kBaseGroup, value);
    menu->RemoveValue(Tables::kStartMenuGroupKey);
  }
  const CStdString start = CStdString(Tables::kUninstallerStart) + brand_;
  CStdString key;
  menu->First();
  while (menu->GetCurrentValue(key, value)) {
    if (!value.empty()) SetValue(start, key, value);
    menu->Next();
  }
  RemoveSection(Tables::kStartMenu);
}

void OldUnstLog::ConvertScheduler() {
  IniSection* dir = FindSection(Tables::kSchedulerDir);
  if (dir == nullptr) return;
  const CStdString special = CStdString(Tables::kScheduler) + Tables::kSpecialSuffix;
  CStdString value;
  for (const KeyRenameRow* row = Tables::SchedulerKeys(); *row->legacyKey != '\0'; ++row) {
    if (!dir->GetValue(row->legacyKey, value)) continue;
    dir->RemoveValue(row->legacyKey);
    if (!value.empty()) SetValue(special, row->newKey, value);
  }
  RemoveSection(Tables::kSchedulerDir);
}

void OldUnstLog::DropFolderEntries() {
  for (const char* const* name = Tables::FolderEntrySections(); **name != '\0'; ++name) {
    IniSection* section = FindSection(*name);
    if (section == nullptr) continue;
    std::vector<CStdString> folders;
    CStdString key;
    CStdString value;
    section->First();
    while (section->GetCurrentValue(key, value)) {
      if (AsInteger(value) == 2) folders.push_back(key);
      section->Next();
    }
    for (const CStdString& folder : folders) section->RemoveValue(folder);
  }
}

void OldUnstLog::ConvertAll(IniFile& target) {
  for (size_t index = 0; index < GetSectionCount(); ++index) convert(*GetSection(index), target);
}

void OldUnstLog::convert(IniSection& section, IniFile& target) {
  CStdString name = section.GetName();
  MapSectionName(name);
  if (name != section.GetName()) RenameSection(&section, name);
  // The legacy driver list names each driver's brand as its value. The
  // recording log's list of that name holds "1" values and is merged as is.
  if (legacy_ && name.EqualsNoCase(Tables::kDriverList)) {
    SplitDriverList(section, target);
    return;
  }
  IniSection* merged = target.GetOrAddSection(name);
  if (merged == nullptr) {
    DebugLog::Message() << "OldUnstLog::convert: could not create or find section: " << name
                        << std::endl;
    return;
  }
  merged->Merge(section);
}

void OldUnstLog::SplitDriverList(IniSection& section, IniFile& target) {
  CStdString driver;
  CStdString brand;
  section.First();
  while (section.GetCurrentValue(driver, brand)) {
    if (brand.EqualsNoCase(Tables::kGenericBrand)) brand = Tables::kOemBrand;
    CStdString name = CStdString::Format(Tables::kDriverListFormat, brand.c_str());
    IniSection* list = target.GetOrAddSection(name);
    if (list == nullptr) {
      DebugLog::Message() << "OldUnstLog::convert: could not create or find section: " << name
                          << std::endl;
    } else {
      list->SetValue(driver, Tables::kLinked);
    }
    section.Next();
  }
}
