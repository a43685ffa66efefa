// corlog run as a real process: on Windows with CreateProcessA from the test
// program's own folder, elsewhere with posix_spawn; its standard output and
// error go to files that are read back once it has ended.
#ifndef CORLOG_TESTS_TOOLS_TOOLPROCESS_H
#define CORLOG_TESTS_TOOLS_TOOLPROCESS_H

#include <memory>
#include <string>
#include <vector>

namespace tool_testing {

struct ToolResult {
  bool ended = false;  // false: it did not start or did not end in time
  int exitCode = -1;
  // On Windows the console's CR LF line ends are given as LF, so that the
  // same expectations hold on both platforms.
  std::string out;
  std::string err;
};

class ToolProcess {
 public:
  // Starts corlog with the arguments, UTF-8 texts (on Windows given as the
  // wide command line); its output goes to files named by the prefix
  // (Windows paths). `environment` entries "NAME=value" replace or add
  // variables, "NAME=" removes one (stand-in only). Its standard input is
  // the file `input` (a Windows path), or nothing when that is empty. Null
  // when it cannot start.
  static std::unique_ptr<ToolProcess> Start(const std::vector<std::string>& args,
                                            const std::string& outputPrefix,
                                            const std::vector<std::string>& environment = {},
                                            const std::string& input = std::string());
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  ToolResult Wait(unsigned timeoutMs = 120000);

  // The path of corlog that Start runs.
  static std::string ToolPath();

  struct Impl;

 private:
  explicit ToolProcess(Impl* impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tool_testing

#endif  // CORLOG_TESTS_TOOLS_TOOLPROCESS_H
