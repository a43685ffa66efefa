#include "log/UninstallLog.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/FoldedOrder.h"
#include "common/Tokenizer.h"
#include "ini/RoundTrip.h"
#include "ini/TextFile.h"
#include "legacy/OldUnstLog.h"
#include "log/SectionName.h"
#include "diag/DebugLog.h"
#include "system/SystemPath.h"
#include "winapi/WinApi.h"

const char UninstallLog::kRootComponent[] = "Install";
const char UninstallLog::kRecordingLogName[] = "CorFiles.usr";
const char UninstallLog::kConsolidatedLogName[] = "CorFiles.ulf";

namespace {

struct ItemTypeInfo {
  const char* suffix;
  int value;  // 0: the stored value is empty
};

const ItemTypeInfo kItemTypes[] = {
    {"", 0},          // ItemComponent
    {"_Files", 1},    // ItemFile
    {"_Files", 2},    // ItemDirectory
    {"_Reg", 1},      // ItemRegistry
    {"_Reg", 2},      // ItemWholeRegistryKey
    {"_Start", 1},    // ItemStartLink
    {"_Start", 2},    // ItemStartFolder
    {"_Special", 0},  // ItemSpecial
    {"_Service", 1},  // ItemService
};
const int32_t kItemTypeCount = sizeof(kItemTypes) / sizeof(kItemTypes[0]);

const char kSpecialSuffix[] = "_Special";
const char kShared[] = "Shared";
const char kInstalledBy[] = "InstalledBy";
// The printer driver lists: special sections of brands, never of a shared component.
const char* const kDriverLists[] = {"DriverList", "DriverListNew"};

bool ValidType(int32_t type) { return type >= 0 && type < kItemTypeCount; }

// Writes the refusal line; true, for "refused".
bool Refuse(const char* operation, const char* what, const CStdString& text) {
  DebugLog::Message() << "UninstallLog::" << operation << ": refused " << what
                      << " that the log cannot hold: \"" << text.Printable(CStdString::PrintEscaped)
                      << "\"" << std::endl;
  return true;
}

}  // namespace

UninstallLog::UninstallLog(std::pmr::memory_resource* memory) : IniFile(memory) {}

UninstallLog::~UninstallLog() = default;

void UninstallLog::SetBrand(const CStdString& qualifier) {
  if (!qualifier.empty()) brand_ = qualifier;
}

bool UninstallLog::IsDriverList(const CStdString& component) {
  for (const char* list : kDriverLists)
    if (component.EqualsNoCase(list)) return true;
  return false;
}

bool UninstallLog::HasMeaningOfItsOwn(const CStdString& key) {
  CStdString trimmed(key);
  trimmed.Trim();
  return trimmed.EqualsNoCase(kShared) || trimmed.EqualsNoCase(kInstalledBy);
}

bool UninstallLog::isShared(const CStdString& component) const {
  if (component.EqualsNoCase(kRootComponent)) return true;
  // Each brand has its own driver lists, whatever their "_Special" sections
  // hold: a "Shared=1" there (a driver of that name recorded before it was
  // refused, or a converted legacy log) would make every brand's drivers go
  // to, and be read from, the list without a brand.
  if (IsDriverList(component)) return false;
  // The name is put together in a buffer kept for it: a walk of the tree
  // asks this of every component.
  lookup_.assign(component);
  lookup_ += kSpecialSuffix;
  const IniSection* special = FindSection(lookup_);
  if (special == nullptr) return false;
  CStdString value;
  return special->GetValue(kShared, value) && std::atoi(value.c_str()) == 1;
}

void UninstallLog::qualify(CStdString& name) const {
  if (!brand_.empty()) name += "," + brand_;
}

CStdString UninstallLog::getSection(int32_t type, const CStdString& component) const {
  if (!ValidType(type)) {
    DebugLog::Message() << "UninstallLog::getSection: invalid item type " << type << std::endl;
    return CStdString();
  }
  CStdString name = component + kItemTypes[type].suffix;
  if (!isShared(component)) qualify(name);
  return name;
}

IniSection* UninstallLog::findSection(int32_t type, const CStdString& component, bool create) {
  CStdString name = getSection(type, component);
  if (name.empty()) return nullptr;
  IniSection* section = FindSection(name);
  if (section == nullptr && create) section = GetOrAddSection(name);
  return section;
}

const IniSection* UninstallLog::findSection(int32_t type, const CStdString& component) const {
  CStdString name = getSection(type, component);
  return name.empty() ? nullptr : FindSection(name);
}

TextRefusal UninstallLog::CheckStorable(const CStdString& section, const CStdString& key,
                                       const CStdString& value) {
  // The INI layer drops what it cannot write so that it reads back the same,
  // and quotes values the reader would trim or unquote. A recording stores
  // its texts only as written plainly: both are refused here, before anything
  // changes.
  using Text = TextRefusal::Text;
  if (RoundTrip::Fault fault = RoundTrip::SectionNameFault(section)) return TextRefusal(Text::SectionName, fault);
  if (RoundTrip::Fault fault = RoundTrip::KeyFault(key)) return TextRefusal(Text::Key, fault);
  if (RoundTrip::Fault fault = RoundTrip::ValueFault(value)) return TextRefusal(Text::Value, fault);
  if (RoundTrip::ValueNeedsQuotes(value)) {
    const bool blank = CStdString::IsSpace(value.front()) || CStdString::IsSpace(value.back());
    return blank ? TextRefusal(Text::Value, RoundTrip::OuterBlank) : TextRefusal(Text::Value, TextRefusal::kQuoted);
  }
  // A key line that starts with "[" and ends with "]" would read as a section line.
  if (RoundTrip::NeedsQuotes(key, value)) return TextRefusal(Text::Key, TextRefusal::kReadsAsSection);
  // Uninstallers that read the log with the Windows profile functions must
  // find each key where we do.
  if (RoundTrip::Fault fault = RoundTrip::ProfileKeyFault(key)) return TextRefusal(Text::Key, fault);
  return TextRefusal();
}

bool UninstallLog::IsStorable(const char* operation, const CStdString& section, const CStdString& key,
                              const CStdString& value) {
  return !Refused(operation, CheckStorable(section, key, value), section, key, value);
}

bool UninstallLog::Refused(const char* operation, const TextRefusal& refusal, const CStdString& section,
                           const CStdString& key, const CStdString& value) {
  switch (refusal.text()) {
    case TextRefusal::Text::None:
      return false;
    case TextRefusal::Text::SectionName:
      return Refuse(operation, "section name", section);
    case TextRefusal::Text::Key:
      if (refusal.meaningOfItsOwn()) {
        DebugLog::Message() << "UninstallLog::" << operation << ": refused key \""
                            << key.Printable(CStdString::PrintEscaped) << "\", which has a meaning of its own in \""
                            << section.Printable(CStdString::PrintEscaped) << "\"" << std::endl;
        return true;
      }
      return Refuse(operation, "key", refusal.readsAsSection() ? CStdString(key + "=" + value) : key);
    case TextRefusal::Text::Value:
      return Refuse(operation, "value", value);
  }
  return false;
}

bool UninstallLog::storable(const char* operation, const CStdString& section, const CStdString& key,
                            const CStdString& value) {
  refusal_ = CheckStorable(section, key, value);
  return !Refused(operation, refusal_, section, key, value);
}

bool UninstallLog::storableSpecial(const char* operation, const CStdString& section, const CStdString& key,
                                   const CStdString& value) {
  if (!storable(operation, section, key, value)) return false;
  // "Shared" and "InstalledBy" are the marks of a shared component: stored
  // as an item, they would change what the log says of the component.
  if (!HasMeaningOfItsOwn(key)) return true;
  refusal_ = TextRefusal(TextRefusal::Text::Key, TextRefusal::kMeaningOfItsOwn);
  Refused(operation, refusal_, section, key, value);
  return false;
}

bool UninstallLog::AddItem(int32_t type, const CStdString& component, const CStdString& item) {
  refusal_ = TextRefusal();
  CStdString name = getSection(type, component);
  if (name.empty()) return false;
  CStdString value = kItemTypes[type].value != 0 ? CStdString::Format("%d", kItemTypes[type].value)
                                                 : CStdString();
  if (type == ItemSpecial ? !storableSpecial("AddItem", name, item, value) : !storable("AddItem", name, item, value))
    return false;
  IniSection* section = FindSection(name);
  if (section == nullptr) section = GetOrAddSection(name);
  if (section == nullptr) return false;
  section->SetValue(item, value);
  return true;
}

void UninstallLog::GetItems(int32_t type, const CStdString& component, CStdStringList& list) const {
  const IniSection* section = findSection(type, component);
  if (section == nullptr) return;
  const int wanted = kItemTypes[type].value;
  std::vector<CStdString> items;
  items.reserve(section->GetKeyCount());
  CStdString value;
  section->ForEach([&](const char* key, size_t keyLength, const char* text, size_t textLength) {
    if (wanted != 0) {
      value.assign(text, textLength);
      if (std::atoi(value.c_str()) != wanted) return;
    }
    items.emplace_back(key, keyLength);
  });
  // All at once: adding them one by one costs a walk of the list each.
  list.AddAll(std::move(items));
}

CStdString UninstallLog::GetSpecialValue(const CStdString& component, const CStdString& key) const {
  CStdString value;
  const IniSection* section = findSection(ItemSpecial, component);
  if (section != nullptr) section->GetValue(key, value);
  return value;
}

bool UninstallLog::setSpecial(const char* operation, const CStdString& component,
                              const CStdString& key, const CStdString& value) {
  refusal_ = TextRefusal();
  CStdString name = getSection(ItemSpecial, component);
  if (name.empty()) return false;
  if (!storable(operation, name, key, value)) return false;
  IniSection* section = findSection(ItemSpecial, component, true);
  if (section == nullptr) return false;
  section->SetValue(key, value);
  return true;
}

bool UninstallLog::SetSpecialValue(const CStdString& component, const CStdString& key,
                                   const CStdString& value) {
  refusal_ = TextRefusal();
  const CStdString name = getSection(ItemSpecial, component);
  if (name.empty()) return false;
  if (!storableSpecial("SetSpecialValue", name, key, value)) return false;
  return setSpecial("SetSpecialValue", component, key, value);
}

void UninstallLog::AddToSpecialList(const CStdString& component, const CStdString& key,
                                    const CStdString& element) {
  CStdString current = GetSpecialValue(component, key);
  if (current.empty()) {
    setSpecial("AddToSpecialList", component, key, element);
    return;
  }
  Tokenizer elements(current, ',', Tokenizer::kSkipLeadingBlanks);
  CStdString each;
  while (elements.next(each))
    if (each.EqualsNoCase(element)) return;
  if (current.back() != ',') current += ',';
  current += element;
  setSpecial("AddToSpecialList", component, key, current);
}

void UninstallLog::RemoveFromSpecialList(const CStdString& component, const CStdString& key,
                                         const CStdString& element) {
  CStdString current = GetSpecialValue(component, key);
  Tokenizer elements(current, ',', Tokenizer::kSkipLeadingBlanks);
  CStdString each;
  CStdString kept;
  bool first = true;
  while (elements.next(each)) {
    if (each.EqualsNoCase(element)) continue;
    if (!first) kept += ',';
    kept += each;
    first = false;
  }
  if (CStdString::CompareNoCase(kept.c_str(), current.c_str()) != 0)
    setSpecial("RemoveFromSpecialList", component, key, kept);
}

bool UninstallLog::IsInSpecialList(const CStdString& component, const CStdString& key,
                                   const CStdString& element) const {
  CStdString current = GetSpecialValue(component, key);
  if (current.empty()) return false;
  Tokenizer elements(current, ',', Tokenizer::kSkipLeadingBlanks);
  CStdString each;
  while (elements.next(each))
    if (each.EqualsNoCase(element)) return true;
  return false;
}

bool UninstallLog::AddComponent(const CStdString& component, const CStdString& parent, bool shared) {
  if (component.EqualsNoCase(parent)) {
    DebugLog::Message() << "UninstallLog::AddComponent: " << component
                        << ": cannot be the same as its parent" << std::endl;
    return false;
  }
  if (parent.empty()) return true;

  CStdString parentName = parent;
  if (!isShared(parent)) qualify(parentName);
  CStdString key = component;
  if (!shared) qualify(key);

  // Check everything this call would store before changing anything.
  if (!IsStorable("AddComponent", parentName, key, "1")) return false;
  if (shared) {
    CStdString specialName = component + kSpecialSuffix;
    if (!IsStorable("AddComponent", specialName, kShared, "1")) return false;
    CStdString installedBy;
    if (const IniSection* special = FindSection(specialName)) special->GetValue(kInstalledBy, installedBy);
    if (!installedBy.empty() && installedBy.back() != ',') installedBy += ',';
    if (!IsStorable("AddComponent", specialName, kInstalledBy, installedBy + brand_)) return false;
  }

  IniSection* parentSection = GetOrAddSection(parentName);
  if (parentSection == nullptr) {
    DebugLog::Message() << "UninstallLog::AddComponent: could not load or create parent section "
                        << parent << std::endl;
    return false;
  }
  if (shared) {
    GetOrAddSection(component + kSpecialSuffix)->SetValue(kShared, "1");
    AddToSpecialList(component, kInstalledBy, brand_);
  }
  parentSection->SetValue(key, "1");
  return true;
}

void UninstallLog::GetChildren(const CStdString& parent, CStdStringList& list,
                               bool allQualifiers) const {
  CStdStringList keys;
  GetItems(ItemComponent, parent, keys);
  std::vector<CStdString> children;
  for (const CStdString& key : keys) {
    if (isShared(key)) {
      if (allQualifiers || IsInSpecialList(key, kInstalledBy, brand_)) children.push_back(key);
      continue;
    }
    CStdString name, keyQualifier;
    SectionName::SplitChildKey(key, &name, &keyQualifier);
    if (allQualifiers || keyQualifier.EqualsNoCase(brand_)) children.push_back(name);
  }
  list.AddAll(std::move(children));
}

bool UninstallLog::RemoveComponent(const CStdString& component, bool qualifierOnly) {
  DebugLog::Message() << "- Component: " << component << std::endl;
  if (qualifierOnly) {
    RemoveFromSpecialList(component, kInstalledBy, brand_);
    return true;
  }
  IniSection* root = FindSection(kRootComponent);
  if (root == nullptr) return false;

  const bool shared = isShared(component);
  CStdString key = component;
  if (!shared) qualify(key);

  // Breadth first from the root; each section is visited once, so a cycle in
  // the links ends the search.
  std::deque<IniSection*> queue{root};
  std::unordered_set<IniSection*> seen{root};
  IniSection* holder = nullptr;
  while (!queue.empty()) {
    IniSection* section = queue.front();
    queue.pop_front();
    if (section->HasKey(key)) {
      holder = section;
      break;
    }
    for (const CStdString& child : section->Keys()) {
      IniSection* next = FindSection(child);
      if (next != nullptr && seen.insert(next).second) queue.push_back(next);
    }
  }
  if (holder == nullptr) return false;
  holder->RemoveValue(key);

  // The component's sections, in document order.
  std::vector<CStdString> doomed;
  for (size_t i = 0; i < GetSectionCount(); ++i) {
    const CStdString& name = GetSection(i)->GetName();
    bool qualified = false;
    CStdString qualifier;
    if (!SectionName::IsSectionOf(name, component, &qualified, &qualifier)) continue;
    // A shared component has only unqualified sections; a branded one those
    // of the qualifier in force.
    if (shared ? !qualified : (qualified && qualifier.EqualsNoCase(brand_))) doomed.push_back(name);
  }
  for (const CStdString& name : doomed) RemoveSection(name);
  return true;
}

bool UninstallLog::ChangeComponent(const CStdString& component, const CStdString& oldParent,
                                   const CStdString& newParent, bool removeEmptyParent) {
  const bool shared = isShared(component);
  IniSection* section = findSection(ItemComponent, oldParent, false);
  if (section == nullptr) return false;
  CStdString key = component;
  if (!shared) qualify(key);
  if (!section->HasKey(key)) return false;
  section->RemoveValue(key);
  CStdStringList children;
  GetChildren(oldParent, children, true);
  if (children.empty() && removeEmptyParent) {
    DebugLog::Message() << "UninstallLog::ChangeComponent: need to remove " << oldParent << std::endl;
    RemoveComponent(oldParent, false);
  }
  return AddComponent(component, newParent, shared);
}

std::unordered_set<std::string> UninstallLog::sharedComponents() const {
  // A component is shared when the first section named after it and
  // "_Special" holds "Shared=1": the sections are taken in document order, and
  // only the one a lookup of that name finds counts.
  std::unordered_set<std::string> shared;
  const size_t suffix = sizeof(kSpecialSuffix) - 1;
  CStdString value;
  for (size_t i = 0; i < GetSectionCount(); ++i) {
    const IniSection* section = GetSection(i);
    const CStdString& name = section->GetName();
    if (name.size() < suffix) continue;
    bool special = true;
    for (size_t k = 0; k < suffix && special; ++k)
      special = CStdString::FoldChar(name[name.size() - suffix + k]) == CStdString::FoldChar(kSpecialSuffix[k]);
    if (!special || FindSection(name) != section) continue;
    const CStdString component(name.substr(0, name.size() - suffix));
    if (IsDriverList(component)) continue;  // never shared, as isShared tells
    if (section->GetValue(kShared, value) && std::atoi(value.c_str()) == 1)
      shared.insert(component.Folded());
  }
  return shared;
}

bool UninstallLog::IsDescendant(const CStdString& parent, const CStdString& target,
                                bool thisQualifierOnly) const {
  // Depth first: each child is compared with the target, then searched
  // below, before the next child. The lists of
  // children being walked are kept on a stack of our own, so that a long chain
  // of links cannot exhaust the call stack; each section is expanded once,
  // so that a cycle ends the walk.
  //
  // A child is a name where its parent's section holds it (the whole key, or
  // the key up to its qualifier): the walk changes nothing, so the keys stay
  // where they are, and no name is copied but to look up a qualified section.
  struct Level {
    std::vector<std::string_view> children;
    size_t next = 0;
  };
  std::vector<Level> levels;
  std::unordered_set<const IniSection*> expanded;
  // Whether a component is shared is asked of every name the walk meets:
  // the shared ones are gathered once, and most logs have few or none.
  const std::unordered_set<std::string> shared = sharedComponents();
  std::string folded;
  auto isSharedName = [&](std::string_view component) {
    if (FoldedOrder::Same(component, kRootComponent)) return true;
    if (shared.empty()) return false;
    folded.assign(component);
    for (char& c : folded) c = CStdString::FoldChar(c);
    return shared.count(folded) != 0;
  };
  // The children GetChildren lists, taken straight from the component's
  // section; names that differ only in letter case lead to the one section.
  const bool allQualifiers = !thisQualifierOnly;
  CStdString text, name, keyQualifier, sectionName;
  auto expand = [&](std::string_view component) {
    // The component's own section; a qualified name is put together in a kept buffer.
    const IniSection* section = nullptr;
    if (brand_.empty() || isSharedName(component)) {
      section = FindSection(component.data(), component.size());
    } else {
      sectionName.assign(component);
      qualify(sectionName);
      section = FindSection(sectionName);
    }
    if (section == nullptr || !expanded.insert(section).second) return;
    Level level;
    level.children.reserve(section->GetKeyCount());
    section->ForEach([&](const char* key, size_t keyLength, const char*, size_t) {
      if (isSharedName(std::string_view(key, keyLength))) {
        if (allQualifiers) {
          level.children.emplace_back(key, keyLength);
        } else {
          text.assign(key, keyLength);
          if (IsInSpecialList(text, kInstalledBy, brand_)) level.children.emplace_back(key, keyLength);
        }
        return;
      }
      const char* comma = std::find(key, key + keyLength, ',');
      if (comma == key + keyLength) {
        // No qualifier: the key is the name, as SplitChildKey would give it
        // (a key has no blanks at its end).
        if (allQualifiers || brand_.empty()) level.children.emplace_back(key, keyLength);
        return;
      }
      // The name as SplitChildKey gives it: up to the first comma, without
      // the blanks before it.
      const char* nameEnd = comma;
      while (nameEnd > key && CStdString::IsSpace(nameEnd[-1])) --nameEnd;
      if (!allQualifiers) {
        text.assign(key, keyLength);
        SectionName::SplitChildKey(text, &name, &keyQualifier);
        if (!keyQualifier.EqualsNoCase(brand_)) return;
      }
      level.children.emplace_back(key, static_cast<size_t>(nameEnd - key));
    });
    // Whether the target lies below does not depend on the order the children
    // are met in, nor on a name met twice (its section is expanded once): the
    // children are walked as the section holds them, unsorted (sorting the
    // 16,000 children of a wide tree was a tenth of its query natively).
    if (!level.children.empty()) levels.push_back(std::move(level));
  };
  expand(parent);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.children.size()) {
      levels.pop_back();
      continue;
    }
    const std::string_view child = level.children[level.next++];
    if (FoldedOrder::Same(child, target)) return true;
    expand(child);
  }
  return false;
}

bool UninstallLog::IsComponentInstalled(const CStdString& component, bool thisQualifierOnly) const {
  return IsDescendant(kRootComponent, component, thisQualifierOnly);
}

namespace {

struct FixUpRow {
  const char* component;
  const char* oldParent;
  const char* newParent;
  const char* removeEmptyParent;  // "1" for true
};

// Ended by the first row with an empty component.
const FixUpRow kFixUps[] = {
    {"TypeKeeper", "Tools", "Install", "1"},
    {"", "", "", ""},
};

}  // namespace

bool UninstallLog::Load(bool withLegacy, const Present& present, LegacyRead* legacyRead) {
  if (legacyRead != nullptr) *legacyRead = LegacyRead();
  if (present.consolidatedBytes != nullptr)
    ReadFromBytes(ConsolidatedLogPath().FullPath(), std::move(*present.consolidatedBytes));
  else if (present.consolidated)
    Read(ConsolidatedLogPath());
  {
    OldUnstLog recording(RecordingLogPath());
    recording.SetBrandText(brand_);
    if (present.recordingBytes != nullptr)
      recording.ReadFileBytes(std::move(*present.recordingBytes));
    else
      recording.ReadFile(present.recording);
    recording.ConvertAll(*this);
    AdoptReadReports(recording);
  }
  bool legacyAllRead = true;
  if (withLegacy) {
    OldUnstLog legacy;
    legacy.SetBrandText(brand_);
    if (present.legacyFileBytes != nullptr) {
      legacy.ReadFromRegistry();
      legacy.ReadFileBytes(std::move(*present.legacyFileBytes));
    } else {
      legacy.ReadLegacy(present.legacyFile);
    }
    legacy.ConvertAll(*this);
    AdoptReadReports(legacy);
    legacyAllRead = legacy.AllRead();
    if (legacyRead != nullptr) {
      legacyRead->allRead = legacyAllRead;
      legacyRead->fileMustStay = legacy.FileMustStay();
      legacyRead->registryError = legacy.RegistryError();
    }
  }
  FixUpComponents();
  return legacyAllRead;
}

void UninstallLog::FixUpComponents() {
  for (const FixUpRow* row = kFixUps; row->component[0] != '\0'; ++row)
    ChangeComponent(row->component, row->oldParent, row->newParent,
                    CStdString(row->removeEmptyParent) == "1");
}

bool UninstallLog::Read(const PathObject& path) { return IniFile::Read(path.FullPath()); }

bool UninstallLog::Save(const PathObject& path) const { return Write(path.FullPath()); }

bool UninstallLog::Save(const PathObject& path, std::string* written) const {
  return Write(path.FullPath(), written);
}

bool UninstallLog::Save(const PathObject& path, std::string* written, const std::string* unchanged) const {
  return Write(path.FullPath(), written, unchanged);
}

bool UninstallLog::SaveConsolidated() const { return Save(ConsolidatedLogPath()); }

bool UninstallLog::SaveConsolidatedIfChanged(std::string* written) const {
  // The bytes it was read with, when this document keeps them.
  const CStdString path = ConsolidatedLogPath().FullPath();
  const std::string* asRead = nullptr;
  for (const ReadReport& report : GetReadReports())
    if (report.file == path && report.text != nullptr) asRead = report.text;
  return Save(ConsolidatedLogPath(), written, asRead);
}

PathObject UninstallLog::RecordingLogPath() {
  SystemPath path(SystemPath::PATH_SYSTEM, true);
  if (!path.HasFileName()) path.SetFileName(kRecordingLogName);
  return path;
}

PathObject UninstallLog::ConsolidatedLogPath() {
  SystemPath path(SystemPath::PATH_SYSTEM, true);
  path.SetFileName(kConsolidatedLogName);
  return path;
}
