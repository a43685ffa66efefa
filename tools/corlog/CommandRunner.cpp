/*
 * Carries out one parsed ToolOptions value and turns the outcome into an exit status, with answers
 * on out and explanations on err. Prepare settles the machine folder and the diagnostic file, and
 * comes first because the later folder checks read the root it stored; Run then picks the command.
 * Recording commands hand their entries to RecordingCycle and have Recorded word the result. Show,
 * list, owner and verify load the log through LoadForReading and stop unless it was wholly read,
 * while installed and drivers ask Queries and check the outcome before answering. Remove and
 * uninstall hold one RecordingLock while the log is consolidated, changed in memory and saved.
 */
#include "corlog/CommandRunner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "common/CStdString.h"
#include "corlog/ComponentRemoval.h"
#include "corlog/ExitStatus.h"
#include "corlog/ItemCheck.h"
#include "corlog/JsonView.h"
#include "corlog/ListView.h"
#include "corlog/QueryView.h"
#include "corlog/RemovalView.h"
#include "corlog/VerifyView.h"
#include "corlog/OwnerSearch.h"
#include "corlog/OwnerView.h"
#include "corlog/LogCatalog.h"
#include "corlog/ListEntries.h"
#include "corlog/ListFile.h"
#include "corlog/LogView.h"
#include "corlog/TextView.h"
#include "corlog/UninstallPlan.h"
#include "corlog/UninstallView.h"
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
  // The two files are looked at before the legacy key, and the first source that still holds
  // something is returned, so the caller's message names one source even when several are left.
  for (const PathObject& path : {UninstallLog::RecordingLogPath(), OldUnstLog().GetFile()}) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path.FullPath().c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    FindClose(find);
    // Both halves of the size count: a file of exactly 4 GiB has a low half of 0 and a high half
    // of 1, and must not pass for empty.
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
  // Only a successful query that counts no subkeys and no values clears the key. When the query
  // itself fails the content is unknown, so the key is reported as left.
  if (status == ERROR_SUCCESS && subkeys == 0 && values == 0) return std::string();
  return std::string("HKEY_LOCAL_MACHINE\\") + OldUnstLog::kLegacyKey;
}

}  // namespace

// Makes a relative host path absolute: "logs/a.txt" in the folder /home/u becomes
// "/home/u/logs/a.txt". Empty paths, paths that start with a slash and Windows paths come back
// unchanged, and so does a relative path when the current folder cannot be had. On Windows nothing
// is changed.
std::string CommandRunner::HostPath(const std::string& path) {
#ifndef _WIN32
  // "C:\..." and "\..." name files of the simulated machine; leave them to it.
  const bool windowsPath = (path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\');
  if (!path.empty() && path[0] != '/' && !windowsPath) {
    std::string cwd(4096, '\0');
    // The buffer keeps its length of 4096 after getcwd, so c_str() is used to cut it at the
    // terminating zero; appending to cwd itself would leave zero bytes in the middle of the path.
    if (::getcwd(&cwd[0], cwd.size()) != nullptr) return cwd.c_str() + std::string("/") + path;
  }
#endif
  return path;
}

// Both values are set by Prepare, in builds other than Windows, and belong to the class and not to
// one run. MachineUnreadable reads machineRoot_, so it would test an empty path if Prepare had not
// run.
bool CommandRunner::machineMissing_ = false;
std::string CommandRunner::machineRoot_;

// Installed and Drivers are not among these although they only answer a question: their queries
// may also try to save a consolidated log, as the outcomes handled in Answered show.
bool CommandRunner::IsReading(ToolOptions::Command command) {
  using Command = ToolOptions::Command;
  return command == Command::Show || command == Command::List || command == Command::Owner ||
         command == Command::Verify;
}

// The machine folder is taken from the option first, then from a non-empty CORLOG_MACHINE, then
// from the default. Only the option goes through HostPath: "m" given in /home/u means /home/u/m,
// while the value of the variable is used as it stands.
void CommandRunner::Prepare(const ToolOptions& options) {
#ifndef _WIN32
  const char* env = std::getenv("CORLOG_MACHINE");
  std::string root = standin::kDefaultMachineRoot;
  if (!options.machine.empty())
    root = HostPath(options.machine);
  else if (env != nullptr && *env != '\0')
    root = env;
  machineRoot_ = root;
  // A reading command makes no machine: there is nothing to read where there is none.
  struct stat info;
  // The test on the command comes first, so for a command that may create the folder its absence
  // is not recorded here. A stat that fails for another reason than absence also counts;
  // MachineUnreadable tells the reasons apart later.
  machineMissing_ = IsReading(options.command) && ::stat(root.c_str(), &info) != 0;
  if (machineMissing_) {
    // A diagnostic file of the missing machine would make it; one of the host does not.
    const std::string debugLog = HostPath(options.debugLog);
    // After HostPath a relative host name starts with a slash and is accepted, while a name such
    // as "C:\d.log" still starts with its drive letter and is passed over, because it lies inside
    // the simulated machine.
    if (!debugLog.empty() && debugLog[0] == '/') DebugLog::SetFileName(debugLog.c_str());
    // Leaves before SetMachineRoot. The command still reaches its own folder check, which reports
    // the problem and gives the exit status.
    return;
  }
  if (!options.machine.empty() || env == nullptr || *env == '\0') standin::SetMachineRoot(root);
#endif
  // Stays after the root has been set, since a Windows-style name is left to the simulated machine
  // and so depends on which folder that machine is.
  if (!options.debugLog.empty()) DebugLog::SetFileName(HostPath(options.debugLog).c_str());
}

namespace {

// Gives the words for the argument that was refused. The item slot holds a driver name when a
// driver is being recorded, so that case is worded by the flag and not by the enum value.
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

// Checks the machine folder in the order exists, is a folder, can be written, so that the message
// names the first thing that is wrong. The error code is used only when the folder passes all
// three, and on Windows, where these checks are not built.
std::string CommandRunner::LockFailure(uint32_t errorCode) {
  std::string why = "the log lock could not be created";
#ifndef _WIN32
  // On the stand-in the lock lives in the machine folder: say when that folder is what failed.
  const std::string root = standin::MachineRoot();
  struct stat st;
  if (::stat(root.c_str(), &st) != 0)
    return why + ": the machine folder " + root + " does not exist and could not be made";
  if (!S_ISDIR(st.st_mode)) return why + ": the machine folder " + root + " is not a folder";
  // Creating a file in a folder needs both the right to write it and the right to search it, hence
  // the two flags.
  if (::access(root.c_str(), W_OK | X_OK) != 0) return why + ": the machine folder " + root + " cannot be written";
#endif
  return why + " (error code " + std::to_string(errorCode) + ")";
}

// Held gives an empty text, as there is nothing to explain. createError matters only for
// NotCreated, which is why Recorded can pass 0 for the other states.
std::string CommandRunner::LockNotHad(RecordingLock::State state, uint32_t createError) {
  switch (state) {
    case RecordingLock::State::Held:
      break;
    case RecordingLock::State::TimedOut:
      return "the log lock was not had within 3 seconds";
    case RecordingLock::State::Abandoned:
      return "the log lock was abandoned by a process that ended while holding it";
    case RecordingLock::State::NotCreated:
      return LockFailure(createError);
  }
  return std::string();
}

int CommandRunner::LockStatus(RecordingLock::State state) {
  // A lock that cannot be made at all is the machine failing (on the
  // stand-in its folder); waiting longer would not help.
  return state == RecordingLock::State::NotCreated ? ExitStatus::kFileFailed : ExitStatus::kLockNotHad;
}

// An empty result means that the folder can be used. On Windows the checks are not built and the
// result is empty each time, so MachineReadable lets the command go on there.
std::string CommandRunner::MachineUnreadable() {
#ifndef _WIN32
  const std::string folder = "the machine folder " + machineRoot_;
  struct stat st;
  if (::stat(machineRoot_.c_str(), &st) != 0) {
    // Absence gets its own wording; any other failure of stat, such as a parent folder that may
    // not be searched, is given with the system's text.
    if (errno == ENOENT) return folder + " does not exist";
    return folder + " cannot be read (" + std::strerror(errno) + ")";
  }
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  // Reading needs the right to list the folder and the right to reach the files in it. The right
  // to write is not asked for, unlike in LockFailure.
  if (::access(machineRoot_.c_str(), R_OK | X_OK) != 0)
    return folder + " cannot be read (" + std::strerror(errno) + ")";
#endif
  return std::string();
}

// Writes the whole message when it answers false, so callers only have to return kFileFailed.
// consequence closes the line, as in "corlog: show: the machine folder /m does not exist; nothing
// is shown".
bool CommandRunner::MachineReadable(const char* command, const char* consequence, std::ostream& err) {
  const std::string unusable = MachineUnreadable();
  if (unusable.empty()) return true;
  err << "corlog: " << command << ": " << unusable << "; " << consequence << "\n";
  return false;
}

// Turns a recording result into an exit status and, unless it was recorded, one line on err. where
// names the place in a list and is empty for a single entry; driver says that the refused entry
// was a driver name.
int CommandRunner::Recorded(const RecordingResult& result, const char* command, std::ostream& err,
                            const std::string& where, bool driver) {
  using Reason = RecordingResult::Reason;
  std::string why;
  // This is the status of the three reasons that concern the log file, which do not set one. The
  // other failures replace it below, so a new reason that is not a file failure has to set its
  // own.
  int status = ExitStatus::kFileFailed;
  switch (result.reason()) {
    case Reason::Recorded:
      return ExitStatus::kDone;
    case Reason::NothingToRecord:
      // The DLL answers 1 for it, but nothing is in the log: left undone.
      why = "nothing to record: a component link needs a component or a brand";
      status = ExitStatus::kNo;
      break;
    case Reason::LockTimedOut:
      why = LockNotHad(RecordingLock::State::TimedOut, 0);
      status = ExitStatus::kLockNotHad;
      break;
    case Reason::LockAbandoned:
      why = LockNotHad(RecordingLock::State::Abandoned, 0);
      status = ExitStatus::kLockNotHad;
      break;
    case Reason::LockNotCreated:
      why = LockFailure(result.errorCode());
      status = LockStatus(RecordingLock::State::NotCreated);
      break;
    case Reason::Refused:
      why = (where.empty() ? std::string() : where + ": ") + "refused: " +
            RefusedText(result.refused(), driver || std::string(command) == "add-driver") + " " +
            result.refusal().Describe();
      status = ExitStatus::kRefused;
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
  return status;
}

// Records a whole list in one call to RecordAll. A list that cannot be read or turned into entries
// is refused before that call, so a mistake on its last line leaves the earlier lines unrecorded
// too.
int CommandRunner::RecordList(const ToolOptions& options, const char* command, std::ostream& err) {
  // The whole list is read and checked before the cycle takes the lock.
  std::vector<ListFile::Line> lines;
  std::vector<RecordingCycle::Entry> entries;
  std::string error;
  const std::string listName = ListFile::NameOf(options.from);
  if (!ListFile::Read(options.from, lines, error) ||
      !ListEntries::Make(options, lines, listName, entries, error)) {
    err << "corlog: " << command << ": " << error << "; nothing was recorded\n";
    return ExitStatus::kRefused;
  }
  // A list of comments only asks for nothing, and nothing is done.
  if (entries.empty()) return ExitStatus::kDone;
  size_t refused = 0;
  const RecordingResult result = RecordingCycle::RecordAll(entries, &refused);
  // refused is meaningful only for a refusal; with other reasons it may still be the initial 0,
  // which would blame the first line wrongly.
  if (result.reason() != RecordingResult::Reason::Refused) return Recorded(result, command, err);
  return Recorded(result, command, err, "line " + std::to_string(lines[refused].number) + " of " + listName,
                  entries[refused].driver);
}

// Decides whether an answer may be given at all. An unreadable log makes it false; a consolidation
// that could not be written leaves it true, with a warning on err and the same reason in note.
// note may be null, and is left untouched when there is nothing to warn about, so an empty string
// means no warning.
bool CommandRunner::Answered(const Consolidation::Outcome& outcome, const char* command, std::ostream& err,
                             std::string* note) {
  // What lacks a log that could not be read answers nothing, not even "no".
  if (!outcome.Answered()) {
    for (const FileResult& unread : outcome.unreadable)
      err << "corlog: " << command << ": " << unread.file << " could not be read (" << unread.Describe()
          << "); nothing was answered\n";
    return false;
  }
  std::string why;
  switch (outcome.written) {
    case Consolidation::Written::Saved:
    case Consolidation::Written::NotAsked:
      return true;
    case Consolidation::Written::NoLock:
      why = LockNotHad(outcome.lock, outcome.lockError);
      break;
    case Consolidation::Written::Unreadable:
      why = "a log exists but cannot be read";
      break;
    case Consolidation::Written::Incomplete:
      why = "an interrupted write into a log could not be completed (" + outcome.failure.Describe() + ")";
      break;
    case Consolidation::Written::SaveFailed:
      why = "the consolidated log " + UninstallLog::ConsolidatedLogPath().FullPath() + " could not be saved (" +
            outcome.failure.Describe() + ")";
      break;
  }
  err << "corlog: " << command << ": " << why << "; answered from the logs as they are, nothing was consolidated\n";
  if (note != nullptr) *note = why;
  return true;
}

// Fills log and returns kDone only when no log failed to be read; callers must not use log after
// any other status. Not having the lock and lines that could not be parsed are reported on err but
// do not change the status.
int CommandRunner::LoadForReading(UninstallLog& log, const char* command, std::ostream& err) {
  // Only the commands that record make a machine folder; one that is not
  // there, or cannot be read, holds no log to show.
  if (!MachineReadable(command, "nothing is shown", err)) return ExitStatus::kFileFailed;
  // Read under the recording lock, so that no query moves the recording log
  // between the reads; without the lock in time, read what can be read.
  const Consolidation::Outcome outcome = Consolidation::Run(log, Consolidation::Mode::ReadOnly);
  if (outcome.lock != RecordingLock::State::Held)
    err << "corlog: " << command << ": " << LockNotHad(outcome.lock, outcome.lockError)
        << "; read from the logs as they are\n";
  // Without one of the logs the rest would show a different log: nothing is
  // shown then.
  int status = ExitStatus::kDone;
  // The loop does not stop at the first unread log, so one run names them all.
  for (const FileResult& unread : outcome.unreadable) {
    err << "corlog: " << command << ": " << unread.file << " could not be read (" << unread.Describe()
        << "); nothing is shown\n";
    status = ExitStatus::kFileFailed;
  }
  for (const CStdString& file : outcome.fromCopy)
    err << "corlog: " << command << ": " << file
        << " is shown as the complete copy of an interrupted write beside it will make it\n";
  // These reports come from the log object and cover what the outcome does not: a file that could
  // not be opened fails the command, while skipped lines only lead to a note, and the rest of that
  // file is still shown.
  for (const IniFile::ReadReport& report : log.GetReadReports()) {
    if (!report.opened) {
      err << "corlog: " << command << ": " << report.file << " could not be read (error code " << report.error
          << "); nothing is shown\n";
      status = ExitStatus::kFileFailed;
    } else if (report.skipped > 0) {
      err << "corlog: " << command << ": " << report.file << ": " << report.skipped
          << (report.skipped == 1 ? " line" : " lines") << " could not be parsed, the first at line "
          << report.firstSkipped << "; not shown\n";
    }
  }
  return status;
}

int CommandRunner::NotInLog(const char* command, const std::string& component, std::ostream& err) {
  err << "corlog: " << command << ": no component \"" << component << "\" in the log\n";
  return ExitStatus::kNo;
}

int CommandRunner::Show(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  const int loaded = LoadForReading(log, "show", err);
  if (loaded != ExitStatus::kDone) return loaded;
  // A name the log does not hold is a mistake, not an empty component: the
  // root itself is always there to show.
  if (!options.component.empty() && !CStdString(options.component).EqualsNoCase(UninstallLog::kRootComponent) &&
      LogCatalog::Find(LogCatalog::Build(log), options.component) == nullptr)
    return NotInLog("show", options.component, err);
  LogView view(log);
  // The qualifier alone does not tell whether a brand was asked for, so brandGiven is passed
  // beside it; the removal and uninstall code below does the same.
  const CStdString qualifier = Brand::GetBrandQualifier(options.brand);
  LogModel model = view.Build(options.component, options.brandGiven, qualifier);
  if (options.json)
    out << JsonView::Write(model);
  else
    TextView::Write(model, out);
  return ExitStatus::kDone;
}

// Runs the chosen command and returns its exit status. For the add commands a list given in
// options.from takes precedence, and the component and item of the command line are then not
// recorded by the single-entry call; Record works from a list only.
int CommandRunner::Run(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  using Command = ToolOptions::Command;
  // Read as the exports read their text arguments.
  const CStdString component(options.component.c_str());
  const CStdString item(options.item.c_str());
  const CStdString brand(options.brand.c_str());
  switch (options.command) {
    case Command::AddFile:
      if (!options.from.empty()) return RecordList(options, "add-file", err);
      return Recorded(RecordingCycle::RecordItem(UninstallLog::ItemFile, component, item, CStdString()),
                      "add-file", err);
    case Command::AddDirectory:
      if (!options.from.empty()) return RecordList(options, "add-dir", err);
      return Recorded(RecordingCycle::RecordItem(UninstallLog::ItemDirectory, component, item, CStdString()),
                      "add-dir", err);
    case Command::AddRegistry:
      if (!options.from.empty()) return RecordList(options, "add-reg", err);
      return Recorded(RecordingCycle::RecordItem(UninstallLog::ItemRegistry, component, item, CStdString()),
                      "add-reg", err);
    case Command::AddKey:
      if (!options.from.empty()) return RecordList(options, "add-key", err);
      return Recorded(
          RecordingCycle::RecordItem(UninstallLog::ItemWholeRegistryKey, component, item, CStdString()),
          "add-key", err);
    case Command::Add:
      if (!options.from.empty()) return RecordList(options, "add", err);
      return Recorded(RecordingCycle::RecordAnyItem(component, item, options.type, brand), "add", err);
    case Command::AddDriver:
      if (!options.from.empty()) return RecordList(options, "add-driver", err);
      return Recorded(RecordingCycle::RecordDriverName(component, brand, options.newList ? 1 : 0), "add-driver",
                      err);
    case Command::Record:
      return RecordList(options, "record", err);
    case Command::Installed: {
      if (!MachineReadable("installed", "nothing was answered", err)) return ExitStatus::kFileFailed;
      Consolidation::Outcome outcome{};
      const bool installed = Queries::IsInstalled(options.component.c_str(), &outcome);
      std::string note;
      // The outcome is checked before installed is used: with a log unread, false could merely
      // mean that the record was not seen, and "no" would be a wrong answer.
      if (!Answered(outcome, "installed", err, &note)) return ExitStatus::kFileFailed;
      if (options.json)
        out << QueryView::Installed(options.component, installed, note);
      else if (!options.quiet)
        out << (installed ? "yes" : "no") << "\n";
      // The status carries the answer even when quiet keeps the text back. JSON output is written
      // regardless of quiet.
      return installed ? ExitStatus::kDone : ExitStatus::kNo;
    }
    case Command::Drivers: {
      if (!MachineReadable("drivers", "nothing was answered", err)) return ExitStatus::kFileFailed;
      Consolidation::Outcome outcome{};
      const CStdString names = Queries::DriverNames(brand, options.newList ? 1 : 0, &outcome);
      std::string note;
      if (!Answered(outcome, "drivers", err, &note)) return ExitStatus::kFileFailed;
      if (options.json) {
        // One name a line, each ending with its line feed.
        std::vector<std::string> drivers;
        // For "a\nb\n" the first pass finds the line feed at 1 and takes "a", the second starts at
        // 2, finds 3 and takes "b", and the third starts at 4, finds none and ends. An empty text
        // gives no drivers, and text after the last line feed would not be taken.
        for (size_t start = 0, end; (end = names.find('\n', start)) != std::string::npos; start = end + 1)
          drivers.push_back(names.substr(start, end - start));
        out << QueryView::Drivers(Brand::GetBrandQualifier(brand), options.newList, drivers, note);
      } else {
        out << names;
      }
      return ExitStatus::kDone;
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
    case Command::Uninstall:
      return Uninstall(options, out, err);
    case Command::None:
      break;
  }
  return ExitStatus::kDone;
}

int CommandRunner::Remove(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  const CStdString component(options.component);
  // Checked before the lock is asked for, so a refused name costs no waiting and changes nothing.
  if (LogCatalog::IsBookkeeping(component)) {
    err << "corlog: remove: \"" << options.component
        << "\" is part of the log itself (the root or a driver list); use --driver for drivers\n";
    return ExitStatus::kRefused;
  }
  // One hold of the lock from the consolidation to the save, so that no
  // recording falls between them.
  RecordingLock lock;
  // A dry run needs the lock as well, so that what it shows is not disturbed by a recording in
  // between.
  if (!lock.held()) {
    err << "corlog: remove: " << LockNotHad(lock.state(), lock.createError()) << "; nothing was removed\n";
    return LockStatus(lock.state());
  }
  int status = RemoveLocked(options, out, err);
  lock.Release();
  return status;
}

// Loads log for remove and uninstall, whose callers hold the lock. kDone means that every log was
// read and, unless it is a dry run, that the consolidated log was saved and no merged source is
// left; with any other status the reason is already on err and the caller must stop.
int CommandRunner::ConsolidateForChange(UninstallLog& log, const char* command, bool dryRun, std::ostream& err) {
  // A dry run reads as the next query would consolidate, and writes nothing.
  const Consolidation::Outcome loaded =
      Consolidation::Run(log, dryRun ? Consolidation::Mode::ReadOnly : Consolidation::Mode::Commit);
  // Without one of the logs the rest is not the log: removing from it would
  // decide on a different log (and a dry run would show that).
  if (!loaded.unreadable.empty()) {
    for (const FileResult& unread : loaded.unreadable)
      err << "corlog: " << command << ": " << unread.file << " could not be read (" << unread.Describe()
          << "); nothing was removed\n";
    return ExitStatus::kFileFailed;
  }
  // A dry run reads only, so it has no save to check, and SourceLeft is not asked either: sources
  // that are still there are expected then.
  if (!dryRun && loaded.written != Consolidation::Written::Saved) {
    std::string why;
    int status = ExitStatus::kFileFailed;
    // Saved cannot get here because of the condition above; it is listed so that the switch names
    // the values of the enum.
    switch (loaded.written) {
      case Consolidation::Written::NoLock:  // held above: only when the lock failed again inside
        why = LockNotHad(loaded.lock, loaded.lockError);
        status = LockStatus(loaded.lock);
        break;
      case Consolidation::Written::Incomplete:
        why = "an interrupted write into a log could not be completed (" + loaded.failure.Describe() + ")";
        break;
      case Consolidation::Written::SaveFailed:
        why = "the consolidated log " + UninstallLog::ConsolidatedLogPath().FullPath() + " could not be saved (" +
              log.LastWriteResult().Describe() + ")";
        break;
      case Consolidation::Written::Unreadable:
      case Consolidation::Written::Saved:
      case Consolidation::Written::NotAsked:
        why = "a log exists but cannot be read";
        break;
    }
    err << "corlog: " << command << ": the log could not be consolidated: " << why << "; nothing was removed\n";
    return status;
  }
  // What stays of a source would come back with the next query.
  const std::string left = dryRun ? std::string() : SourceLeft();
  // Removing now would not last: an entry taken out of the consolidated log would be merged in
  // again from this source.
  if (!left.empty()) {
    err << "corlog: " << command << ": " << left
        << " stays after the consolidation (in use, or not wholly read), so the next query would merge it again;"
           " nothing was removed\n";
    return ExitStatus::kNo;
  }
  return ExitStatus::kDone;
}

// Does the removal in memory first, then saves, then reports. Removals that find nothing are
// collected and not treated as errors at once, so one unknown name does not keep the others from
// being removed.
int CommandRunner::RemoveLocked(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  const int consolidated = ConsolidateForChange(log, "remove", options.dryRun, err);
  if (consolidated != ExitStatus::kDone) return consolidated;
  const CStdString qualifier = Brand::GetBrandQualifier(options.brand);
  // Without COMPONENT only the drivers go.
  const bool componentGiven = !options.component.empty();
  // Looked up before anything is removed. It separates two messages further down: a name the log
  // does not hold at all, and a component that is there but has nothing to remove, for example
  // under the given brand.
  const bool inLog = componentGiven && LogCatalog::Find(LogCatalog::Build(log), options.component) != nullptr;
  ComponentRemoval removal(log, options.brandGiven, qualifier);
  // Each thing asked for that is not there is said; what is there is done
  // all the same.
  std::vector<RemovalView::NotFound> notFound;
  const bool componentRemoved = inLog && removal.RemoveComponent(options.component);
  if (componentGiven && !componentRemoved) notFound.push_back({false, options.component});
  for (const std::string& driver : options.drivers)
    if (!removal.RemoveDriver(driver)) notFound.push_back({true, driver});
  // With nothing removed the log is not saved again, and the exit status is kNo.
  const bool removed = !removal.Removals().empty();
  // What was removed is said once it is so: after the save.
  if (removed && !options.dryRun && !log.SaveConsolidated()) {
    err << "corlog: remove: the consolidated log " << UninstallLog::ConsolidatedLogPath().FullPath()
        << " could not be saved (" << log.LastWriteResult().Describe() << "); nothing was removed\n";
    return ExitStatus::kFileFailed;
  }
  // These lines wait until after the save because their ending depends on it: "nothing was
  // removed" is added only when no other part of the request succeeded.
  for (const RemovalView::NotFound& missing : notFound) {
    if (missing.driver) {
      err << "corlog: remove: no driver \"" << missing.name << "\" in the driver lists";
      if (options.brandGiven) err << " of brand " << TextView::BrandName(qualifier);
      err << (removed ? "\n" : "; nothing was removed\n");
    } else if (!inLog) {
      NotInLog("remove", missing.name, err);
    } else {
      err << "corlog: remove: the log holds nothing of \"" << options.component << "\"";
      if (options.brandGiven) err << " under brand " << TextView::BrandName(qualifier);
      err << (removed ? "\n" : "; nothing was removed\n");
    }
  }
  // Nothing done, nothing to report: the lines on stderr say why.
  if (!removed) return ExitStatus::kNo;
  if (options.json)
    out << RemovalView::Json(removal.Removals(), notFound, options.component, options.brandGiven, qualifier,
                             options.dryRun, !options.dryRun);
  else
    RemovalView::Text(removal.Removals(), options.dryRun, out);
  // A partial success still counts as no: with drivers a and b asked for and only a in the lists,
  // a is removed and saved, b is named on err, and the status is kNo.
  return notFound.empty() ? ExitStatus::kDone : ExitStatus::kNo;
}

int CommandRunner::Uninstall(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  if (LogCatalog::IsBookkeeping(options.component)) {
    err << "corlog: uninstall: \"" << options.component << "\" is part of the log itself (the root or a driver list)\n";
    return ExitStatus::kRefused;
  }
  // As remove: one hold of the lock from the consolidation to the save, so
  // that no recording falls between what was decided and what is saved.
  RecordingLock lock;
  if (!lock.held()) {
    err << "corlog: uninstall: " << LockNotHad(lock.state(), lock.createError()) << "; nothing was removed\n";
    return LockStatus(lock.state());
  }
  int status = UninstallLocked(options, out, err);
  lock.Release();
  return status;
}

// The steps depend on each other: Make chooses the items, Carry acts on them or only goes through
// them in a dry run, Record brings the outcome into the log in memory, and the save makes it last.
// Recording before Carry would note results that do not exist yet.
int CommandRunner::UninstallLocked(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  const int consolidated = ConsolidateForChange(log, "uninstall", options.dryRun, err);
  if (consolidated != ExitStatus::kDone) return consolidated;
  const CStdString qualifier = Brand::GetBrandQualifier(options.brand);
  UninstallPlan plan(log, options.brandGiven, qualifier);
  if (!plan.Make(options.component)) {
    err << "corlog: uninstall: the log holds nothing of \"" << options.component << "\"";
    if (options.brandGiven) err << " under brand " << TextView::BrandName(qualifier);
    err << "; nothing was removed\n";
    return ExitStatus::kNo;
  }
  plan.Carry(options.dryRun);
  // Taken after Carry, which settles whether the plan is complete. A failed save replaces this
  // status below, even when the plan was completed.
  int status = plan.Complete() ? ExitStatus::kDone : ExitStatus::kNo;
  if (!options.dryRun) {
    plan.Record();
    // What was done on the machine is done; a log that keeps the records of
    // it only asks a later uninstall to find those things gone.
    if (!log.SaveConsolidated()) {
      err << "corlog: uninstall: the consolidated log " << UninstallLog::ConsolidatedLogPath().FullPath()
          << " could not be saved (" << log.LastWriteResult().Describe()
          << "); what was removed from the machine is still recorded\n";
      // There is no return here, unlike in RemoveLocked: the machine has already been changed, so
      // the list of what happened is still printed.
      status = ExitStatus::kFileFailed;
    }
  }
  if (options.json)
    out << UninstallView::Json(plan.Items(), options.component, options.brandGiven, qualifier, options.dryRun,
                               plan.Complete());
  else
    UninstallView::Text(plan.Items(), options.dryRun, out);
  // The test on status leaves this line out after a failed save, where the message above has
  // already described the state of the log. A dry run that is incomplete gives kNo without it.
  if (!options.dryRun && !plan.Complete() && status == ExitStatus::kNo)
    err << "corlog: uninstall: part of \"" << options.component
        << "\" stays on this machine and in the log (see the lines above); uninstall or remove it again later\n";
  return status;
}

// Answers exact items first and then patterns, in the order given, and reports them together. Any
// one query without an owner makes the status kNo: with two items asked for and one found, the
// owners of the first are printed and the second is named on err.
int CommandRunner::Owner(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  const int loaded = LoadForReading(log, "owner", err);
  if (loaded != ExitStatus::kDone) return loaded;
  const std::vector<CatalogEntry> entries = LogCatalog::Build(log);
  std::vector<OwnerQuery> queries;
  for (const std::string& item : options.items) queries.push_back({item, false, {}});
  for (const std::string& pattern : options.matches) queries.push_back({pattern, true, {}});
  int status = ExitStatus::kDone;
  for (OwnerQuery& query : queries) {
    // Fills query.owners in place, which is why the loop takes the queries by reference; the views
    // print from the same vector afterwards.
    OwnerSearch::Find(entries, query);
    if (!query.owners.empty()) continue;
    status = ExitStatus::kNo;
    // Quiet drops only the message; the loop goes on, and the status has already been set.
    if (options.quiet) continue;
    if (query.pattern)
      err << "corlog: owner: no recorded item matches \"" << query.text << "\"\n";
    else
      err << "corlog: owner: no component recorded \"" << query.text << "\"\n";
  }
  if (options.quiet) return status;
  if (options.json)
    out << OwnerView::Json(queries);
  else
    OwnerView::Text(queries, out);
  return status;
}

int CommandRunner::List(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  const int loaded = LoadForReading(log, "list", err);
  if (loaded != ExitStatus::kDone) return loaded;
  const std::vector<CatalogEntry> entries = LogCatalog::Build(log);
  if (options.json)
    out << ListView::Json(entries);
  else
    ListView::Text(entries, out);
  // A log without entries is a valid answer, so the status does not depend on how many there are.
  return ExitStatus::kDone;
}

// Compares the recorded items with the machine and returns kNo when at least one is gone. It
// checks the named component, or all entries of the catalog when none is named, and leaves log
// unsaved.
int CommandRunner::Verify(const ToolOptions& options, std::ostream& out, std::ostream& err) {
  UninstallLog log;
  const int loaded = LoadForReading(log, "verify", err);
  if (loaded != ExitStatus::kDone) return loaded;
  const std::vector<CatalogEntry> entries = LogCatalog::Build(log);
  // Holds pointers into entries, so entries must outlive it and must not grow or be reordered
  // while they are in use.
  std::vector<const CatalogEntry*> chosen;
  if (!options.component.empty()) {
    const CatalogEntry* entry = LogCatalog::Find(entries, options.component);
    if (entry == nullptr) return NotInLog("verify", options.component, err);
    chosen.push_back(entry);
  } else {
    for (const CatalogEntry& entry : entries) chosen.push_back(&entry);
  }
  size_t checked = 0;
  std::vector<VerifyView::Missing> missing;
  for (const CatalogEntry* entry : chosen) {
    for (const CatalogGroup& group : entry->groups) {
      for (const CatalogItem& item : group.items) {
        // Kinds that cannot be checked count neither as checked nor as gone. With five items, one
        // of such a kind and one gone, checked is 4 and one item is listed.
        if (!ItemCheck::Checks(item.kind)) continue;
        ++checked;
        if (!ItemCheck::Exists(item.kind, item.text))
          missing.push_back({entry->name, group.qualifier, item.kind, item.text});
      }
    }
  }
  if (options.json)
    out << VerifyView::Json(missing, checked, options.component);
  else if (!options.quiet)
    VerifyView::Text(missing, checked, out);
  // When nothing could be checked the list is empty and the status is kDone; the count of 0 passed
  // to the view is what shows the difference.
  return missing.empty() ? ExitStatus::kDone : ExitStatus::kNo;
}
