#include "exports/Queries.h"

#include <memory>
#include <utility>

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

char* Queries::DriverNames(const CStdString& brand, int32_t listSelector, const DriverNameText::Room& room,
                          Consolidation::Outcome* outcome) {
  CStdString qualifier = Brand::GetBrandQualifier(brand);
  Consolidation::Outcome consolidated{};
  QueryLog query(&consolidated);
  UninstallLog& log = query.get();
  if (outcome != nullptr) *outcome = consolidated;
  if (!consolidated.Answered()) return nullptr;
  log.SetBrand(qualifier);
  const IniSection* first = log.findSection(UninstallLog::ItemSpecial, RecordingCycle::kFirstDriverList);
  const IniSection* second =
      listSelector == 1 ? log.findSection(UninstallLog::ItemSpecial, RecordingCycle::kSecondDriverList) : nullptr;
  return DriverNameText::Write(first, second, room);
}

CStdString Queries::DriverNames(const CStdString& brand, int32_t listSelector, Consolidation::Outcome* outcome) {
  CStdString names;
  // The room holds the NUL too, which the string then lets go.
  auto room = [&](size_t size) {
    names.resize(size + 1);
    return &names[0];
  };
  if (DriverNames(brand, listSelector, room, outcome) != nullptr) names.pop_back();
  return names;
}
