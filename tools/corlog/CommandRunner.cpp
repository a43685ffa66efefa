#include "corlog/CommandRunner.h"

#include <cstdlib>

#include <string>

#include "common/CStdString.h"
#include "corlog/JsonView.h"
#include "corlog/LogView.h"
#include "corlog/TextView.h"
#include "exports/Brand.h"
#include "exports/Queries.h"
#include "exports/RecordingCycle.h"
#include "diag/DebugLog.h"
#include "log/Consolidation.h"
#include "log/UninstallLog.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "winapi/StandIn.h"
#endif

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

void CommandRunner::Prepare(const ToolOptions& options) {
#ifndef _WIN32
  const char* env = std::getenv("CORLOG_MACHINE");
  if (!options.machine.empty())
    standin::SetMachineRoot(HostPath(options.machine));
  else if (env == nullptr || *env == '\0')
    standin::SetMachineRoot(standin::kDefaultMachineRoot);
#endif
  if (!options.debugLog.empty()) DebugLog::SetFileName(HostPath(options.debugLog).c_str());
}

namespace {

const char* FlawText(TextRefusal::Flaw flaw) {
  switch (flaw) {
    case TextRefusal::Flaw::Empty:
      return "is empty";
    case TextRefusal::Flaw::LineBreak:
      return "holds a line break";
    case TextRefusal::Flaw::Nul:
      return "holds a NUL character";
    case TextRefusal::Flaw::OuterBlanks:
      return "starts or ends with a blank";
    case TextRefusal::Flaw::EqualsSign:
      return "holds \"=\"";
    case TextRefusal::Flaw::CommentStart:
      return "starts with \";\" or \"#\"";
    case TextRefusal::Flaw::Quoted:
      return "is enclosed in double quotes";
    case TextRefusal::Flaw::ReadsAsSection:
      return "would read back as a section line";
    case TextRefusal::Flaw::None:
      break;
  }
  return "cannot be stored";
}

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
    case Reason::LockNotCreated:
      why = LockFailure(result.errorCode());
      break;
    case Reason::Refused:
      why = std::string("refused: ") + RefusedText(result.refused(), std::string(command) == "add-driver") +
            " " + FlawText(result.refusal().flaw());
      break;
    case Reason::LogUnreadable:
      why = "the recording log " + RecordingCycle::ItemLogPath().FullPath() + " cannot be read";
      break;
    case Reason::SaveFailed:
      why = "the recording log " + RecordingCycle::ItemLogPath().FullPath() + " could not be saved (the " +
            result.saveResult().StepName() + " of " + result.saveResult().file + " failed, error code " +
            std::to_string(result.errorCode()) + ")";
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
    case Consolidation::Written::SaveFailed:
      why = "the consolidated log " + UninstallLog::ConsolidatedLogPath().FullPath() + " could not be saved";
      break;
  }
  err << "corlog: " << command << ": " << why << "; answered from the logs as they are, nothing was consolidated\n";
}

int CommandRunner::Show(const ToolOptions& options, std::ostream& out) {
  UninstallLog log;
  // Read under the recording lock, so that no query moves the recording log
  // between the reads; without the lock in time, show what can be read.
  Consolidation::Run(log, Consolidation::Mode::ReadOnly);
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
      return Show(options, out);
    case Command::None:
      break;
  }
  return 0;
}
