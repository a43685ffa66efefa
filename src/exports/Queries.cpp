#include "exports/Queries.h"

#include <algorithm>

#include "common/CStdStringList.h"
#include "exports/Brand.h"
#include "exports/RecordingCycle.h"
#include "log/UninstallLog.h"

namespace {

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
  CStdStringList drivers(CStdStringList::kUnique);
  log.SetBrand(qualifier);
  log.GetItems(UninstallLog::ItemSpecial, RecordingCycle::kFirstDriverList, drivers);
  if (listSelector == 1) log.GetItems(UninstallLog::ItemSpecial, RecordingCycle::kSecondDriverList, drivers);
  CStdString result;
  size_t size = 0;
  for (const CStdString& driver : drivers) size += driver.size() + 1;
  result.reserve(size);
  // Each name up to its "=", without the white space before it.
  for (const CStdString& driver : drivers) {
    size_t end = std::min(driver.find('='), driver.size());
    while (end > 0 && CStdString::IsSpace(driver[end - 1])) --end;
    result.append(driver, 0, end);
    result += '\n';
  }
  return result;
}
