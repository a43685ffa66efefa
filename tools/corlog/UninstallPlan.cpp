#include "corlog/UninstallPlan.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include "corlog/BrandViews.h"
#include "corlog/ComponentRemoval.h"
#include "corlog/ItemRemoval.h"
#include "corlog/ItemSafety.h"
#include "corlog/LogCatalog.h"
#include "corlog/LogModel.h"
#include "corlog/TextView.h"
#include "ini/IniSection.h"
#include "log/SectionName.h"

namespace {

const char* const kMarks[] = {"Shared", "InstalledBy"};  // a shared component's own, not items

// The order of removal: links and files before the folders that hold them,
// registry entries before whole keys. Indexes into kItemKinds.
int Phase(size_t kind) {
  switch (kItemKinds[kind].type) {
    case 5: return 0;  // Start-menu links
    case 1: return 1;  // files
    case 3: return 2;  // registry entries
    case 4: return 3;  // whole registry keys
    case 2: return 4;  // directories
    case 6: return 5;  // Start-menu folders
    default: return 6;  // listed only
  }
}

// What an item names on the machine, so that the same thing recorded by two
// components, or as two kinds, is one thing: paths with paths, registry
// entries and keys each with their own kind. Compared as the log compares
// keys (only A-Z folded).
std::string Thing(size_t kind, const std::string& text) {
  const int32_t type = kItemKinds[kind].type;
  const char* space = (type == 1 || type == 2 || type == 5 || type == 6) ? "path:" : type == 3 ? "entry:" : type == 4 ? "key:" : "other:";
  return space + CStdString(text).Folded();
}

size_t KindOf(const CStdString& suffix, const CStdString& value, bool* known) {
  const int number = std::atoi(value.c_str());
  *known = true;
  for (size_t k = 0; k < kItemKindCount; ++k) {
    const int32_t type = kItemKinds[k].type;
    if (suffix.EqualsNoCase("_Special") && type == 7) return k;
    if (suffix.EqualsNoCase("_Files") && ((type == 1 && number == 1) || (type == 2 && number == 2))) return k;
    if (suffix.EqualsNoCase("_Reg") && ((type == 3 && number == 1) || (type == 4 && number == 2))) return k;
    if (suffix.EqualsNoCase("_Start") && ((type == 5 && number == 1) || (type == 6 && number == 2))) return k;
    if (suffix.EqualsNoCase("_Service") && type == 8) return k;
  }
  *known = false;
  return kSpecialKind;
}

// "Printer_Files,Corvane_ZuzeDU": component, suffix and qualifier; false
// for a component's own section (its links), which holds no items.
bool ItemSection(const CStdString& name, CStdString* component, CStdString* suffix, CStdString* qualifier) {
  CStdString base;
  SectionName::SplitChildKey(name, &base, qualifier);
  for (const CStdString& candidate : SectionName::Suffixes()) {
    if (candidate.empty() || base.size() < candidate.size()) continue;
    if (!CStdString(base.substr(base.size() - candidate.size())).EqualsNoCase(candidate)) continue;
    *component = base.substr(0, base.size() - candidate.size());
    *suffix = candidate;
    return true;
  }
  return false;
}

}  // namespace

UninstallPlan::UninstallPlan(UninstallLog& log, bool onlyBrand, const CStdString& qualifier)
    : log_(log), onlyBrand_(onlyBrand), qualifier_(qualifier) {}

UninstallPlan::~UninstallPlan() = default;

bool UninstallPlan::Make(const std::string& component) {
  component_ = component;
  before_ = BrandViews::Copy(log_);
  // What stays once the component is gone, as `remove` decides it.
  std::unique_ptr<UninstallLog> after = BrandViews::Copy(log_);
  ComponentRemoval removal(*after, onlyBrand_, qualifier_);
  if (!removal.RemoveComponent(component)) return false;
  // Who else records what goes: the components that stay.
  std::unordered_map<std::string, std::string> others;
  for (const CatalogEntry& entry : LogCatalog::Build(*after))
    for (const CatalogGroup& group : entry.groups)
      for (const CatalogItem& item : group.items)
        others.emplace(Thing(item.kind, item.text),
                       entry.name + (group.qualifier.empty() ? std::string()
                                                              : ", brand " + TextView::BrandName(group.qualifier)));
  const ItemSafety safety;
  for (const CStdString& section : removal.DroppedSections()) AddItems(section, others, safety);
  Order();
  return true;
}

void UninstallPlan::AddItems(const CStdString& sectionName, const std::unordered_map<std::string, std::string>& others,
                             const ItemSafety& safety) {
  CStdString component, suffix, qualifier;
  if (!ItemSection(sectionName, &component, &suffix, &qualifier)) return;
  const IniSection* section = before_->FindSection(sectionName);
  if (section == nullptr) return;
  for (const CStdString& key : section->Keys()) {
    if (suffix.EqualsNoCase("_Special") &&
        std::any_of(std::begin(kMarks), std::end(kMarks), [&key](const char* mark) { return key.EqualsNoCase(mark); }))
      continue;
    CStdString value;
    section->GetValue(key, value);
    bool known = false;
    UninstallItem item;
    item.kind = KindOf(suffix, value, &known);
    item.text = key;
    item.component = component;
    item.qualifier = qualifier;
    item.section = sectionName;
    if (!known) {
      item.action = UninstallItem::Action::Kept;
      item.reason = "unknownKind";
      item.detail = "of a kind this tool does not know";
      item.staysRecorded = true;
    } else if (const ItemSafety::Verdict verdict = safety.Check(kItemKinds[item.kind].type, item.text);
               !verdict.allowed) {
      item.action = UninstallItem::Action::Refused;
      item.reason = verdict.reason;
      item.detail = verdict.detail;
      item.staysRecorded = true;
    } else if (auto other = others.find(Thing(item.kind, item.text));
               other != others.end() && kItemKinds[item.kind].type <= 6) {
      item.action = UninstallItem::Action::Kept;
      item.reason = "alsoRecorded";
      item.detail = "also recorded by " + other->second;
    }
    items_.push_back(std::move(item));
  }
}

void UninstallPlan::Order() {
  std::stable_sort(items_.begin(), items_.end(), [](const UninstallItem& a, const UninstallItem& b) {
    const int pa = Phase(a.kind);
    const int pb = Phase(b.kind);
    if (pa != pb) return pa < pb;
    // Folders inside folders first.
    if (pa == 4 || pa == 5)
      return std::count(a.text.begin(), a.text.end(), '\\') > std::count(b.text.begin(), b.text.end(), '\\');
    return false;
  });
}

void UninstallPlan::Carry(bool dryRun) {
  // The same thing recorded twice among what goes is acted on once.
  std::map<std::string, size_t> first;
  std::set<std::string> scheduled;  // folded paths, for the folders that hold them
  for (size_t i = 0; i < items_.size(); ++i) {
    UninstallItem& item = items_[i];
    if (item.action != UninstallItem::Action::Remove) continue;
    const auto done = first.emplace(Thing(item.kind, item.text), i);
    if (!done.second) {
      const UninstallItem& earlier = items_[done.first->second];
      item.action = earlier.action;
      item.reason = earlier.reason;
      item.detail = earlier.detail;
      item.error = earlier.error;
      item.staysRecorded = earlier.staysRecorded;
      continue;
    }
    ItemRemoval::Remove(item, dryRun);
    if (item.action == UninstallItem::Action::Kept) ItemRemoval::ScheduleAfter(item, scheduled);
    if (item.action == UninstallItem::Action::Scheduled) {
      std::string path = item.text;
      while (!path.empty() && path.back() == '\\') path.pop_back();
      scheduled.insert(CStdString(path).Folded());
    }
  }
}

bool UninstallPlan::Complete() const {
  return std::none_of(items_.begin(), items_.end(), [](const UninstallItem& item) { return item.staysRecorded; });
}

void UninstallPlan::Record() {
  // The component goes as `remove` takes it; then what stays is put back.
  ComponentRemoval removal(log_, onlyBrand_, qualifier_);
  removal.RemoveComponent(component_);
  PutBack(log_);
}

void UninstallPlan::PutBack(UninstallLog& log) const {
  auto restore = [&](const CStdString& sectionName, const CStdString& key) {
    const IniSection* was = before_->FindSection(sectionName);
    CStdString value;
    if (was == nullptr || !was->GetValue(key, value)) return;
    IniSection* section = log.GetOrAddSection(sectionName);
    if (section != nullptr && !section->HasKey(key)) section->SetValue(key, value);
  };
  std::vector<CStdString> staying;
  std::set<std::string> known;
  for (const UninstallItem& item : items_) {
    if (!item.staysRecorded) continue;
    restore(item.section, item.text);
    if (known.insert(CStdString(item.component).Folded()).second) staying.push_back(item.component);
    // A shared component keeps its marks: it is still shared, and installed by whom it was.
    const CStdString special = CStdString(item.component) + "_Special";
    if (before_->isShared(item.component))
      for (const char* mark : kMarks) restore(special, mark);
  }
  // Every link that led to a component that stays, up to the root, so that
  // the tree still reaches it.
  for (size_t i = 0; i < staying.size(); ++i) {
    for (size_t s = 0; s < before_->GetSectionCount(); ++s) {
      const IniSection* section = before_->GetSection(s);
      CStdString component, suffix, qualifier;
      if (ItemSection(section->GetName(), &component, &suffix, &qualifier)) continue;
      CStdString parent, parentQualifier;
      SectionName::SplitChildKey(section->GetName(), &parent, &parentQualifier);
      for (const CStdString& key : section->Keys()) {
        CStdString child, childQualifier;
        SectionName::SplitChildKey(key, &child, &childQualifier);
        if (!child.EqualsNoCase(staying[i])) continue;
        const IniSection* now = log.FindSection(section->GetName());
        if (now != nullptr && now->HasKey(key)) continue;
        restore(section->GetName(), key);
        if (known.insert(parent.Folded()).second) staying.push_back(parent);
      }
    }
  }
}
