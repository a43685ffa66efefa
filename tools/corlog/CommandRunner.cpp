#include "corlog/CommandRunner.h"

#include <cstdlib>

#include "CorLog.h"
#include "common/CStdString.h"
#include "corlog/JsonView.h"
#include "corlog/LogView.h"
#include "corlog/TextView.h"
#include "exports/Brand.h"
#include "diag/DebugLog.h"
#include "log/Consolidation.h"
#include "log/UninstallLog.h"

#ifndef _WIN32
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

int CommandRunner::Recorded(int result, const char* command, std::ostream& err) {
  if (result != 0) return 0;
  err << "corlog: " << command << ": the log lock was not had within 3 seconds; nothing was recorded\n";
  return 1;
}

int CommandRunner::Show(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  // Read under the recording lock, so that no query moves the recording log
  // between the reads; without the lock in time, show what can be read.
  Consolidation::Run(log, Consolidation::Mode::ReadOnly);
  // What is shown lacks what the reader could not take: say so.
  for (const IniFile::ReadReport& report : log.GetReadReports()) {
    if (!report.opened)
      err << "corlog: show: " << report.file << " could not be read; its content is not shown\n";
    else if (report.skipped > 0)
      err << "corlog: show: " << report.file << ": " << report.skipped
          << (report.skipped == 1 ? " line" : " lines") << " could not be parsed, the first at line "
          << report.firstSkipped << "; not shown\n";
  }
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
  const char* component = options.component.c_str();
  const char* item = options.item.c_str();
  const char* brand = options.brand.c_str();
  switch (options.command) {
    case Command::AddFile:
      return Recorded(AddFile(component, item), "add-file", err);
    case Command::AddDirectory:
      return Recorded(AddDirectory(component, item), "add-dir", err);
    case Command::AddRegistry:
      return Recorded(AddRegistry(component, item), "add-reg", err);
    case Command::AddKey:
      return Recorded(AddWholeRegistryKey(component, item), "add-key", err);
    case Command::Add:
      return Recorded(AddAnyItem(component, item, options.type, brand), "add", err);
    case Command::AddDriver:
      return Recorded(AddDriverNameEx(component, brand, options.newList ? 1 : 0), "add-driver", err);
    case Command::Installed: {
      const bool installed = IsInstalled(component) == 1;
      out << (installed ? "yes" : "no") << "\n";
      return installed ? 0 : 1;
    }
    case Command::Drivers: {
      char* names = GetAllDriverNamesEx(brand, options.newList ? 1 : 0);
      if (names == nullptr) {
        err << "corlog: drivers: the library gave no answer\n";
        return 1;
      }
      out << names;
      CorLogFree(names);
      return 0;
    }
    case Command::Show:
      return Show(options, out, err);
    case Command::None:
      break;
  }
  return 0;
}
