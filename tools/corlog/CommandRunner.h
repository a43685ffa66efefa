// Runs one parsed corlog command: the recording and query commands call the
// library's exports in this process, show builds its view from a log loaded
// without writing or deleting anything.
#ifndef CORLOG_TOOLS_CORLOG_COMMANDRUNNER_H
#define CORLOG_TOOLS_CORLOG_COMMANDRUNNER_H

#include <cstdint>
#include <ostream>
#include <string>

#include "corlog/ToolOptions.h"
#include "exports/RecordingResult.h"
#include "log/Consolidation.h"
#include "log/UninstallLog.h"

class CommandRunner {
 public:
  // Chooses the machine and the diagnostic log file. Call once, before Run.
  static void Prepare(const ToolOptions& options);
  // The exit status, one of ExitStatus's (the same table for every
  // subcommand), with one line on err for each thing that went wrong.
  static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);

 private:
  // where: the refused line of a list ("line 3 of list.txt"), empty for a
  // single item; driver: the refused entry is a driver name.
  static int Recorded(const RecordingResult& result, const char* command, std::ostream& err,
                      const std::string& where = std::string(), bool driver = false);
  // --from and record: every line of the list in one recording cycle, or none.
  static int RecordList(const ToolOptions& options, const char* command, std::ostream& err);
  // A query answers from the logs as they are when the consolidation only
  // could not write (one line on err says why); where a log could not be
  // read there is no answer: false, with one line for each such log. note:
  // why the logs could not be consolidated (that line), left as it is when
  // they were.
  static bool Answered(const Consolidation::Outcome& outcome, const char* command, std::ostream& err,
                       std::string* note = nullptr);
  // Why the log lock was not had (empty when it was).
  static std::string LockNotHad(RecordingLock::State state, uint32_t createError);
  // What not having the lock makes of a command that needs it: try again, or
  // the machine cannot make the lock at all.
  static int LockStatus(RecordingLock::State state);
  // Why the log lock could not be created, naming the machine folder when it is the cause.
  static std::string LockFailure(uint32_t errorCode);
  // Why the machine folder cannot be read (stand-in only; empty when it can):
  // it does not exist, is not a folder, or may not be read.
  static std::string MachineUnreadable();
  // MachineUnreadable as one line on err, "corlog: COMMAND: why; consequence".
  static bool MachineReadable(const char* command, const char* consequence, std::ostream& err);
  // The log on out; on err one line for each log file that could not be read
  // or had lines that could not be parsed.
  static int Show(const ToolOptions& options, std::ostream& out, std::ostream& err);
  // A component named on show, verify or remove that the log does not hold:
  // one line on err, and ExitStatus::kNo.
  static int NotInLog(const char* command, const std::string& component, std::ostream& err);
  static int Remove(const ToolOptions& options, std::ostream& out, std::ostream& err);
  static int RemoveLocked(const ToolOptions& options, std::ostream& out, std::ostream& err);
  // remove and uninstall, under the lock: the log consolidated and saved
  // (with dryRun: read as the next query would consolidate it, nothing
  // written), with no merged source left that the next query would bring
  // back. ExitStatus::kDone, or the status with one line on err.
  static int ConsolidateForChange(UninstallLog& log, const char* command, bool dryRun, std::ostream& err);
  static int Uninstall(const ToolOptions& options, std::ostream& out, std::ostream& err);
  static int UninstallLocked(const ToolOptions& options, std::ostream& out, std::ostream& err);
  static int Owner(const ToolOptions& options, std::ostream& out, std::ostream& err);
  static int List(const ToolOptions& options, std::ostream& out, std::ostream& err);
  static int Verify(const ToolOptions& options, std::ostream& out, std::ostream& err);

  // show, list, owner and verify: they change nothing, and on a machine
  // folder that does not exist they make none.
  static bool IsReading(ToolOptions::Command command);
  // The log as the next query would consolidate it, read under the lock when
  // it is had in time (else read all the same, and said so on err), with one
  // line on err for each log file that could not be read or parsed in full.
  // ExitStatus::kDone, or kFileFailed when the machine folder or a log could
  // not be read: what the log holds then is no answer, and nothing is shown.
  static int LoadForReading(UninstallLog& log, const char* command, std::ostream& err);
  static bool machineMissing_;
  static std::string machineRoot_;  // the stand-in's machine folder chosen by Prepare
  // A relative host path made absolute against the current directory
  // (stand-in only: it would take a relative path as one of the simulated
  // machine). Windows paths are left as they are.
  static std::string HostPath(const std::string& path);
};

#endif  // CORLOG_TOOLS_CORLOG_COMMANDRUNNER_H
