#include "exports/Queries.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/CStdStringList.h"
#include "common/FoldedOrder.h"
#include "exports/Brand.h"
#include "exports/RecordingCycle.h"
#include "log/UninstallLog.h"

namespace {

// The consolidated log a query answers from, handed back for the next query
// when it goes out of scope.
class QueryLog {
 public:
  explicit QueryLog(Consolidation::Outcome* outcome) {
    *outcome = Consolidation::RunForQuery(log_);
  }
  ~QueryLog() { Consolidation::Keep(std::move(log_)); }
  QueryLog(const QueryLog&) = delete;
  QueryLog& operator=(const QueryLog&) = delete;
  UninstallLog& get() { return *log_; }

 private:
  std::unique_ptr<UninstallLog> log_;
};

}  // namespace

bool Queries::IsInstalled(const char* component, Consolidation::Outcome* outcome) {
  Consolidation::Outcome result{};
  QueryLog query(&result);
  UninstallLog& log = query.get();
  if (outcome != nullptr) *outcome = result;
  // What lacks a log that could not be read answers nothing: no is all it can say.
  if (!result.Answered()) return false;
  CStdString name(component);
  return log.IsComponentInstalled(name, false);
}

CStdString Queries::DriverNames(const CStdString& brand, int32_t listSelector, Consolidation::Outcome* outcome) {
  CStdString qualifier = Brand::GetBrandQualifier(brand);
  Consolidation::Outcome consolidated{};
  QueryLog query(&consolidated);
  UninstallLog& log = query.get();
  if (outcome != nullptr) *outcome = consolidated;
  if (!consolidated.Answered()) return CStdString();
  log.SetBrand(qualifier);
  // The names are looked at where the log holds them, then sorted and taken
  // once each as a sorted list of texts takes them: in the library's
  // case-insensitive order, the first list's spelling first.
  // A list the library wrote is already in that order: each list is sorted
  // only from where its order breaks, and the two are merged, which orders
  // them as one stable sort of both would.
  std::vector<std::string_view> names;
  auto take = [&](const char* list) {
    const IniSection* section = log.findSection(UninstallLog::ItemSpecial, list);
    if (section == nullptr) return;
    const size_t start = names.size();
    names.reserve(start + section->GetKeyCount());
    section->ForEach([&](const char* key, size_t keyLength, const char*, size_t) { names.emplace_back(key, keyLength); });
    FoldedOrder::SortFrom(names, start);
    if (start > 0)
      std::inplace_merge(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(start), names.end(),
                         FoldedOrder::Before);
  };
  take(RecordingCycle::kFirstDriverList);
  if (listSelector == 1) take(RecordingCycle::kSecondDriverList);
  CStdString result;
  size_t size = 0;
  for (std::string_view name : names) size += name.size() + 1;
  result.resize(size);
  char* out = &result[0];
  const std::string_view* previous = nullptr;
  for (const std::string_view& name : names) {
    if (previous != nullptr && FoldedOrder::Same(name, *previous)) continue;
    previous = &name;
    // A key holds no "=" and no white space at its ends (a section stores
    // none), so each name goes as it is.
    CStdString::CopyBytes(out, name.data(), name.size());
    out += name.size();
    *out++ = '\n';
  }
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}
