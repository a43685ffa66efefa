/*
 * Takes components and drivers out of the loaded log and records each thing removed. RemoveAlone
 * handles one component: it collects the children, drops the sections, then unlinks the component
 * from the sections that name it as a key. The children must be read first, since they are keys of
 * the sections being dropped. RemoveOne starts with the named component and works through a stack
 * of Pending records to decide which children follow. done_, removed_ and dropped_ are kept for
 * the life of the object, so later calls add to them.
 */
#include "corlog/ComponentRemoval.h"

#include <algorithm>
#include <cstddef>

#include "common/CStdStringList.h"
#include "corlog/LinkGraph.h"
#include "corlog/LogCatalog.h"
#include "ini/IniSection.h"
#include "log/SectionName.h"

namespace {

const char kInstalledBy[] = "InstalledBy";
const char* const kDriverLists[] = {"DriverList", "DriverListNew"};

// A tree key or a section name split at its first comma into the name and
// the qualifier, as the log splits child keys.
void Split(const CStdString& text, CStdString& name, CStdString& qualifier) {
  SectionName::SplitChildKey(text, &name, &qualifier);
}

}  // namespace

ComponentRemoval::ComponentRemoval(UninstallLog& log, bool onlyBrand, const CStdString& qualifier)
    : log_(log), onlyBrand_(onlyBrand), qualifier_(qualifier) {
  // The empty suffix is left out because each name ends with it, which would make IsOwnSection
  // false for every section.
  for (const CStdString& suffix : SectionName::Suffixes())
    if (!suffix.empty()) suffixes_.push_back(suffix);
}

bool ComponentRemoval::Applies(const CStdString& sectionQualifier) const {
  return !onlyBrand_ || sectionQualifier.EqualsNoCase(qualifier_);
}

// An own section is one whose name before the comma ends in none of the suffixes; its keys are
// read as child components.
bool ComponentRemoval::IsOwnSection(const CStdString& name) const {
  CStdString base, qualifier;
  Split(name, base, qualifier);
  for (const CStdString& suffix : suffixes_)
    if (base.size() >= suffix.size() && CStdString(base.substr(base.size() - suffix.size())).EqualsNoCase(suffix))
      return false;
  return true;
}

std::vector<CStdString> ComponentRemoval::Children(const CStdString& component) const {
  std::vector<CStdString> children;
  for (size_t i = 0; i < log_.GetSectionCount(); ++i) {
    const IniSection* section = log_.GetSection(i);
    CStdString base, qualifier;
    Split(section->GetName(), base, qualifier);
    if (!base.EqualsNoCase(component) || !IsOwnSection(section->GetName())) continue;
    // For a shared component the sections are read whatever their qualifier, even when only one
    // brand is being removed.
    if (!log_.isShared(component) && !Applies(qualifier)) continue;
    for (const CStdString& key : section->Keys()) {
      CStdString child, childQualifier;
      Split(key, child, childQualifier);
      children.push_back(child);
    }
  }
  return children;
}

bool ComponentRemoval::DropSections(const CStdString& component, bool shared) {
  // Names are gathered first and dropped afterwards, because RemoveSection changes the list that
  // this loop indexes. For component App and a suffix S, both App and AppS are taken.
  std::vector<CStdString> drop;
  for (size_t i = 0; i < log_.GetSectionCount(); ++i) {
    const CStdString& name = log_.GetSection(i)->GetName();
    CStdString base, sectionQualifier;
    Split(name, base, sectionQualifier);
    // A shared component's sections carry no qualifier.
    if (shared && name.find(',') != std::string::npos) continue;
    bool mine = base.EqualsNoCase(component);
    for (const CStdString& suffix : suffixes_) mine = mine || base.EqualsNoCase(component + suffix);
    if (mine && (shared || Applies(sectionQualifier))) drop.push_back(name);
  }
  for (const CStdString& name : drop) {
    const IniSection* section = log_.FindSection(name);
    Removed removed{Removed::What::Section, name, std::string(), std::string()};
    removed.entries = section ? section->GetKeyCount() : 0;
    removed_.push_back(removed);
    dropped_.push_back(name);
    log_.RemoveSection(name);
  }
  return !drop.empty();
}

// gone says that nothing of the component is left. Removing only brand A takes the key "App,A" and
// leaves "App,B", while a bare "App" goes only when gone is true.
void ComponentRemoval::Unlink(const CStdString& component, bool gone) {
  for (size_t i = 0; i < log_.GetSectionCount(); ++i) {
    IniSection* section = log_.GetSection(i);
    if (!IsOwnSection(section->GetName())) continue;
    std::vector<CStdString> keys;
    for (const CStdString& key : section->Keys()) {
      CStdString name, qualifier;
      Split(key, name, qualifier);
      if (!name.EqualsNoCase(component)) continue;
      // A bare key belongs to no brand in particular: it goes with the last.
      if (qualifier.empty() ? (gone || !onlyBrand_) : Applies(qualifier)) keys.push_back(key);
    }
    for (const CStdString& key : keys) {
      removed_.push_back({Removed::What::Link, key, section->GetName(), std::string()});
      section->RemoveValue(key);
    }
  }
}

bool ComponentRemoval::RemoveOne(const CStdString& component) {
  std::vector<Pending> pending;
  const bool removed = RemoveAlone(component, pending);
  // Children that only this component kept installed go with it, and so do
  // children that it linked in a brand's section (which the query does not
  // follow) once nothing in the tree links them any more.
  while (!pending.empty()) {
    Pending& top = pending.back();
    if (top.next == top.children.size()) {
      pending.pop_back();
      continue;
    }
    // top refers into pending, so next is advanced before RemoveAlone pushes a record, which may
    // reallocate the vector; top is not used after that call.
    const CStdString child = top.children[top.next++];
    if (log_.IsComponentInstalled(child, false)) continue;
    const bool wasInstalled =
        std::any_of(top.installedChildren.begin(), top.installedChildren.end(),
                    [&child](const CStdString& installed) { return installed.EqualsNoCase(child); });
    if (wasInstalled || !InTree(child)) RemoveAlone(child, pending);
  }
  return removed;
}

bool ComponentRemoval::RemoveAlone(const CStdString& component, std::vector<Pending>& pending) {
  // A name already handled returns here without pushing its children, so a link cycle such as A to
  // B to A ends. Names are folded, so spellings that differ in case count as one.
  if (!done_.insert(component.Folded()).second) return false;
  const size_t first = removed_.size();
  Pending next;
  next.children = Children(component);
  const std::vector<CStdString>& children = next.children;
  std::vector<CStdString>& installedChildren = next.installedChildren;
  for (const CStdString& child : children)
    if (log_.IsComponentInstalled(child, false)) installedChildren.push_back(child);

  bool removed = false;
  bool gone = true;
  if (log_.isShared(component)) {
    // With brands A and B in the InstalledBy list, removing A takes A out and leaves gone false,
    // so the sections stay and Unlink drops just the links qualified with A.
    if (onlyBrand_ && log_.IsInSpecialList(component, kInstalledBy, qualifier_)) {
      log_.RemoveFromSpecialList(component, kInstalledBy, qualifier_);
      removed_.push_back({Removed::What::InstalledBy, component, std::string(), qualifier_});
      removed = true;
    }
    // A shared component stays while a brand that installed it remains.
    gone = !onlyBrand_ || log_.GetSpecialValue(component, kInstalledBy).empty();
    // DropSections stands first in the expression so that it runs even when removed is already
    // true.
    if (gone) removed = DropSections(component, true) || removed;
  } else {
    removed = DropSections(component, false);
    // One section of the component left over, such as another brand's, clears gone and so keeps
    // the bare links.
    for (size_t i = 0; i < log_.GetSectionCount() && gone; ++i) {
      CStdString base, qualifier;
      Split(log_.GetSection(i)->GetName(), base, qualifier);
      for (const CStdString& suffix : suffixes_) gone = gone && !base.EqualsNoCase(component + suffix);
      gone = gone && !base.EqualsNoCase(component);
    }
  }
  const size_t before = removed_.size();
  Unlink(component, gone);
  removed = removed || removed_.size() != before;
  if (removed) {
    // first is the size of removed_ on entry, so inserting there puts the component ahead of its
    // own sections and links. Nothing is marked when nothing was found.
    Removed mark{Removed::What::Component, component, std::string(), onlyBrand_ ? qualifier_ : CStdString()};
    mark.ofBrand = onlyBrand_;
    removed_.insert(removed_.begin() + static_cast<std::ptrdiff_t>(first), mark);
  }

  pending.push_back(std::move(next));
  return removed;
}

bool ComponentRemoval::InTree(const CStdString& component) const {
  CStdString spelling;
  return LinkGraph(log_).Find("Install", component, &spelling);
}

bool ComponentRemoval::RemoveComponent(const CStdString& component) {
  // Named in the lines as the log spells it.
  const std::vector<CatalogEntry> entries = LogCatalog::Build(log_);
  const CatalogEntry* entry = LogCatalog::Find(entries, component);
  return RemoveOne(entry != nullptr ? CStdString(entry->name) : component);
}

bool ComponentRemoval::RemoveDriver(const CStdString& driver) {
  bool removed = false;
  for (const char* list : kDriverLists) {
    const CStdString base = CStdString(list) + "_Special";
    std::vector<CStdString> emptied;
    for (size_t i = 0; i < log_.GetSectionCount(); ++i) {
      IniSection* section = log_.GetSection(i);
      CStdString name, qualifier;
      Split(section->GetName(), name, qualifier);
      if (!name.EqualsNoCase(base) || !Applies(qualifier) || !section->HasKey(driver)) continue;
      // The key's own spelling has to be looked up before RemoveValue takes the key away.
      CStdString spelling = driver;
      for (const CStdString& key : section->Keys())
        if (key.EqualsNoCase(driver)) spelling = key;
      section->RemoveValue(driver);
      removed_.push_back({Removed::What::Driver, spelling, list, qualifier});
      removed = true;
      // Emptied sections are only noted here and removed after the loop, which keeps the section
      // index valid.
      if (section->GetKeyCount() == 0) emptied.push_back(section->GetName());
    }
    for (const CStdString& name : emptied) log_.RemoveSection(name);
  }
  return removed;
}
