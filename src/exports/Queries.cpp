#include "exports/Queries.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "common/CStdStringList.h"
#include "exports/Brand.h"
#include "exports/RecordingCycle.h"
#include "log/UninstallLog.h"

namespace {

// A key of the log, where the log holds it.
struct Name {
  const char* text;
  size_t length;
};

// CStdString::CompareNoCase on texts without a NUL.
int Compare(const Name& a, const Name& b) { return CStdString::CompareNoCase(a.text, a.length, b.text, b.length); }

void Consolidate(UninstallLog& log, Consolidation::Outcome* outcome) {
  Consolidation::Outcome result = Consolidation::Run(log, Consolidation::Mode::Commit);
  if (outcome != nullptr) *outcome = result;
}

}  // namespace

bool Queries::IsInstalled(const char* component, Consolidation::Outcome* outcome) {
  UninstallLog log;
  Consolidate(log, outcome);
  CStdString name(component);
  return log.IsComponentInstalled(name, false);
}

CStdString Queries::DriverNames(const CStdString& brand, int32_t listSelector, Consolidation::Outcome* outcome) {
  CStdString qualifier = Brand::GetBrandQualifier(brand);
  UninstallLog log;
  Consolidate(log, outcome);
  log.SetBrand(qualifier);
  // The names are looked at where the log holds them, then sorted and taken
  // once each as a sorted list of texts takes them: in the library's
  // case-insensitive order, the first list's spelling first.
  // A list the library wrote is already in that order: each list is sorted
  // only from where its order breaks, and the two are merged, which orders
  // them as one stable sort of both would.
  std::vector<Name> names;
  auto before = [](const Name& a, const Name& b) { return Compare(a, b) < 0; };
  auto take = [&](const char* list) {
    const IniSection* section = log.findSection(UninstallLog::ItemSpecial, list);
    if (section == nullptr) return;
    const auto start = static_cast<std::ptrdiff_t>(names.size());
    names.reserve(names.size() + section->GetKeyCount());
    section->ForEach([&](const char* key, size_t keyLength, const char*, size_t) { names.push_back({key, keyLength}); });
    auto ordered = std::is_sorted_until(names.begin() + start, names.end(), before);
    if (ordered != names.end()) {
      std::stable_sort(ordered, names.end(), before);
      std::inplace_merge(names.begin() + start, ordered, names.end(), before);
    }
    if (start > 0) std::inplace_merge(names.begin(), names.begin() + start, names.end(), before);
  };
  take(RecordingCycle::kFirstDriverList);
  if (listSelector == 1) take(RecordingCycle::kSecondDriverList);
  CStdString result;
  size_t size = 0;
  for (const Name& name : names) size += name.length + 1;
  result.resize(size);
  char* out = &result[0];
  const Name* previous = nullptr;
  for (const Name& name : names) {
    if (previous != nullptr && CStdString::EqualsNoCase(name.text, name.length, previous->text, previous->length))
      continue;
    previous = &name;
    // A key holds no "=" and no white space at its ends (a section stores
    // none), so each name goes as it is.
    CStdString::CopyBytes(out, name.text, name.length);
    out += name.length;
    *out++ = '\n';
  }
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}
