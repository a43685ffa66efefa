// Runs one parsed corlog command: the recording and query commands call the
// library's exports in this process, show builds its view from a log loaded
// without writing or deleting anything.
#ifndef CORLOG_TOOLS_CORLOG_COMMANDRUNNER_H
#define CORLOG_TOOLS_CORLOG_COMMANDRUNNER_H

#include <ostream>
#include <string>

#include "corlog/ToolOptions.h"

class CommandRunner {
 public:
  // Chooses the machine and the diagnostic log file. Call once, before Run.
  static void Prepare(const ToolOptions& options);
  // The exit status: 0 done (installed: yes), 1 a recording without the log
  // lock (installed: no).
  static int Run(const ToolOptions& options, std::ostream& out, std::ostream& err);

 private:
  static int Recorded(int result, const char* command, std::ostream& err);
  // The log on out; on err one line for each log file that could not be read
  // or had lines that could not be parsed.
  static int Show(const ToolOptions& options, std::ostream& out, std::ostream& err);
  // A relative host path made absolute against the current directory
  // (stand-in only: it would take a relative path as one of the simulated
  // machine). Windows paths are left as they are.
  static std::string HostPath(const std::string& path);
};

#endif  // CORLOG_TOOLS_CORLOG_COMMANDRUNNER_H
