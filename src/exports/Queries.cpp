#include "exports/Queries.h"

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
  for (const CStdString& driver : drivers) {
    CStdString name = driver.substr(0, driver.find('='));
    name.TrimRight();
    result += name;
    result += '\n';
  }
  return result;
}
