#include "corlog/BrandViews.h"

#include <algorithm>

#include "corlog/LogModel.h"
#include "ini/IniSection.h"
#include "log/SectionName.h"

BrandViews::BrandViews(const UninstallLog& log) : log_(log) {}

BrandViews::~BrandViews() = default;

UninstallLog& BrandViews::For(const CStdString& qualifier) {
  for (auto& view : views_)
    if (view.first.EqualsNoCase(qualifier)) return *view.second;
  auto copy = std::make_unique<UninstallLog>();
  for (size_t i = 0; i < log_.GetSectionCount(); ++i) {
    const IniSection* section = log_.GetSection(i);
    auto* duplicate = new IniSection(section->GetName());
    for (const CStdString& key : section->Keys()) {
      CStdString value;
      section->GetValue(key, value);
      duplicate->SetValue(key, value);
    }
    copy->AddSection(duplicate);
  }
  copy->SetBrand(qualifier);
  views_.emplace_back(qualifier, std::move(copy));
  return *views_.back().second;
}

CStdStringList BrandViews::QualifiersOf(const CStdString& component, bool* unqualified) const {
  CStdStringList qualifiers(CStdStringList::kUnique);
  *unqualified = false;
  for (size_t i = 0; i < log_.GetSectionCount(); ++i) {
    bool qualified = false;
    CStdString qualifier;
    if (!SectionName::IsSectionOf(log_.GetSection(i)->GetName(), component, &qualified, &qualifier)) continue;
    if (!qualified)
      *unqualified = true;
    else if (!qualifier.empty())
      qualifiers.Add(qualifier);
  }
  return qualifiers;
}

std::vector<CStdString> BrandViews::Components() const {
  std::vector<CStdString> components;
  for (size_t i = 0; i < log_.GetSectionCount(); ++i) {
    const CStdString& name = log_.GetSection(i)->GetName();
    CStdString base = name.substr(0, name.find(','));
    for (const CStdString& suffix : SectionName::Suffixes()) {
      if (suffix.empty() || base.size() < suffix.size()) continue;
      if (CStdString(base.substr(base.size() - suffix.size())).EqualsNoCase(suffix)) {
        base = base.substr(0, base.size() - suffix.size());
        break;
      }
    }
    bool known = std::any_of(components.begin(), components.end(),
                             [&](const CStdString& c) { return c.EqualsNoCase(base); });
    if (!known) components.push_back(base);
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
      if (shared && k == kSpecialKind && (key.EqualsNoCase("Shared") || key.EqualsNoCase("InstalledBy")))
        continue;
      visit(k, key);
    }
  }
}
