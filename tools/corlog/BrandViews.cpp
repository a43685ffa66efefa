/*
 * Answers brand questions about a loaded log from memory. Components and QualifiersOf read section
 * names alone, while ForEachItem asks a copy of the log that has the qualifier set, made by For on
 * first use and kept. The name index and the copies are taken once, so a change to the log after
 * that does not show in them.
 */
#include "corlog/BrandViews.h"

#include <unordered_set>

#include "corlog/LogModel.h"
#include "ini/IniSection.h"
#include "log/SectionName.h"

BrandViews::BrandViews(const UninstallLog& log) : log_(log) {}

BrandViews::~BrandViews() = default;

std::unique_ptr<UninstallLog> BrandViews::Copy(const UninstallLog& log) {
  auto copy = std::make_unique<UninstallLog>();
  for (size_t i = 0; i < log.GetSectionCount(); ++i) {
    const IniSection* section = log.GetSection(i);
    auto* duplicate = new IniSection(section->GetName());
    for (const CStdString& key : section->Keys()) {
      CStdString value;
      section->GetValue(key, value);
      duplicate->SetValue(key, value);
    }
    copy->AddSection(duplicate);
  }
  return copy;
}

// Matches earlier qualifiers without regard to case, so a second spelling gets the first copy. The
// reference survives later calls: growing views_ moves the unique_ptrs, not the logs they own.
UninstallLog& BrandViews::For(const CStdString& qualifier) {
  for (auto& view : views_)
    if (view.first.EqualsNoCase(qualifier)) return *view.second;
  std::unique_ptr<UninstallLog> copy = Copy(log_);
  copy->SetBrand(qualifier);
  views_.emplace_back(qualifier, std::move(copy));
  return *views_.back().second;
}

// A section belongs to a component when its name is the component's name and
// one of the suffixes, alone or followed by "," and a qualifier. A suffix
// holds no comma, so each way of reading a name gives another component.
void BrandViews::IndexSections() const {
  if (indexed_) return;
  indexed_ = true;
  for (size_t i = 0; i < log_.GetSectionCount(); ++i) {
    const CStdString& name = log_.GetSection(i)->GetName();
    // Each comma, and the end of the name, is tried as the end of the base. With the suffix
    // "_Files", "App_Files,TARN_ZuzeDU" cut at its comma puts the qualifier "TARN_ZuzeDU" under
    // the folded "App".
    for (size_t end = 0; end <= name.size(); ++end) {
      if (end < name.size() && name[end] != ',') continue;
      const CStdString base = name.substr(0, end);
      for (const CStdString& suffix : SectionName::Suffixes()) {
        if (base.size() < suffix.size() ||
            !CStdString(base.substr(base.size() - suffix.size())).EqualsNoCase(suffix))
          continue;
        Sections& sections = sections_[CStdString(base.substr(0, base.size() - suffix.size())).Folded()];
        // A name that ends in its comma, as "App_Files,", has no qualifier text and adds nothing
        // for that cut.
        if (end == name.size())
          sections.unqualified = true;
        else if (end + 1 < name.size())
          sections.qualifiers.Add(name.substr(end + 1));
      }
    }
  }
}

CStdStringList BrandViews::QualifiersOf(const CStdString& component, bool* unqualified) const {
  IndexSections();
  *unqualified = false;
  auto it = sections_.find(component.Folded());
  if (it == sections_.end()) return CStdStringList(CStdStringList::kUnique);
  *unqualified = it->second.unqualified;
  return it->second.qualifiers;
}

std::vector<CStdString> BrandViews::Components() const {
  std::vector<CStdString> components;
  std::unordered_set<std::string> known;
  for (size_t i = 0; i < log_.GetSectionCount(); ++i) {
    const CStdString& name = log_.GetSection(i)->GetName();
    CStdString base = name.substr(0, name.find(','));
    for (const CStdString& suffix : SectionName::Suffixes()) {
      // The empty suffix would match at once and end the search before a real one is cut off.
      if (suffix.empty() || base.size() < suffix.size()) continue;
      if (CStdString(base.substr(base.size() - suffix.size())).EqualsNoCase(suffix)) {
        base = base.substr(0, base.size() - suffix.size());
        break;
      }
    }
    if (known.insert(base.Folded()).second) components.push_back(base);
  }
  return components;
}

void BrandViews::ForEachItem(const CStdString& component, const CStdString& qualifier, bool shared,
                             const std::function<void(size_t kind, const CStdString& key)>& visit) {
  UninstallLog& view = For(qualifier);
  for (size_t k = 0; k < kItemKindCount; ++k) {
    CStdStringList keys(CStdStringList::kUnique);
    view.GetItems(kItemKinds[k].type, component, keys);
    for (const CStdString& key : keys) {
      // Only the special kind is filtered: a file named "Shared" is still visited.
      if (shared && k == kSpecialKind && (key.EqualsNoCase("Shared") || key.EqualsNoCase("InstalledBy")))
        continue;
      visit(k, key);
    }
  }
}
