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
  // The exit status: 0 done (installed: yes), 1 a recording that recorded
  // nothing, with one line on stderr naming why (installed: no).
  static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);

 private:
  static int Recorded(const RecordingResult& result, const char* command, std::ostream& err);
  // A query that could not consolidate says so; its answer and status stand.
  static void Consolidated(const Consolidation::Outcome& outcome, const char* command, std::ostream& err);
  // Why the log lock could not be created, naming the machine folder when it is the cause.
  static std::string LockFailure(uint32_t errorCode);
  // The log on out; on err one line for each log file that could not be read
  // or had lines that could not be parsed.
  static int Show(const ToolOptions& options, std::ostream& out, std::ostream& err);
  static int Remove(const ToolOptions& options, std::ostream& out, std::ostream& err);
  static int RemoveLocked(const ToolOptions& options, std::ostream& out, std::ostream& err);
  static int Owner(const ToolOptions& options, std::ostream& out, std::ostream& err);
  static int List(const ToolOptions& options, std::ostream& out, std::ostream& err);
  static int Verify(const ToolOptions& options, std::ostream& out, std::ostream& err);

  // show, list, owner and verify: they change nothing, and on a machine
  // folder that does not exist they make none (the log is then empty).
  static bool IsReading(ToolOptions::Command command);
  // The log as the next query would consolidate it, read under the lock when
  // it is had in time, with one line on err for each log file that could not
  // be read or parsed in full; false (log left empty) when there is no machine.
  static bool LoadForReading(UninstallLog& log, const char* command, std::ostream& err);
  static bool machineMissing_;
  // A relative host path made absolute against the current directory
  // (stand-in only: it would take a relative path as one of the simulated
  // machine). Windows paths are left as they are.
  static std::string HostPath(const std::string& path);
};

#endif  // CORLOG_TOOLS_CORLOG_COMMANDRUNNER_H
