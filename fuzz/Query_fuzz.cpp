// Fuzz target: the full load of a query. The input holds up to three files,
// split at the separator line "--8<--": the recording log "CorFiles.usr", the
// consolidated log "CorFiles.ulf" and the legacy file "Corfiles.log" (a part
// that is not there is a file that is not there).
//
// The merged log is loaded once without saving; then the queries run through
// the exports, the first of which consolidates. Each answer must be the one
// the merged log gives, the consolidated log must read back as the merged log
// exactly, and every later query must leave it byte for byte as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CorLog.h"
#include "FuzzHarness.h"
#include "common/CStdString.h"
#include "common/CStdStringList.h"
#include "exports/Brand.h"
#include "ini/IniSection.h"
#include "legacy/OldUnstLog.h"
#include "log/Consolidation.h"
#include "log/UninstallLog.h"

namespace {

const char kSeparator[] = "\n--8<--\n";
const char* const kSources[] = {"CorFiles.usr", "CorFiles.ulf", "Corfiles.log"};
const size_t kMaxNames = 4;

// A component name to ask about: the text before any qualifier, once.
void AddName(std::vector<std::string>& names, const CStdString& text) {
  CStdString name = text.substr(0, text.find(','));
  if (name.empty() || names.size() >= kMaxNames) return;
  for (const std::string& known : names)
    if (name.EqualsNoCase(known)) return;
  names.push_back(name);
}

// The names the queries ask about: "Install" and a few found in the log.
std::vector<std::string> NamesIn(const UninstallLog& log) {
  std::vector<std::string> names{"Install"};
  if (const IniSection* root = log.FindSection(UninstallLog::kRootComponent))
    for (const CStdString& key : root->Keys()) AddName(names, key);
  for (size_t i = 0; i < log.GetSectionCount(); ++i) {
    const IniSection& section = *log.GetSection(i);
    AddName(names, section.GetName());
    if (!section.Keys().empty()) AddName(names, section.Keys().front());
  }
  return names;
}

struct DriverQuery {
  std::string brand;
  int selector;
};

// The driver lists asked for: no brand's first list, a known brand's two
// lists, and the two lists of the qualifier of the first driver list in the log.
std::vector<DriverQuery> DriverQueriesFor(const UninstallLog& log) {
  std::vector<DriverQuery> queries{{"", 0}, {"Corvane", 1}};
  for (size_t i = 0; i < log.GetSectionCount(); ++i) {
    const CStdString& name = log.GetSection(i)->GetName();
    size_t comma = name.find(',');
    if (comma != CStdString::npos && CStdString(name.substr(0, comma)).EqualsNoCase("DriverList_Special")) {
      queries.push_back({name.substr(comma + 1), 1});
      break;
    }
  }
  return queries;
}

// What GetAllDriverNamesEx answers from this log.
std::string DriversIn(UninstallLog& log, const std::string& brand, int selector) {
  CStdStringList drivers(CStdStringList::kUnique);
  // As on a fresh log: an empty qualifier given to SetBrand would leave the
  // one an earlier question set.
  log.ClearBrand();
  log.SetBrand(Brand::GetBrandQualifier(CStdString(brand)));
  log.GetItems(UninstallLog::ItemSpecial, "DriverList", drivers);
  if (selector == 1) log.GetItems(UninstallLog::ItemSpecial, "DriverListNew", drivers);
  std::string text;
  for (const CStdString& driver : drivers) {
    CStdString name = driver.substr(0, driver.find('='));
    name.TrimRight();
    text += name + "\n";
  }
  return text;
}

std::string ExportedDrivers(const std::string& brand, int selector) {
  char* text = GetAllDriverNamesEx(brand.c_str(), selector);
  if (text == nullptr) FuzzHarness::Fail("GetAllDriverNamesEx gave no text");
  std::string result = text;
  CorLogFree(text);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzHarness::StartMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHarness::ClearSystemDirectory();
  const std::vector<std::string> parts = FuzzHarness::Split(data, size, kSeparator);
  for (size_t i = 0; i < parts.size() && i < 3; ++i)
    FuzzHarness::WriteFile(FuzzHarness::SystemPath(kSources[i]), parts[i]);

  // The merged log, as the first query will save it.
  UninstallLog merged;
  Consolidation::Run(merged, Consolidation::Mode::ReadOnly);
  const std::vector<std::string> names = NamesIn(merged);
  const std::vector<DriverQuery> driverQueries = DriverQueriesFor(merged);
  std::vector<int> installed;
  for (const std::string& name : names) installed.push_back(merged.IsComponentInstalled(name, false) ? 1 : 0);
  std::vector<std::string> drivers;
  for (const DriverQuery& query : driverQueries) drivers.push_back(DriversIn(merged, query.brand, query.selector));

  // A legacy file holding a key the log cannot store stays as it is (and its
  // other keys are merged by every query, to the same result).
  OldUnstLog legacy;
  legacy.ReadFile();
  const bool legacyFileStays = legacy.FileMustStay();
  std::string legacyBytes;
  FuzzHarness::ReadFile(FuzzHarness::SystemPath("Corfiles.log"), &legacyBytes);

  const std::string consolidatedPath = FuzzHarness::SystemPath("CorFiles.ulf");
  std::string consolidated;
  for (size_t i = 0; i < names.size(); ++i) {
    int answer = IsInstalled(names[i].c_str());
    if (answer != installed[i])
      FuzzHarness::Fail("IsInstalled(\"" + FuzzHarness::Printable(names[i]) + "\") answered " +
                        std::to_string(answer) + ", the merged log " + std::to_string(installed[i]));
    std::string bytes;
    if (!FuzzHarness::ReadFile(consolidatedPath, &bytes)) FuzzHarness::Fail("no consolidated log after a query");
    if (i == 0) {
      consolidated = bytes;
      for (const char* source : {"CorFiles.usr", "Corfiles.log"}) {
        const std::string path = FuzzHarness::SystemPath(source);
        if (!FuzzHarness::FileExists(path)) continue;
        std::string left;
        if (std::string(source) == "Corfiles.log" && legacyFileStays && FuzzHarness::ReadFile(path, &left) &&
            left == legacyBytes)
          continue;
        FuzzHarness::Fail(std::string(source) + " is still there after the consolidation");
      }
      UninstallLog saved;
      saved.Read(UninstallLog::ConsolidatedLogPath());
      FuzzHarness::RequireSameDocument(merged, saved, "the consolidated log read back");
    } else if (bytes != consolidated) {
      FuzzHarness::Fail("a later query changed the consolidated log: \"" + FuzzHarness::Printable(consolidated) +
                        "\" became \"" + FuzzHarness::Printable(bytes) + "\"");
    }
  }
  for (size_t i = 0; i < driverQueries.size(); ++i) {
    const DriverQuery& query = driverQueries[i];
    std::string answer = ExportedDrivers(query.brand, query.selector);
    if (answer != drivers[i])
      FuzzHarness::Fail("GetAllDriverNamesEx(\"" + FuzzHarness::Printable(query.brand) + "\", " +
                        std::to_string(query.selector) + ") answered \"" + FuzzHarness::Printable(answer) +
                        "\", the merged log \"" + FuzzHarness::Printable(drivers[i]) + "\"");
  }
  std::string last;
  FuzzHarness::ReadFile(consolidatedPath, &last);
  if (last != consolidated)
    FuzzHarness::Fail("a later query changed the consolidated log: \"" + FuzzHarness::Printable(consolidated) +
                      "\" became \"" + FuzzHarness::Printable(last) + "\"");
  return 0;
}
