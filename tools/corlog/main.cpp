// corlog: the command-line front of CorLog. See README.md for the commands.
#include <iostream>

#include "corlog/CommandLine.h"
#include "corlog/CommandRunner.h"

int main(int argc, char** argv) {
  ToolOptions options;
  int status;
  {
    CommandLine commandLine;
    status = commandLine.Parse(argc, argv, options, std::cout, std::cerr);
  }
  if (status != CommandLine::kRun) return status;
  CommandRunner::Prepare(options);
  status = CommandRunner::Run(options, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
