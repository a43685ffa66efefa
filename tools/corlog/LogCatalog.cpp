/*
 * Gathers the log's components and their items into plain entries. Build starts from the names
 * BrandViews reports, adds names met only as children, and reads the items under each qualifier,
 * or once without one for a shared component. Whether an entry is installed comes from the set
 * that Installed collects in a single walk from the root. Lookups by name ignore case, through
 * folded names or EqualsNoCase.
 */
#include "corlog/LogCatalog.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "common/CStdStringList.h"
#include "common/Tokenizer.h"
#include "corlog/BrandViews.h"
#include "corlog/LogModel.h"

namespace {

const char kInstalledBy[] = "InstalledBy";
const char* const kBookkeeping[] = {"Install", "DriverList", "DriverListNew"};

// Items of all kinds go into one flat list, each tagged with its kind; CatalogEntry::Count filters
// by that tag.
CatalogGroup Group(BrandViews& views, const CStdString& component, const CStdString& qualifier, bool shared) {
  CatalogGroup group;
  group.qualifier = qualifier;
  views.ForEachItem(component, qualifier, shared,
                    [&group](size_t kind, const CStdString& key) { group.items.push_back({kind, key}); });
  return group;
}

}  // namespace

std::vector<std::string> CatalogEntry::Qualifiers() const {
  // A shared component's single group has an empty qualifier, which says nothing about brands, so
  // the recorded installers are given instead.
  if (shared) return installedBy;
  std::vector<std::string> qualifiers;
  for (const CatalogGroup& group : groups) qualifiers.push_back(group.qualifier);
  return qualifiers;
}

size_t CatalogEntry::Count(size_t kind) const {
  size_t count = 0;
  for (const CatalogGroup& group : groups)
    for (const CatalogItem& item : group.items) count += item.kind == kind ? 1 : 0;
  return count;
}

std::vector<CatalogEntry> LogCatalog::Build(const UninstallLog& log) {
  BrandViews views(log);
  // This reference is used to the end of the function while For is called with other qualifiers,
  // so those calls must leave it valid.
  UninstallLog& plain = views.For(CStdString());
  // Components with sections, then those only named as a child somewhere.
  std::vector<CStdString> names = views.Components();
  std::unordered_set<std::string> known;
  for (const CStdString& name : names) known.insert(name.Folded());
  // The list grows while it is walked, so the loop goes by index and reads the size anew each
  // time; push_back would invalidate iterators. An appended name gets its turn as well, which
  // brings in children of children, and the known set makes the loop end on cycles.
  for (size_t i = 0; i < names.size(); ++i) {
    bool unqualified = false;
    CStdStringList children(CStdStringList::kUnique);
    plain.GetChildren(names[i], children, true);
    for (const CStdString& qualifier : views.QualifiersOf(names[i], &unqualified))
      views.For(qualifier).GetChildren(names[i], children, true);
    for (const CStdString& child : children)
      if (known.insert(child.Folded()).second) names.push_back(child);
  }
  // Computed once for all entries, so the loop below needs only a set lookup per name.
  const std::unordered_set<std::string> installed = Installed(plain);
  std::vector<CatalogEntry> entries;
  for (const CStdString& name : names) {
    CatalogEntry entry;
    entry.name = name;
    entry.installed = installed.count(name.Folded()) != 0;
    entry.shared = plain.isShared(name);
    if (entry.shared) {
      // The installers are stored as one comma-separated special value, which is split here into
      // one qualifier each.
      Tokenizer brands(plain.GetSpecialValue(name, kInstalledBy), ',', Tokenizer::kSkipLeadingBlanks);
      CStdString brand;
      while (brands.next(brand)) entry.installedBy.push_back(brand);
      entry.groups.push_back(Group(views, name, CStdString(), true));
    } else {
      bool unqualified = false;
      CStdStringList qualifiers = views.QualifiersOf(name, &unqualified);
      // The group without a qualifier comes first, ahead of the branded ones, and only if
      // unqualified sections were found.
      if (unqualified) entry.groups.push_back(Group(views, name, CStdString(), false));
      for (const CStdString& qualifier : qualifiers) entry.groups.push_back(Group(views, name, qualifier, false));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Two sets are needed: expanded holds the root from the start so that it is not walked again,
// while met takes only names that some link reached. The root therefore counts as installed only
// if a link leads back to it. The result is a set, so the order in which pending is worked off
// does not matter.
std::unordered_set<std::string> LogCatalog::Installed(const UninstallLog& log) {
  std::unordered_set<std::string> met;
  std::unordered_set<std::string> expanded{CStdString(UninstallLog::kRootComponent).Folded()};
  std::vector<CStdString> pending{UninstallLog::kRootComponent};
  while (!pending.empty()) {
    // A copy, because pop_back destroys the element on the next line.
    const CStdString component = pending.back();
    pending.pop_back();
    CStdStringList children;
    log.GetChildren(component, children, true);
    for (const CStdString& child : children) {
      met.insert(child.Folded());
      if (expanded.insert(child.Folded()).second) pending.push_back(child);
    }
  }
  return met;
}

// The pointer leads into the caller's vector and holds only until that vector is changed or
// destroyed.
const CatalogEntry* LogCatalog::Find(const std::vector<CatalogEntry>& entries, const std::string& name) {
  for (const CatalogEntry& entry : entries)
    if (CStdString(entry.name).EqualsNoCase(name)) return &entry;
  return nullptr;
}

bool LogCatalog::IsBookkeeping(const std::string& name) {
  for (const char* own : kBookkeeping)
    if (CStdString(name).EqualsNoCase(own)) return true;
  return false;
}
