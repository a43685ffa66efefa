#include "corlog/CommandRunner.h"

#include <cstdlib>

#include <string>

#include "common/CStdString.h"
#include "corlog/ComponentRemoval.h"
#include "corlog/ItemCheck.h"
#include "corlog/JsonView.h"
#include "corlog/ListView.h"
#include "corlog/LogCatalog.h"
#include "corlog/LogView.h"
#include "corlog/TextView.h"
#include "exports/Brand.h"
#include "exports/Queries.h"
#include "exports/RecordingCycle.h"
#include "diag/DebugLog.h"
#include "legacy/OldUnstLog.h"
#include "log/Consolidation.h"
#include "log/RecordingLock.h"
#include "log/UninstallLog.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "winapi/StandIn.h"
#endif

namespace {

// A merged source that the consolidation had to leave (held by another
// program, or a legacy key with values that could not be read): the next
// query merges it again. Empty when every source is gone or emptied.
std::string SourceLeft() {
  for (const PathObject& path : {UninstallLog::RecordingLogPath(), OldUnstLog().GetFile()}) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.FullPath().c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    FindClose(find);
    if (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0) return path.FullPath();
  }
  // An empty legacy key brings nothing back.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, OldUnstLog::kLegacyKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::string();
  DWORD subkeys = 0;
  DWORD values = 0;
  const LSTATUS status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                          nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (status == ERROR_SUCCESS && subkeys == 0 && values == 0) return std::string();
  return std::string("HKEY_LOCAL_MACHINE\\") + OldUnstLog::kLegacyKey;
}

}  // namespace

std::string CommandRunner::HostPath(const std::string& path) {
#ifndef _WIN32
  // "C:\..." and "\..." name files of the simulated machine; leave them to it.
  const bool windowsPath = (path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\');
  if (!path.empty() && path[0] != '/' && !windowsPath) {
    std::string cwd(4096, '\0');
    if (::getcwd(&cwd[0], cwd.size()) != nullptr) return cwd.c_str() + std::string("/") + path;
  }
#endif
  return path;
}

bool CommandRunner::machineMissing_ = false;

bool CommandRunner::IsReading(ToolOptions::Command command) {
  using Command = ToolOptions::Command;
  return command == Command::Show || command == Command::List || command == Command::Owner ||
         command == Command::Verify;
}

void CommandRunner::Prepare(const ToolOptions& options) {
#ifndef _WIN32
  const char* env = std::getenv("CORLOG_MACHINE");
  std::string root = standin::kDefaultMachineRoot;
  if (!options.machine.empty())
    root = HostPath(options.machine);
  else if (env != nullptr && *env != '\0')
    root = env;
  // A reading command makes no machine: it reads nothing where there is none.
  struct stat info;
  machineMissing_ = IsReading(options.command) && ::stat(root.c_str(), &info) != 0;
  if (machineMissing_) {
    // A diagnostic file of the missing machine would make it; one of the host does not.
    const std::string debugLog = HostPath(options.debugLog);
    if (!debugLog.empty() && debugLog[0] == '/') DebugLog::SetFileName(debugLog.c_str());
    return;
  }
  if (!options.machine.empty() || env == nullptr || *env == '\0') standin::SetMachineRoot(root);
#endif
  if (!options.debugLog.empty()) DebugLog::SetFileName(HostPath(options.debugLog).c_str());
}

namespace {

const char* RefusedText(RecordingResult::Refused which, bool driver) {
  switch (which) {
    case RecordingResult::Refused::Component:
      return "the component";
    case RecordingResult::Refused::BrandQualifier:
      return "the brand";
    case RecordingResult::Refused::Item:
    case RecordingResult::Refused::None:
      break;
  }
  return driver ? "the driver name" : "the item";
}

}  // namespace

std::string CommandRunner::LockFailure(uint32_t errorCode) {
  std::string why = "the log lock could not be created";
#ifndef _WIN32
  // On the stand-in the lock lives in the machine folder: say when that folder is what failed.
  const std::string root = standin::MachineRoot();
  struct stat st;
  if (::stat(root.c_str(), &st) != 0)
    return why + ": the machine folder " + root + " does not exist and could not be made";
  if (!S_ISDIR(st.st_mode)) return why + ": the machine folder " + root + " is not a folder";
  if (::access(root.c_str(), W_OK | X_OK) != 0) return why + ": the machine folder " + root + " cannot be written";
#endif
  return why + " (error code " + std::to_string(errorCode) + ")";
}

int CommandRunner::Recorded(const RecordingResult& result, const char* command, std::ostream& err) {
  using Reason = RecordingResult::Reason;
  std::string why;
  switch (result.reason()) {
    case Reason::Recorded:
      return 0;
    case Reason::NothingToRecord:
      why = "nothing to record: a component link needs a component or a brand";
      break;
    case Reason::LockTimedOut:
      why = "the log lock was not had within 3 seconds";
      break;
    case Reason::LockAbandoned:
      why = "the log lock was abandoned by a process that ended while holding it";
      break;
    case Reason::LockNotCreated:
      why = LockFailure(result.errorCode());
      break;
    case Reason::Refused:
      why = std::string("refused: ") + RefusedText(result.refused(), std::string(command) == "add-driver") +
            " " + result.refusal().Describe();
      break;
    case Reason::LogUnreadable:
      why = "the recording log " + RecordingCycle::ItemLogPath().FullPath() + " cannot be read (" +
            result.failure().Describe() + ")";
      break;
    case Reason::LogIncomplete:
      why = "an interrupted write into the recording log " + RecordingCycle::ItemLogPath().FullPath() +
            " could not be completed (" + result.failure().Describe() + ")";
      break;
    case Reason::SaveFailed:
      why = "the recording log " + RecordingCycle::ItemLogPath().FullPath() + " could not be saved (" +
            result.failure().Describe() + ")";
      break;
  }
  err << "corlog: " << command << ": " << why << "; nothing was recorded\n";
  return 1;
}

void CommandRunner::Consolidated(const Consolidation::Outcome& outcome, const char* command, std::ostream& err) {
  std::string why;
  switch (outcome.written) {
    case Consolidation::Written::Saved:
    case Consolidation::Written::NotAsked:
      return;
    case Consolidation::Written::NoLock:
      why = outcome.lock == RecordingLock::State::NotCreated ? LockFailure(outcome.lockError)
                                                             : "the log lock was not had within 3 seconds";
      break;
    case Consolidation::Written::Unreadable:
      why = "a log exists but cannot be read";
      break;
    case Consolidation::Written::Incomplete:
      why = "an interrupted write into a log could not be completed";
      break;
    case Consolidation::Written::SaveFailed:
      why = "the consolidated log " + UninstallLog::ConsolidatedLogPath().FullPath() + " could not be saved";
      break;
  }
  err << "corlog: " << command << ": " << why << "; answered from the logs as they are, nothing was consolidated\n";
}

bool CommandRunner::LoadForReading(UninstallLog& log, const char* command, std::ostream& err) {
  if (machineMissing_) return false;
  // Read under the recording lock, so that no query moves the recording log
  // between the reads; without the lock in time, read what can be read.
  const Consolidation::Outcome outcome = Consolidation::Run(log, Consolidation::Mode::ReadOnly);
  if (outcome.lock != RecordingLock::State::Held)
    err << "corlog: " << command << ": "
        << (outcome.lock == RecordingLock::State::NotCreated ? LockFailure(outcome.lockError)
                                                              : "the log lock was not had within 3 seconds")
        << "; read from the logs as they are\n";
  // What is shown lacks what the reader could not take: say so.
  for (const FileResult& unread : outcome.unreadable)
    err << "corlog: " << command << ": " << unread.file << " could not be read (" << unread.Describe()
        << "); its content is not shown\n";
  for (const CStdString& file : outcome.fromCopy)
    err << "corlog: " << command << ": " << file
        << " is shown as the complete copy of an interrupted write beside it will make it\n";
  for (const IniFile::ReadReport& report : log.GetReadReports()) {
    if (!report.opened)
      err << "corlog: " << command << ": " << report.file << " could not be read; its content is not shown\n";
    else if (report.skipped > 0)
      err << "corlog: " << command << ": " << report.file << ": " << report.skipped
          << (report.skipped == 1 ? " line" : " lines") << " could not be parsed, the first at line "
          << report.firstSkipped << "; not shown\n";
  }
  return true;
}

int CommandRunner::Show(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  LoadForReading(log, "show", err);
  LogView view(log);
  const CStdString qualifier = Brand::GetBrandQualifier(options.brand);
  LogModel model = view.Build(options.component, options.brandGiven, qualifier);
  if (options.json)
    out << JsonView::Write(model);
  else
    TextView::Write(model, out);
  return 0;
}

int CommandRunner::Run(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  using Command = ToolOptions::Command;
  // Read as the exports read their text arguments.
  const CStdString component(options.component.c_str());
  const CStdString item(options.item.c_str());
  const CStdString brand(options.brand.c_str());
  switch (options.command) {
    case Command::AddFile:
      return Recorded(RecordingCycle::RecordItem(UninstallLog::ItemFile, component, item, CStdString()),
                      "add-file", err);
    case Command::AddDirectory:
      return Recorded(RecordingCycle::RecordItem(UninstallLog::ItemDirectory, component, item, CStdString()),
                      "add-dir", err);
    case Command::AddRegistry:
      return Recorded(RecordingCycle::RecordItem(UninstallLog::ItemRegistry, component, item, CStdString()),
                      "add-reg", err);
    case Command::AddKey:
      return Recorded(
          RecordingCycle::RecordItem(UninstallLog::ItemWholeRegistryKey, component, item, CStdString()),
          "add-key", err);
    case Command::Add:
      return Recorded(RecordingCycle::RecordAnyItem(component, item, options.type, brand), "add", err);
    case Command::AddDriver:
      return Recorded(RecordingCycle::RecordDriverName(component, brand, options.newList ? 1 : 0), "add-driver",
                      err);
    case Command::Installed: {
      Consolidation::Outcome outcome{};
      const bool installed = Queries::IsInstalled(options.component.c_str(), &outcome);
      Consolidated(outcome, "installed", err);
      out << (installed ? "yes" : "no") << "\n";
      return installed ? 0 : 1;
    }
    case Command::Drivers: {
      Consolidation::Outcome outcome{};
      const CStdString names = Queries::DriverNames(brand, options.newList ? 1 : 0, &outcome);
      Consolidated(outcome, "drivers", err);
      out << names;
      return 0;
    }
    case Command::Show:
      return Show(options, out, err);
    case Command::Remove:
      return Remove(options, out, err);
    case Command::Owner:
      return Owner(options, out, err);
    case Command::List:
      return List(options, out, err);
    case Command::Verify:
      return Verify(options, out, err);
    case Command::None:
      break;
  }
  return 0;
}

int CommandRunner::Remove(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  const CStdString component(options.component);
  if (LogCatalog::IsBookkeeping(component)) {
    err << "corlog: remove: \"" << options.component
        << "\" is part of the log itself (the root or a driver list); use --driver for drivers\n";
    return 2;
  }
  // One hold of the lock from the consolidation to the save, so that no
  // recording falls between them.
  RecordingLock lock;
  if (!lock.held()) {
    err << "corlog: remove: "
        << (lock.state() == RecordingLock::State::TimedOut ? "the log lock was not had within 3 seconds"
                                                            : "the log lock could not be created")
        << "; nothing was removed\n";
    return 1;
  }
  int status = RemoveLocked(options, out, err);
  lock.Release();
  return status;
}

int CommandRunner::RemoveLocked(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  // A dry run reads as the next query would consolidate, and writes nothing.
  UninstallLog log;
  const Consolidation::Outcome loaded =
      Consolidation::Run(log, options.dryRun ? Consolidation::Mode::ReadOnly : Consolidation::Mode::Commit);
  if (!options.dryRun && loaded.written != Consolidation::Written::Saved) {
    err << "corlog: remove: the log could not be consolidated (a log file cannot be read or "
        << UninstallLog::ConsolidatedLogPath().FullPath() << " cannot be written); nothing was removed\n";
    return 1;
  }
  // What stays of a source would come back with the next query.
  const std::string left = options.dryRun ? std::string() : SourceLeft();
  if (!left.empty()) {
    err << "corlog: remove: " << left
        << " stays after the consolidation (in use, or not wholly read), so the next query would merge it again;"
           " nothing was removed\n";
    return 1;
  }
  const CStdString qualifier = Brand::GetBrandQualifier(options.brand);
  ComponentRemoval removal(log, options.brandGiven, qualifier);
  bool removed = removal.RemoveComponent(options.component);
  for (const std::string& driver : options.drivers) removed = removal.RemoveDriver(driver) || removed;
  for (const std::string& line : removal.Lines()) out << (options.dryRun ? "would remove: " : "removed: ") << line << "\n";
  if (!removed) {
    err << "corlog: remove: the log holds nothing of \"" << options.component << "\"";
    if (options.brandGiven) err << " under brand " << TextView::BrandName(qualifier);
    err << "; nothing was removed\n";
    return 1;
  }
  if (options.dryRun) {
    out << "dry run: the log was not changed\n";
    return 0;
  }
  if (!log.SaveConsolidated()) {
    err << "corlog: remove: " << UninstallLog::ConsolidatedLogPath().FullPath()
        << " could not be written; nothing was removed\n";
    return 1;
  }
  return 0;
}

int CommandRunner::Owner(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  LoadForReading(log, "owner", err);
  const std::vector<CatalogEntry> entries = LogCatalog::Build(log);
  int status = 0;
  for (const std::string& wanted : options.items) {
    bool found = false;
    for (const CatalogEntry& entry : entries) {
      for (const CatalogGroup& group : entry.groups) {
        for (const CatalogItem& item : group.items) {
          if (!CStdString(item.text).EqualsNoCase(wanted)) continue;
          out << entry.name;
          if (!group.qualifier.empty()) out << " (brand " << TextView::BrandName(group.qualifier) << ")";
          out << ": " << kItemKinds[item.kind].singular << " " << item.text << "\n";
          found = true;
        }
      }
    }
    if (!found) {
      err << "corlog: owner: no component recorded \"" << wanted << "\"\n";
      status = 1;
    }
  }
  return status;
}

int CommandRunner::List(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  LoadForReading(log, "list", err);
  const std::vector<CatalogEntry> entries = LogCatalog::Build(log);
  if (options.json)
    out << ListView::Json(entries);
  else
    ListView::Text(entries, out);
  return 0;
}

int CommandRunner::Verify(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  LoadForReading(log, "verify", err);
  const std::vector<CatalogEntry> entries = LogCatalog::Build(log);
  std::vector<const CatalogEntry*> chosen;
  if (!options.component.empty()) {
    const CatalogEntry* entry = LogCatalog::Find(entries, options.component);
    if (entry == nullptr) {
      err << "corlog: verify: the log holds nothing of \"" << options.component << "\"\n";
      return 1;
    }
    chosen.push_back(entry);
  } else {
    for (const CatalogEntry& entry : entries) chosen.push_back(&entry);
  }
  size_t checked = 0;
  size_t missing = 0;
  for (const CatalogEntry* entry : chosen) {
    for (const CatalogGroup& group : entry->groups) {
      for (const CatalogItem& item : group.items) {
        if (!ItemCheck::Checks(item.kind)) continue;
        ++checked;
        if (ItemCheck::Exists(item.kind, item.text)) continue;
        ++missing;
        out << entry->name;
        if (!group.qualifier.empty()) out << " (brand " << TextView::BrandName(group.qualifier) << ")";
        out << ": missing " << kItemKinds[item.kind].singular << " " << item.text << "\n";
      }
    }
  }
  out << checked << (checked == 1 ? " item" : " items") << " checked, " << missing << " missing\n";
  return missing == 0 ? 0 : 1;
}
